/*
 * Builds the SQL that keeps the sales record in the base, and runs it when one entry is copied. An
 * entry goes in as a statement of its own, or as CTE text for a larger statement, its values
 * registered through Parametres. Sales and client changes sit in separate tables but draw ordre
 * from one sequence, and the reading query merges them on that number into lines of text. Numbers
 * travel as the text texteChamp gives, and an identifier already present makes an insertion add
 * nothing.
 */
#include "app/stockage/registre_postgresql.hpp"

#include <array>
#include <span>
#include <vector>

#include "app/stockage/format_ventes.hpp"
#include "app/stockage/formats.hpp"

namespace {

// The moment as the file writes it, from the base's timestamp.
constexpr const char* MOMENT_TEXTE =
    "to_char(moment AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')";

const char* drapeau(bool valeur) {
    return valeur ? "true" : "false";
}

// Valeur chooses the texteChamp overload: quantities 2 and 5 give {2,5}, prices 2 and 5 give
// {2.00,5.00}, and an empty cart gives {}.
template <typename Valeur, typename Lire>
std::string tableau(const std::vector<LigneVente>& lignes, Lire lire) {
    std::string texte = "{";
    for (const LigneVente& l : lignes) {
        if (texte.size() > 1) texte += ',';
        texte += texteChamp(static_cast<Valeur>(lire(l)));
    }
    return texte + "}";
}

// Texts as an array parameter, each quoted as array literals quote.
std::string tableauCite(const std::vector<std::string>& textes) {
    std::string tableau = "{";
    for (const std::string& t : textes) {
        if (tableau.size() > 1) tableau += ',';
        tableau += '"';
        for (const char c : t) {
            // Unescaped, either character would end or alter the element: a"b is written "a\"b".
            // The quotes around each element also keep a comma, an empty text or the word NULL as
            // plain text.
            if (c == '"' || c == '\\') tableau += '\\';
            tableau += c;
        }
        tableau += '"';
    }
    return tableau + "}";
}

}  // namespace

// The order matters: the defaults name the sequence, and lignes_ventes refers to ventes. ON
// CONFLICT (identifiant) relies on the UNIQUE of that column. Only budget may be null, for a sale
// without one. Amounts are numeric without a fixed scale, so that 12.50 keeps its two decimals
// when read back as text.
std::string schemaRegistre() {
    return "CREATE SEQUENCE registre_ordre;\n"
           "CREATE TABLE ventes (\n"
           "    ordre bigint PRIMARY KEY DEFAULT nextval('registre_ordre'),\n"
           "    identifiant text NOT NULL UNIQUE,\n"
           "    moment timestamptz NOT NULL,\n"
           "    caisse text NOT NULL,\n"
           "    num_client integer NOT NULL,\n"
           "    avant numeric NOT NULL,\n"
           "    apres numeric NOT NULL,\n"
           "    applique boolean NOT NULL,\n"
           "    payee boolean NOT NULL,\n"
           "    cas integer NOT NULL,\n"
           "    montant numeric NOT NULL,\n"
           "    deduite numeric NOT NULL,\n"
           "    gagnee numeric NOT NULL,\n"
           "    prix numeric NOT NULL,\n"
           "    poids numeric NOT NULL,\n"
           "    volume numeric NOT NULL,\n"
           "    budget numeric,\n"
           "    nb_lignes integer NOT NULL\n"
           ");\n"
           "CREATE TABLE lignes_ventes (\n"
           "    vente bigint NOT NULL REFERENCES ventes (ordre),\n"
           "    rang bigint NOT NULL,\n"
           "    ref integer NOT NULL,\n"
           "    quantite integer NOT NULL,\n"
           "    prix_unitaire numeric NOT NULL,\n"
           "    prix numeric NOT NULL,\n"
           "    PRIMARY KEY (vente, rang)\n"
           ");\n"
           "CREATE TABLE changements_clients (\n"
           "    ordre bigint PRIMARY KEY DEFAULT nextval('registre_ordre'),\n"
           "    identifiant text NOT NULL UNIQUE,\n"
           "    sorte text NOT NULL,\n"
           "    moment timestamptz NOT NULL,\n"
           "    caisse text NOT NULL,\n"
           "    num_client integer NOT NULL,\n"
           "    avant numeric NOT NULL,\n"
           "    apres numeric NOT NULL,\n"
           "    applique boolean NOT NULL\n"
           ");\n";
}

// The texts are kept in named strings because the parameters are bare pointers, which must stay
// valid until executer returns.
Reponse ajouterAuRegistre(ConnexionPostgresql& connexion, const EntreeVentes& e) {
    const std::string moment = texteMoment(e.instant);
    const std::string client = texteChamp(e.numClient);
    const std::string avant = texteChamp(e.mouvement.avant);
    const std::string apres = texteChamp(e.mouvement.apres);
    // Every kind other than a sale goes to changements_clients. The kind's name is passed through
    // data() as a C string, so a zero byte must follow it.
    if (e.sorte != EntreeVentes::Sorte::vente) {
        return connexion.executer(
            "INSERT INTO changements_clients (identifiant, sorte, moment, caisse, num_client, "
            "avant, apres, applique) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) "
            "ON CONFLICT (identifiant) DO NOTHING",
            {e.identifiant.c_str(), nomDeSorte(e.sorte).data(), moment.c_str(), e.caisse.c_str(),
             client.c_str(), avant.c_str(), apres.c_str(), drapeau(e.mouvement.applique)});
    }
    const Vente& v = e.vente;
    const std::string cas = texteChamp(v.cas);
    // An unpaid cart of 20.00 is stored with montant 0.00 and prix 20.00.
    const std::string montant = texteChamp(v.paye ? v.prix : 0.0F);
    const std::string deduite = texteChamp(v.deduite);
    const std::string gagnee = texteChamp(v.gagnee);
    const std::string prix = texteChamp(v.prix);
    const std::string poids = texteChamp(v.poids);
    const std::string volume = texteChamp(v.volume);
    const std::string budget = v.budget ? texteChamp(*v.budget) : "";
    const std::string nb = texteChamp(static_cast<int32_t>(v.lignes.size()));
    // The lines go as four arrays of equal length, so the statement has 21 parameters whatever the
    // size of the cart; unnest sets them side by side again and WITH ORDINALITY numbers them from
    // 1. When the identifier is already there, RETURNING gives no row and the join with v yields
    // no lines. With an empty cart the sale is still added, since a CTE that modifies data runs in
    // any case.
    const std::string refs = tableau<int32_t>(v.lignes, [](const LigneVente& l) { return l.ref; });
    const std::string quantites =
        tableau<int32_t>(v.lignes, [](const LigneVente& l) { return l.quantite; });
    const std::string unitaires =
        tableau<float>(v.lignes, [](const LigneVente& l) { return l.prixUnitaire; });
    const std::string prixLignes =
        tableau<float>(v.lignes, [](const LigneVente& l) { return l.prix; });
    // The sale and its lines in one statement; a sale already there adds nothing.
    return connexion.executer(
        "WITH v AS (INSERT INTO ventes (identifiant, moment, caisse, num_client, avant, apres, "
        "applique, payee, cas, montant, deduite, gagnee, prix, poids, volume, budget, nb_lignes) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17) "
        "ON CONFLICT (identifiant) DO NOTHING RETURNING ordre) "
        "INSERT INTO lignes_ventes (vente, rang, ref, quantite, prix_unitaire, prix) "
        "SELECT v.ordre, l.rang, l.ref, l.quantite, l.prix_unitaire, l.prix FROM v, "
        "unnest($18::integer[], $19::integer[], $20::numeric[], $21::numeric[]) "
        "WITH ORDINALITY AS l (ref, quantite, prix_unitaire, prix, rang)",
        {e.identifiant.c_str(),
         moment.c_str(),
         e.caisse.c_str(),
         client.c_str(),
         avant.c_str(),
         apres.c_str(),
         drapeau(e.mouvement.applique),
         drapeau(v.paye),
         cas.c_str(),
         montant.c_str(),
         deduite.c_str(),
         gagnee.c_str(),
         prix.c_str(),
         poids.c_str(),
         volume.c_str(),
         v.budget ? budget.c_str() : nullptr,
         nb.c_str(),
         refs.c_str(),
         quantites.c_str(),
         unitaires.c_str(),
         prixLignes.c_str()});
}

std::string venteSql(const EntreeVentes& e, Parametres& p) {
    const std::string avant = p(texteChamp(e.mouvement.avant)) + "::numeric";
    const std::string apres = p(texteChamp(e.mouvement.apres)) + "::numeric";
    const std::string applique = p(drapeau(e.mouvement.applique)) + "::boolean";
    return venteSql(e, p, {avant, apres, applique});
}

// Gives two CTEs, vente and lignes_vente, without WITH or a comma after them; the statement around
// them must define numero first. The texts in mouvement are placed as SQL, not as values.
std::string venteSql(const EntreeVentes& e, Parametres& p, const MouvementSql& mouvement) {
    const Vente& v = e.vente;
    // These 17 values stand in the order of the column list below. C++ does not fix the order in
    // which the calls to p in this sum run, so each placeholder must be used where its own call
    // returns it, not assumed from its position.
    const std::string valeurs =
        p(e.identifiant) + "::text, " + p(texteMoment(e.instant)) + "::timestamptz, " +
        p(e.caisse) + "::text, " + p(texteChamp(e.numClient)) + "::integer, " + mouvement.avant +
        ", " + mouvement.apres + ", " + mouvement.applique + ", " + p(drapeau(v.paye)) +
        "::boolean, " + p(texteChamp(v.cas)) + "::integer, " +
        p(texteChamp(v.paye ? v.prix : 0.0F)) + "::numeric, " + p(texteChamp(v.deduite)) +
        "::numeric, " + p(texteChamp(v.gagnee)) + "::numeric, " + p(texteChamp(v.prix)) +
        "::numeric, " + p(texteChamp(v.poids)) + "::numeric, " + p(texteChamp(v.volume)) +
        "::numeric, " + p(v.budget ? std::optional(texteChamp(*v.budget)) : std::nullopt) +
        "::numeric, " + p(texteChamp(static_cast<int32_t>(v.lignes.size()))) + "::integer";
    // Without a row in numero no sale is inserted, so vente returns nothing and lignes_vente has
    // nothing to join.
    return "vente AS (INSERT INTO ventes (identifiant, moment, caisse, num_client, avant, apres, "
           "applique, payee, cas, montant, deduite, gagnee, prix, poids, volume, budget, "
           "nb_lignes) SELECT " +
           valeurs +
           " WHERE EXISTS (SELECT FROM numero) ON CONFLICT (identifiant) DO NOTHING RETURNING "
           "ordre), lignes_vente AS (INSERT INTO lignes_ventes (vente, rang, ref, quantite, "
           "prix_unitaire, prix) SELECT v.ordre, l.rang, l.ref, l.quantite, l.prix_unitaire, "
           "l.prix FROM vente v, unnest(" +
           p(tableau<int32_t>(v.lignes, [](const LigneVente& l) { return l.ref; })) +
           "::integer[], " +
           p(tableau<int32_t>(v.lignes, [](const LigneVente& l) { return l.quantite; })) +
           "::integer[], " +
           p(tableau<float>(v.lignes, [](const LigneVente& l) { return l.prixUnitaire; })) +
           "::numeric[], " +
           p(tableau<float>(v.lignes, [](const LigneVente& l) { return l.prix; })) +
           "::numeric[]) WITH ORDINALITY AS l (ref, quantite, prix_unitaire, prix, rang))";
}

// Turns the changes into one array per column, so that the statement takes 12 parameters however
// many changes there are. The list must not be empty, since its first entry gives the moment and
// the till.
std::string changementsSql(const std::vector<ChangementSql>& changements, Parametres& p) {
    std::vector<std::string> identifiants, sortes;
    std::vector<std::optional<std::string>> clients, applique;
    // Places 0 to 2 hold ordre, lue and normale of the kitty before, 3 to 5 those of the kitty
    // after, in the order in which u names its columns. An absent value still takes its place, so
    // that one position means one change in every array.
    std::array<std::vector<std::optional<std::string>>, 6> cagnottes;
    for (const ChangementSql& c : changements) {
        identifiants.push_back(c.entree.identifiant);
        sortes.emplace_back(nomDeSorte(c.entree.sorte));
        clients.emplace_back(texteChamp(c.entree.numClient));
        applique.emplace_back(drapeau(c.entree.mouvement.applique));
        std::size_t k = 0;
        for (const CagnotteSql* cagnotte : {&c.avant, &c.apres}) {
            cagnottes[k++].push_back(cagnotte->ordre);
            cagnottes[k++].push_back(cagnotte->lue);
            cagnottes[k++].push_back(cagnotte->normale);
        }
    }
    const EntreeVentes& premiere = changements.front().entree;
    // The kitty on its row as the statement finds it, written as the save writes it back.
    const auto cagnotte = [](const char* quand) {
        // With "avant", this compares the row's kitty with u.avant_lue: if lue is 10.00 and the
        // row holds 12.00, 12.00 is recorded; if it still holds 10.00, normale is. A NULL ordre
        // matches no row, hence 0.00. The CTEs of one statement share a snapshot, so updates of
        // clients made by that same statement are not seen here.
        return std::string("coalesce((SELECT CASE WHEN k.cagnotte <> u.") + quand +
               "_lue THEN k.cagnotte ELSE u." + quand +
               "_normale END FROM clients k WHERE "
               "k.ordre = u." +
               quand + "_ordre), 0.00)";
    };
    // The sort on u.rang makes the sequence hand out ordre in the order of the list, which is the
    // order in which the record is read back.
    return "changements AS (INSERT INTO changements_clients (identifiant, sorte, moment, caisse, "
           "num_client, avant, apres, applique) SELECT u.identifiant, u.sorte, " +
           p(texteMoment(premiere.instant)) + "::timestamptz, " + p(premiere.caisse) +
           "::text, u.num_client, " + cagnotte("avant") + ", " + cagnotte("apres") +
           ", u.applique FROM unnest(" + p(tableauCite(identifiants)) + "::text[], " +
           p(tableauCite(sortes)) + "::text[], " + p(tableauTextes(clients)) + "::integer[], " +
           p(tableauTextes(cagnottes[0])) + "::bigint[], " + p(tableauTextes(cagnottes[1])) +
           "::numeric[], " + p(tableauTextes(cagnottes[2])) + "::numeric[], " +
           p(tableauTextes(cagnottes[3])) + "::bigint[], " + p(tableauTextes(cagnottes[4])) +
           "::numeric[], " + p(tableauTextes(cagnottes[5])) + "::numeric[], " +
           p(tableauTextes(applique)) +
           "::boolean[]) WITH ORDINALITY AS u (identifiant, sorte, num_client, avant_ordre, "
           "avant_lue, avant_normale, apres_ordre, apres_lue, apres_normale, applique, rang) "
           "WHERE EXISTS (SELECT FROM numero) ORDER BY u.rang ON CONFLICT (identifiant) DO "
           "NOTHING)";
}

// Sorting by ordre, then rang, puts a sale (rang 0) just before its own lines (rang from 1): a
// sale of ordre 7 with two lines and a change of ordre 8 come as (7,0), (7,1), (7,2), (8,0).
const char* requeteRegistre() {
    // Static, so the text is built once and the pointer returned stays valid. concat_ws leaves out
    // a NULL along with its separator, which would shift the fields after it; the '-' keeps the
    // budget's place. The casts to integer write booleans as 1 or 0.
    static const std::string requete =
        std::string(
            "SELECT texte FROM ("
            "SELECT ordre, 0 AS rang, concat_ws(' ', 'vente', identifiant, ") +
        MOMENT_TEXTE +
        ", caisse, num_client, avant, apres, applique::integer, payee::integer, cas, montant, "
        "deduite, gagnee, prix, poids, volume, coalesce(budget::text, '-'), nb_lignes) AS texte "
        "FROM ventes "
        "UNION ALL SELECT l.vente, l.rang, concat_ws(' ', 'ligne', v.identifiant, l.ref, "
        "l.quantite, l.prix_unitaire, l.prix) FROM lignes_ventes l JOIN ventes v ON v.ordre = "
        "l.vente "
        "UNION ALL SELECT ordre, 0, concat_ws(' ', sorte, identifiant, " +
        MOMENT_TEXTE +
        ", caisse, num_client, avant, apres, applique::integer) FROM changements_clients"
        ") registre ORDER BY ordre, rang";
    return requete.c_str();
}
