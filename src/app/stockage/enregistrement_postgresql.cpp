#include <algorithm>
#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

#include "app/operation_client.hpp"
#include "app/plateforme/format.hpp"
#include "app/stockage/cagnottes_en_attente.hpp"
#include "app/stockage/entrepot_postgresql.hpp"
#include "app/stockage/format_ventes.hpp"
#include "app/stockage/formats.hpp"
#include "app/stockage/registre_postgresql.hpp"
#include "app/stockage/schema_postgresql.hpp"
#include "app/stockage/tables_postgresql.hpp"

// The saves of the database engine: each one transaction, tried once more on a new connection
// when the first one is lost.

namespace {

// The outcome that the base's merge of a kitty names.
IssueCagnotte issueCagnotteDe(std::string_view nom) {
    if (nom == "enregistree") return IssueCagnotte::enregistree;
    if (nom == "client_absent") return IssueCagnotte::client_absent;
    if (nom == "negative") return IssueCagnotte::negative;
    return IssueCagnotte::non_finie;
}

// A save that finds the rows changed under it is computed again from them, this many times.
constexpr int ESSAIS_SUR_CONFLIT = 10;

// What a save's statement gets when the rows are not those it was computed from: no number
// for the save, which the table refuses, so that the whole transaction is undone.
constexpr const char* SQLSTATE_SANS_NUMERO = "23502";

// The save's number, recorded with it when `condition` holds and no try of it was recorded
// yet; the CTE `numero` has a row when it was recorded now.
std::string numeroSql(const std::string& condition, const std::string& session,
                      const std::string& numero) {
    return "numero AS (INSERT INTO enregistrements (session, numero) SELECT " + session +
           ", CASE WHEN " + condition + " THEN " + numero +
           "::bigint END ON CONFLICT (session) DO UPDATE SET numero = excluded.numero, moment = "
           "now() WHERE enregistrements.numero < excluded.numero RETURNING true)";
}

// Whether the place of key (`cle`, 0) is still the session's.
std::string placeSql(const std::string& cle, const std::string& session) {
    return "EXISTS (SELECT FROM baux WHERE cle = " + cle +
           "::integer AND numero = 0 AND session = " + session + ")";
}

// Why a save failed when its connection was lost and no new one could be made.
std::string perteSansRetour(const std::string& perte, const std::string& echec) {
    return "la connexion à la base a été perdue (" + perte +
           ") et n'a pas pu être rétablie : " + echec;
}

}  // namespace

EntrepotPostgresql::Tentative EntrepotPostgresql::envoyerEnregistrement(
    const std::vector<Requete>& lot) {
    std::vector<Reponse> reponses;
    if (const Acces schema = echanger(lot, 0, reponses); !schema.accorde()) {
        return {Fin::erreur, Donnee::clients, schema.message};
    }
    const Reponse& derniere = reponses.back();
    for (const Reponse& r : reponses) {
        if (r.ok()) continue;
        if (&r == &derniere && r.etat == SQLSTATE_SANS_NUMERO) return {Fin::conflit, {}, {}};
        Tentative echec = echecDe(r, Donnee::clients);
        // Sent whole, the batch may have been committed by a server whose answer was lost.
        if (echec.fin == Fin::perdue && connexion_.lotEnvoye()) echec.fin = Fin::validationPerdue;
        return echec;
    }
    // A row: the save's number was new, so no earlier try of it was committed.
    if (derniere.lignes() == 0) return {Fin::dejaFaite, Donnee::clients, {}};
    numeroNeuf_ = true;
    return {};
}

EntrepotPostgresql::Tentative EntrepotPostgresql::relireClients(int64_t numero,
                                                                ClientsCourants& courants) {
    const std::vector<Requete> lot = {
        {"SELECT EXISTS (SELECT FROM enregistrements WHERE session = $1 AND numero >= $2)",
         {session_, formater("%lld", static_cast<long long>(numero))},
         {}},
        {requeteLecture(description(Donnee::clients), true),
         {texteChamp(description(Donnee::clients).capacite + 1)},
         {}},
        {"SELECT " + placeSql("$1", "$2"), {texteChamp(CLE_RESPONSABLE), session_}, {}}};
    std::vector<Reponse> reponses;
    if (const Acces schema = echanger(lot, 0, reponses); !schema.accorde()) {
        return {Fin::erreur, Donnee::clients, schema.message};
    }
    for (const Reponse& r : reponses) {
        if (!r.ok()) return echecDe(r, Donnee::clients);
    }
    if (reponses[0].vrai()) return {Fin::dejaFaite, Donnee::clients, {}};
    numeroNeuf_ = true;
    // A manager whose place another took while its connection was lost saves nothing: the
    // other one's changes would be replaced.
    if (!reponses[2].vrai()) {
        return {Fin::erreur, Donnee::clients,
                "la place du responsable a été prise par une autre session pendant que la "
                "connexion de celle-ci était perdue"};
    }
    lireClients(reponses[1], courants);
    return {};
}

Ecriture EntrepotPostgresql::issueDe(const Tentative& tentative, bool incertaine) {
    Ecriture ecriture;
    ecriture.enEchec = tentative.enEchec;
    if (tentative.fin == Fin::faite || tentative.fin == Fin::dejaFaite) return ecriture;
    ecriture.message = tentative.message;
    if (incertaine) {
        ecriture.issue = Ecriture::Issue::incertaine;
    } else if (tentative.fin == Fin::occupee) {
        ecriture.issue = Ecriture::Issue::refusee;
        ecriture.acces = {Acces::Refus::donneesOccupees, 0, tentative.message};
    } else {
        ecriture.issue = Ecriture::Issue::base;
    }
    return ecriture;
}

template <typename Essayer>
Ecriture EntrepotPostgresql::enregistrerUneFois(Essayer essayer, bool insister, bool* injoignable) {
    const auto tenter = [&] {
        numeroNeuf_ = false;
        Tentative tentative = essayer();
        // A try that failed on a live connection leaves nothing behind it.
        if (tentative.fin != Fin::faite && tentative.fin != Fin::perdue &&
            tentative.fin != Fin::validationPerdue && connexion_.enTransaction()) {
            connexion_.executerFixe("ROLLBACK");
        }
        return tentative;
    };
    const auto perdue = [](const Tentative& t) {
        return t.fin == Fin::perdue || t.fin == Fin::validationPerdue;
    };
    Tentative tentative = tenter();
    // A commit whose answer was lost may or may not have been made: only a try that finds the
    // save's number new, or done, tells which.
    bool incertaine = tentative.fin == Fin::validationPerdue;
    const auto debut = std::chrono::steady_clock::now();
    std::chrono::milliseconds pause(250);
    bool signale = false;
    bool essaye = false;
    while (perdue(tentative) && (!essaye || insister)) {
        if (const std::optional<std::string> echec = reconnecter()) {
            const auto reste = patience_.insistance - (std::chrono::steady_clock::now() - debut);
            if (!insister || reste <= std::chrono::milliseconds(0)) {
                tentative.message = perteSansRetour(tentative.message, *echec);
                break;
            }
            if (!signale && patience_.attente != nullptr) {
                patience_.attente->attendreBase(patience_.insistance);
            }
            signale = true;
            // The last try comes when the patience ends.
            std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(pause, reste));
            pause = std::min(pause * 2, std::chrono::milliseconds(8000));
            continue;
        }
        essaye = true;
        tentative = tenter();
        incertaine = tentative.fin == Fin::validationPerdue ||
                     (incertaine && !numeroNeuf_ && tentative.fin != Fin::dejaFaite);
        if (std::chrono::steady_clock::now() - debut > patience_.insistance) break;
    }
    if (injoignable != nullptr) *injoignable = perdue(tentative);
    return issueDe(tentative, incertaine);
}

template <typename Essayer>
Ecriture EntrepotPostgresql::enregistrerNumerote(Essayer essayer) {
    if (!ouverte_) {
        Ecriture ecriture;
        ecriture.issue = Ecriture::Issue::base;
        ecriture.message = "aucune session n'est ouverte sur la base";
        return ecriture;
    }
    connexion_.terminerTransaction();
    const int64_t numero = ++numeroEnregistrement_;
    return enregistrerUneFois([&] {
        if (!connexion_.ouverte()) {
            return Tentative{Fin::perdue, Donnee::clients, "la connexion à la base est fermée"};
        }
        for (int essai = 0; essai < ESSAIS_SUR_CONFLIT; ++essai) {
            const Tentative tentative = essayer(numero);
            if (tentative.fin != Fin::conflit) return tentative;
        }
        return Tentative{Fin::occupee, Donnee::clients,
                         "les lignes des clients ont changé pendant chaque essai"};
    });
}

EntrepotPostgresql::Tentative EntrepotPostgresql::essayerCagnotte(const CagnotteEnAttente& cagnotte,
                                                                  SauvegardeCagnotte& sauvegarde) {
    if (!connexion_.ouverte()) {
        return Tentative{Fin::perdue, Donnee::clients, "la connexion à la base est fermée"};
    }
    // The base's function applies the merge, under the save's number: whatever role the till
    // has, it changes only its client's kitty, only by the rules, and only once; the sale goes
    // into the record in the same statement, with the kitty as the function found and left it,
    // even when the rows refuse it. The save ends its session: the session's places go back in
    // the same commit, once the function has found whether the client was still its own. Nine
    // digits give each float back whole.
    Parametres p;
    std::string sql = "WITH r AS MATERIALIZED (SELECT * FROM boutique_cagnotte(" +
                      p(cagnotte.session) + "::text, " +
                      p(formater("%lld", static_cast<long long>(cagnotte.numero))) + "::bigint, " +
                      p(texteChamp(cagnotte.numClient)) + "::integer, " +
                      p(formater("%.9g", static_cast<double>(cagnotte.depart))) + "::real, " +
                      p(formater("%.9g", static_cast<double>(cagnotte.final))) +
                      "::real)), numero AS (SELECT true FROM r WHERE r.neuf)";
    if (cagnotte.vente) {
        sql += ", " + venteSql(*cagnotte.vente, p,
                               {"(SELECT coalesce(r.avant, 0.00) FROM r)",
                                "(SELECT coalesce(r.apres, 0.00) FROM r)",
                                "(SELECT r.resultat = 'enregistree' FROM r)"});
    }
    // A save found already made gave its places back then: their absence now tells nothing.
    sql += ", rendu AS MATERIALIZED (SELECT boutique_rendre(" + p(cagnotte.session) +
           "::text) FROM r) SELECT neuf, resultat, ailleurs AND neuf FROM r, rendu";
    std::vector<Reponse> reponses;
    if (const Acces schema = echanger({{sql, std::move(p).valeurs(), {}}}, 0, reponses);
        !schema.accorde()) {
        return {Fin::erreur, Donnee::clients, schema.message};
    }
    const Reponse& r = reponses[0];
    if (!r.ok()) {
        Tentative echec = echecDe(r, Donnee::clients);
        // Sent whole, the call may have been committed by a server whose answer was lost.
        if (echec.fin == Fin::perdue && connexion_.lotEnvoye()) echec.fin = Fin::validationPerdue;
        return echec;
    }
    numeroNeuf_ = r.valeur(0, 0)[0] == 't';
    sauvegarde.cagnotte = issueCagnotteDe(r.valeur(0, 1));
    sauvegarde.ailleurs = r.valeur(0, 2)[0] == 't';
    return {numeroNeuf_ ? Fin::faite : Fin::dejaFaite, Donnee::clients, {}};
}

SauvegardeCagnotte EntrepotPostgresql::enregistrerCagnotte(int32_t numClient, float depart,
                                                           float final, const Vente* vente) {
    SauvegardeCagnotte sauvegarde;
    if (!ouverte_) {
        sauvegarde.ecriture.issue = Ecriture::Issue::base;
        sauvegarde.ecriture.message = "aucune session n'est ouverte sur la base";
        return sauvegarde;
    }
    connexion_.terminerTransaction();
    CagnotteEnAttente cagnotte{session_, ++numeroEnregistrement_, numClient, depart, final, {}};
    if (vente != nullptr) cagnotte.vente = entreeDeVente(caisse_, maintenant(), *vente, {});
    bool injoignable = false;
    sauvegarde.ecriture = enregistrerUneFois([&] { return essayerCagnotte(cagnotte, sauvegarde); },
                                             true, &injoignable);
    if (sauvegarde.ecriture.reussie()) clientReserve_.reset();
    // Kept, the save goes to the base with the next session, under the same number.
    if (injoignable && patience_.disque != nullptr) {
        sauvegarde.gardee = garderCagnotte(*patience_.disque, cagnotte) == 0;
    }
    return sauvegarde;
}

std::vector<EnvoiGarde> EntrepotPostgresql::envoyerCagnottesGardees() {
    std::vector<EnvoiGarde> envois;
    if (patience_.disque == nullptr) return envois;
    for (const CagnotteEnAttente& cagnotte : cagnottesGardees(*patience_.disque)) {
        if (const Acces acces = connecter(); !acces.accorde()) break;
        connexion_.terminerTransaction();
        EnvoiGarde& envoi = envois.emplace_back();
        envoi.numClient = cagnotte.numClient;
        bool injoignable = false;
        envoi.sauvegarde.ecriture = enregistrerUneFois(
            [&] { return essayerCagnotte(cagnotte, envoi.sauvegarde); }, false, &injoignable);
        envoi.envoye = !injoignable;
        if (!envoi.sauvegarde.ecriture.reussie()) break;
        oublierCagnotte(*patience_.disque, cagnotte);
    }
    return envois;
}

EntrepotPostgresql::Tentative EntrepotPostgresql::essayerResponsable(
    int64_t numero, const ChangementsResponsable& changements, const ClientsCourants& courants,
    std::time_t instant, std::vector<OperationRefusee>& refusees) {
    // The operations replayed on the rows the save is computed from, each row carrying its rank
    // there in place of its kitty, 0 for a new one: the server keeps a row's kitty as it stands,
    // which kiosks may have changed since it was read.
    TableClients rejoue = courants.table;
    for (int32_t i = 0; i < rejoue.nb; ++i)
        rejoue.cagnotte[rang(i)] = static_cast<float>(i + 1);
    refusees.clear();
    // Each change for the record, its client's kitty found on the row it stands for.
    std::vector<ChangementSql> registre;
    const auto cagnotteSql = [&](int32_t numClient) {
        const int32_t j = premiereLigneAvec(rejoue.numClient, rejoue.nb, numClient);
        const int32_t source = j < 0 ? -1 : static_cast<int32_t>(rejoue.cagnotte[rang(j)]) - 1;
        if (source < 0) return CagnotteSql{};
        return CagnotteSql{courants.ordres[rang(source)], courants.montants[rang(source)],
                           texteChamp(courants.table.cagnotte[rang(source)])};
    };
    for (const OperationClient& operation : changements.operations) {
        ChangementSql changement;
        changement.avant = cagnotteSql(operation.numClient);
        const RefusOperation refus = appliquer(rejoue, operation);
        if (refus != RefusOperation::aucun) refusees.push_back({refus, operation.numClient});
        changement.apres = cagnotteSql(operation.numClient);
        changement.entree = entreeDeChangement(caisse_, instant, registre.size() + 1, operation,
                                               {0.0F, 0.0F, refus == RefusOperation::aucun});
        registre.push_back(std::move(changement));
    }
    std::vector<std::optional<std::string>> sources;
    std::vector<std::optional<std::string>> lues;
    std::vector<std::optional<std::string>> normales;
    for (int32_t j = 0; j < rejoue.nb; ++j) {
        const auto source = static_cast<int32_t>(rejoue.cagnotte[rang(j)]) - 1;
        const bool ancienne = source >= 0;
        sources.push_back(ancienne ? std::optional(courants.ordres[rang(source)]) : std::nullopt);
        lues.push_back(ancienne ? std::optional(courants.montants[rang(source)]) : std::nullopt);
        // The amount as the files would write it back, when the row still holds the one read.
        normales.push_back(texteChamp(ancienne ? courants.table.cagnotte[rang(source)] : 0.0f));
    }
    Parametres p;
    const std::string suite = p(courants.suite);
    const std::string avant = "(" + suite + "::bigint IS NULL OR ordre < " + suite + "::bigint)";
    const TableClients& table = courants.table;
    // The rows hold while their order, numbers and states are those read, the row after them
    // is still there, and every amount is one the files read.
    const std::string garde =
        "garde AS (SELECT coalesce(array_agg(ordre ORDER BY ordre), '{}') = " +
        p(tableauSql(courants.ordres, table.nb)) +
        "::bigint[] AND coalesce(array_agg(num_client ORDER BY ordre), '{}') = " +
        p(tableauSql(table.numClient, table.nb)) +
        "::integer[] AND coalesce(array_agg(etat ORDER BY ordre), '{}') = " +
        p(tableauSql(table.etat, table.nb)) +
        "::integer[] AND coalesce(bool_and(cagnotte BETWEEN -3.4e38 AND 3.4e38), true) AND (" +
        suite + "::bigint IS NULL OR EXISTS (SELECT FROM clients WHERE ordre = " + suite +
        "::bigint)) AS tient FROM clients WHERE " + avant + ")";
    const std::string clients = remplacementSql(
        description(Donnee::clients), suite, std::to_string(rejoue.nb),
        "unnest(" + p(tableauTextes(sources)) + "::bigint[], " +
            p(tableauSql(rejoue.numClient, rejoue.nb)) + "::integer[], " + p(tableauTextes(lues)) +
            "::numeric[], " + p(tableauTextes(normales)) + "::numeric[], " +
            p(tableauSql(rejoue.etat, rejoue.nb)) +
            "::integer[]) WITH ORDINALITY AS u(source, num_client, lue, normale, etat, i)",
        "u.num_client, coalesce(CASE WHEN r.cagnotte <> u.lue THEN r.cagnotte END, u.normale), "
        "u.etat",
        " LEFT JOIN clients_retirees r ON r.ordre = u.source", true);
    const std::string sql =
        "WITH " + garde + ", " +
        numeroSql("(SELECT tient FROM garde) AND " +
                      placeSql(p(texteChamp(CLE_RESPONSABLE)), p(session_)),
                  p(session_), p(formater("%lld", static_cast<long long>(numero)))) +
        // A killed session's number is needed no more, but a till's kept save may come back
        // with its number weeks on; the manager's saves are few.
        ", oubliees AS (DELETE FROM enregistrements WHERE EXISTS (SELECT FROM numero) AND moment "
        "< now() - interval '30 days'), " +
        clients + ", " +
        remplacementSql(changements.articles, suites_[indice(Donnee::articles)], p) + ", " +
        remplacementSql(changements.reductions, suites_[indice(Donnee::reductions)], p) +
        (registre.empty() ? "" : ", " + changementsSql(registre, p)) +
        // The save ends the session: its place goes back in the same commit.
        ", rendu AS MATERIALIZED (SELECT boutique_rendre(" + p(session_) +
        "::text) FROM numero) SELECT true FROM rendu";
    // The client rows locked first, so that no kiosk changes one while the statement runs.
    const std::vector<Requete> lot = {
        {"SELECT ordre FROM clients WHERE $1::bigint IS NULL OR ordre < $1::bigint FOR UPDATE",
         {courants.suite},
         {}},
        {sql, std::move(p).valeurs(), {}}};
    return envoyerEnregistrement(lot);
}

SauvegardeResponsable EntrepotPostgresql::enregistrerResponsable(
    const ChangementsResponsable& changements) {
    SauvegardeResponsable sauvegarde;
    ClientsCourants courants = clientsCharges_;
    bool relire = false;
    const std::time_t instant = maintenant();
    sauvegarde.ecriture = enregistrerNumerote([&](int64_t numero) {
        if (relire) {
            const Tentative lecture = relireClients(numero, courants);
            if (lecture.fin != Fin::faite) return lecture;
        }
        std::vector<OperationRefusee> refusees;
        const Tentative tentative =
            essayerResponsable(numero, changements, courants, instant, refusees);
        relire = tentative.fin == Fin::conflit;
        if (tentative.fin == Fin::faite) sauvegarde.refusees = std::move(refusees);
        return tentative;
    });
    if (sauvegarde.ecriture.reussie()) responsable_ = false;
    return sauvegarde;
}

Ecriture EntrepotPostgresql::enregistrerMotDePasse(const MotDePasseStocke& mdp) {
    connexion_.terminerTransaction();
    // A transaction of its own. Writing the same row twice leaves it as once: a try lost at any
    // step is made again on a new connection, and only a lost commit that no try made since
    // leaves the word unknown.
    return enregistrerUneFois([&] {
        const Acces acces = connecter();
        if (!acces.accorde()) return Tentative{Fin::erreur, Donnee::motDePasse, acces.message};
        std::vector<Reponse> reponses;
        if (const Acces schema = echanger({requeteEcritureMotDePasse(mdp)}, 0, reponses);
            !schema.accorde()) {
            return Tentative{Fin::erreur, Donnee::motDePasse, schema.message};
        }
        Tentative tentative = echecDe(reponses[0], Donnee::motDePasse);
        if (tentative.fin == Fin::perdue && connexion_.lotEnvoye()) {
            tentative.fin = Fin::validationPerdue;
        }
        return tentative;
    });
}

// ---- a copy into the base ----

Importation EntrepotPostgresql::importer(const DonneesBoutique& donnees) {
    Importation importation;
    const auto echec = [&](const Reponse& r, Donnee donnee) {
        if (!r.perdue()) connexion_.executerFixe("ROLLBACK");
        importation.issue = Importation::Issue::echec;
        importation.ecriture = issueDe(echecDe(r, donnee), false);
        return importation;
    };
    if (ouverte_) rendreVerrous();
    connexion_.terminerTransaction();
    Acces acces = connecter();
    if (acces.accorde()) acces = verifierTables();
    if (!acces.accorde()) {
        importation.issue = Importation::Issue::echec;
        importation.ecriture.issue = Ecriture::Issue::refusee;
        importation.ecriture.acces = acces;
        return importation;
    }
    // Sessions may go on reading while the copy is made; another copy, or a save, waits for
    // its end and then finds the rows.
    const std::string tables = tablesSql();
    const std::string verrou = "BEGIN; LOCK TABLE " + tables + " IN EXCLUSIVE MODE";
    Reponse r = connexion_.executerFixe(verrou.c_str());
    if (!r.ok()) return echec(r, Donnee::clients);
    std::string occupees =
        "SELECT EXISTS (SELECT FROM ventes) OR EXISTS (SELECT FROM "
        "changements_clients)";
    for (const Description& d : DESCRIPTIONS)
        if (d.forme != Forme::journal)
            occupees += std::string(" OR EXISTS (SELECT FROM ") + d.tableSql + ")";
    r = connexion_.executerFixe(occupees.c_str());
    if (!r.ok()) return echec(r, Donnee::clients);
    if (r.vrai()) {
        connexion_.executerFixe("ROLLBACK");
        importation.issue = Importation::Issue::nonVide;
        return importation;
    }
    std::optional<Importation> interrompue;
    pourChaqueTable(donnees, [&](const auto& table) {
        if (interrompue) return;
        const Reponse reponse = insererLignes(connexion_, table, nullptr);
        if (!reponse.ok()) interrompue = echec(reponse, donneeDe(table));
    });
    if (interrompue) return *interrompue;
    r = ecrireMotDePasse(connexion_, donnees.motDePasse);
    if (!r.ok()) return echec(r, Donnee::motDePasse);
    // The record entry by entry; one line that the program would not read stops the copy, which
    // must give the same bytes back.
    struct Copie final : ReceveurVentes {
        explicit Copie(ConnexionPostgresql& c) : connexion(c) {}
        void entree(const EntreeVentes& e) override {
            if (reponse.ok()) reponse = ajouterAuRegistre(connexion, e);
        }
        void illisible(std::size_t n) override {
            if (numeroIllisible == 0) numeroIllisible = n;
        }
        ConnexionPostgresql& connexion;
        Reponse reponse = {nullptr, Reponse::Issue::faite, {}, {}};
        std::size_t numeroIllisible = 0;
    } copie(connexion_);
    {
        LecteurVentes lecteur(copie);
        lecteur.lire(donnees.ventes);
        lecteur.finir();
    }
    if (!copie.reponse.ok()) return echec(copie.reponse, Donnee::ventes);
    if (copie.numeroIllisible != 0) {
        Reponse illisible;
        illisible.message =
            formater("la ligne %zu de donnee/ventes.txt est illisible", copie.numeroIllisible);
        return echec(illisible, Donnee::ventes);
    }

    r = connexion_.executerFixe("COMMIT");
    if (r.ok() && r.commande() == "COMMIT") return importation;
    // Only a lost COMMIT leaves the copy in doubt: a connection lost before it rolls back.
    importation.issue = r.perdue() ? Importation::Issue::incertaine : Importation::Issue::echec;
    importation.ecriture.issue = Ecriture::Issue::base;
    importation.ecriture.message =
        r.ok() ? "la transaction a été annulée par le serveur" : r.message;
    return importation;
}

LectureVentes EntrepotPostgresql::lireVentes(ReceveurVentes& receveur) {
    LectureVentes lecture;
    connexion_.terminerTransaction();
    lecture.acces = connecter();
    if (!lecture.acces.accorde()) return lecture;
    LecteurVentes lecteur(receveur);
    const Reponse r =
        lireRegistre(connexion_, [&](const std::string& ligne) { lecteur.lire(ligne); });
    lecteur.finir();
    if (!r.ok()) lecture.acces = refusBase(r.message);
    return lecture;
}
