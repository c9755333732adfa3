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
std::string tableauTextes(const std::vector<std::string>& textes) {
    std::string tableau = "{";
    for (const std::string& t : textes) {
        if (tableau.size() > 1) tableau += ',';
        tableau += '"';
        for (const char c : t) {
            if (c == '"' || c == '\\') tableau += '\\';
            tableau += c;
        }
        tableau += '"';
    }
    return tableau + "}";
}

}  // namespace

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

Reponse ajouterAuRegistre(ConnexionPostgresql& connexion, const EntreeVentes& e) {
    const std::string moment = texteMoment(e.instant);
    const std::string client = texteChamp(e.numClient);
    const std::string avant = texteChamp(e.mouvement.avant);
    const std::string apres = texteChamp(e.mouvement.apres);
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
    const std::string montant = texteChamp(v.paye ? v.prix : 0.0F);
    const std::string deduite = texteChamp(v.deduite);
    const std::string gagnee = texteChamp(v.gagnee);
    const std::string prix = texteChamp(v.prix);
    const std::string poids = texteChamp(v.poids);
    const std::string volume = texteChamp(v.volume);
    const std::string budget = v.budget ? texteChamp(*v.budget) : "";
    const std::string nb = texteChamp(static_cast<int32_t>(v.lignes.size()));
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

Reponse ajouterChangements(ConnexionPostgresql& connexion,
                           const std::vector<EntreeVentes>& changements) {
    std::vector<std::string> identifiants, sortes, moments, caisses, clients, avants, apres,
        appliques;
    for (const EntreeVentes& e : changements) {
        identifiants.push_back(e.identifiant);
        sortes.emplace_back(nomDeSorte(e.sorte).data());
        moments.push_back(texteMoment(e.instant));
        caisses.push_back(e.caisse);
        clients.push_back(texteChamp(e.numClient));
        avants.push_back(texteChamp(e.mouvement.avant));
        apres.push_back(texteChamp(e.mouvement.apres));
        appliques.emplace_back(drapeau(e.mouvement.applique));
    }
    const std::array<std::string, 8> tableaux = {
        tableauTextes(identifiants), tableauTextes(sortes),   tableauTextes(moments),
        tableauTextes(caisses),      tableauTextes(clients),  tableauTextes(avants),
        tableauTextes(apres),        tableauTextes(appliques)};
    std::array<const char*, 8> valeurs{};
    for (std::size_t i = 0; i < tableaux.size(); ++i)
        valeurs[i] = tableaux[i].c_str();
    return connexion.executer(
        "INSERT INTO changements_clients (identifiant, sorte, moment, caisse, num_client, avant, "
        "apres, applique) SELECT identifiant, sorte, moment, caisse, num_client, avant, apres, "
        "applique FROM unnest($1::text[], $2::text[], $3::timestamptz[], $4::text[], "
        "$5::integer[], $6::numeric[], $7::numeric[], $8::boolean[]) WITH ORDINALITY AS c "
        "(identifiant, sorte, moment, caisse, num_client, avant, apres, applique, rang) "
        "ORDER BY rang ON CONFLICT (identifiant) DO NOTHING",
        std::span<const char* const>(valeurs));
}

const char* requeteRegistre() {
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
