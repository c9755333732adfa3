#include "app/stockage/entrepot_postgresql.hpp"

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

#include "app/plateforme/format.hpp"
#include "app/stockage/formats.hpp"
#include "app/stockage/registre_postgresql.hpp"
#include "app/stockage/schema_postgresql.hpp"
#include "app/stockage/tables_postgresql.hpp"

namespace {

// First keys of the program's advisory locks; the second is 0, or the client's number. The
// server keeps them apart for each database, so that two shops on one server never meet.
constexpr int32_t CLE_RESPONSABLE = 0x626f7501;
constexpr int32_t CLE_CLIENT = 0x626f7502;

const std::string AUCUNE_SESSION_OUVERTE = "aucune session n'est ouverte sur la base";

// How long a lock of the program's held by another session is waited for: a session that has
// just ended its connection keeps its locks until its server process has ended, a moment later.
constexpr const char* ATTENTE_FIN_DE_SESSION = "250";

// Asks for the program's lock (`cle`, `second`) in `lot`, waiting only for a session that ends;
// the statement that takes it is the second one added, and fails as busy when it is held.
void demanderVerrou(std::vector<Requete>& lot, const std::string& cle, const std::string& second,
                    std::chrono::milliseconds attente) {
    const char* const bornerAttente = "SELECT pg_catalog.set_config('lock_timeout', $1, true)";
    lot.push_back({bornerAttente, {ATTENTE_FIN_DE_SESSION}, {}});
    lot.push_back({"SELECT pg_advisory_lock($1::integer, $2::integer)", {cle, second}, {}});
    lot.push_back({bornerAttente, {formater("%lld", static_cast<long long>(attente.count()))}, {}});
}

std::string nouvelleSession() {
    std::random_device alea;
    std::string identifiant;
    for (int i = 0; i < 4; ++i)
        identifiant += formater("%08x", static_cast<unsigned>(alea()));
    return identifiant;
}

}  // namespace

EntrepotPostgresql::EntrepotPostgresql(std::string conninfo, std::chrono::milliseconds attente,
                                       Caisse caisse)
    : connexion_(std::move(conninfo), attente), caisse_(std::move(caisse)) {}

std::time_t EntrepotPostgresql::maintenant() const {
    return caisse_.maintenant != nullptr ? caisse_.maintenant() : std::time(nullptr);
}

EntrepotPostgresql::~EntrepotPostgresql() {
    fermer();
}

// ---- the connection ----

Acces EntrepotPostgresql::connecter() {
    if (connexion_.ouverte()) return {};
    if (const Acces acces = connexion_.ouvrir(); !acces.accorde()) return acces;
    if (const std::optional<std::string> echec = reprendreVerrous()) return refusBase(*echec);
    return {};
}

std::optional<std::string> EntrepotPostgresql::reprendreVerrous() {
    // The old connection's locks may still be held for a moment, until its server process ends;
    // another session that took them meanwhile keeps them, and the wait ends at lock_timeout.
    if (responsable_) {
        const std::string cle = texteChamp(CLE_RESPONSABLE);
        const Reponse r =
            connexion_.executer("SELECT pg_advisory_lock($1::integer, 0)", {cle.c_str()});
        if (!r.ok()) {
            responsable_ = false;
            if (r.issue != Reponse::Issue::occupee) return r.message;
            return std::string(
                "la place du responsable est restée prise après la coupure, par une autre "
                "session ou par l'ancienne connexion");
        }
    }
    if (clientReserve_) {
        const std::string cle = texteChamp(CLE_CLIENT);
        const std::string numero = texteChamp(*clientReserve_);
        const Reponse r = connexion_.executer("SELECT pg_advisory_lock($1::integer, $2::integer)",
                                              {cle.c_str(), numero.c_str()});
        if (!r.ok()) {
            const int32_t client = *clientReserve_;
            clientReserve_.reset();
            if (r.issue != Reponse::Issue::occupee) return r.message;
            return formater(
                "le client %d est resté pris après la coupure, par une autre session ou par "
                "l'ancienne connexion",
                client);
        }
    }
    return std::nullopt;
}

std::optional<std::string> EntrepotPostgresql::reconnecter() {
    connexion_.fermer();
    const Acces acces = connecter();
    if (!acces.accorde()) return acces.message;
    return std::nullopt;
}

Acces EntrepotPostgresql::verifierTables() {
    if (schemaVerifie_) return {};
    const Acces schema = verifierSchema(connexion_);
    schemaVerifie_ = schema.accorde();
    return schema;
}

Acces EntrepotPostgresql::echanger(const std::vector<Requete>& lot, std::size_t rang,
                                   std::vector<Reponse>& reponses) {
    for (;;) {
        if (schemaVerifie_) {
            reponses = connexion_.enchainer(lot);
            return {};
        }
        std::vector<Requete> envoi = lot;
        envoi.insert(envoi.begin() + static_cast<std::ptrdiff_t>(rang), {requeteSchema(), {}, {}});
        reponses = connexion_.enchainer(envoi);
        const Reponse schema = std::move(reponses[rang]);
        reponses.erase(reponses.begin() + static_cast<std::ptrdiff_t>(rang));
        // A lost connection is the batch's to tell.
        if (schema.perdue()) return {};
        if (!schema.ok()) connexion_.terminerTransaction();
        const Acces acces = verifierSchema(connexion_, schema);
        schemaVerifie_ = acces.accorde();
        if (!acces.accorde() || schema.ok()) return acces;
    }
}

// ---- the session and its loads ----

Acces EntrepotPostgresql::ouvrir(SorteSession sorte) {
    // A session that was not closed gives its place and its client back to the next one.
    if (ouverte_) rendreVerrous();
    for (int essai = 0;; ++essai) {
        const Acces acces = connecter();
        if (!acces.accorde()) return acces;
        connexion_.terminerTransaction();
        // One snapshot, taken by the first statement, for every table: a change committed while
        // the load waits for a table is seen in none of them. The manager's place is asked in
        // the same exchange, waited for a moment only; a second manager loads nothing.
        const bool place = sorte == SorteSession::responsable && !responsable_;
        std::vector<Requete> lot = {{"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, {}}};
        if (place) demanderVerrou(lot, texteChamp(CLE_RESPONSABLE), "0", connexion_.attente());
        const std::size_t premiere = lot.size();
        for (const Description& d : DESCRIPTIONS) {
            // One row past the capacity tells a full table, as the file engine reads one more.
            if (d.forme == Forme::table) {
                lot.push_back({requeteLecture(d, true), {texteChamp(d.capacite + 1)}, {}});
            }
        }
        lot.push_back({"COMMIT", {}, {}});
        std::vector<Reponse> reponses;
        if (const Acces schema = echanger(lot, 1, reponses); !schema.accorde()) return schema;
        const auto echec = std::find_if(reponses.begin(), reponses.end(),
                                        [](const Reponse& r) { return !r.ok(); });
        const bool placePrise = place && reponses[2].ok();
        if (place && reponses[2].issue == Reponse::Issue::occupee) {
            connexion_.terminerTransaction();
            return {Acces::Refus::responsableOccupe, 0, {}};
        }
        if (echec != reponses.end()) {
            // A connection left from reading the password may have died since: one more try.
            if (echec->perdue() && essai == 0) {
                connexion_.fermer();
                continue;
            }
            connexion_.terminerTransaction();
            if (placePrise) {
                const std::string cle = texteChamp(CLE_RESPONSABLE);
                connexion_.executer("SELECT pg_advisory_unlock($1::integer, 0)", {cle.c_str()});
            }
            if (echec->issue == Reponse::Issue::occupee) {
                return {Acces::Refus::donneesOccupees, 0, echec->message};
            }
            return refusBase(echec->message);
        }
        if (placePrise) responsable_ = true;
        std::size_t i = premiere;
        for (const Description& d : DESCRIPTIONS) {
            if (d.forme == Forme::table) chargees_[indice(d.donnee)] = std::move(reponses[i++]);
        }
        lireClients(chargees_[indice(Donnee::clients)], clientsCharges_);
        suites_.fill(std::nullopt);
        session_ = nouvelleSession();
        numeroEnregistrement_ = 0;
        ouverte_ = true;
        return {};
    }
}

template <typename Table>
Chargement EntrepotPostgresql::chargerTable(Table& table, int32_t capacite) {
    const Donnee donnee = Stockee<Table>::donnee;
    const Reponse& r = chargees_[indice(donnee)];
    if (!ouverte_ || !r.ok()) return {-1, ENOTCONN, false, false};
    const int32_t places = std::clamp(capacite, 0, description(donnee).capacite);
    const Chargement chargement = lireLignes(r, 1, table, places).chargement;
    suites_[indice(donnee)].reset();
    if (chargement.nb < r.lignes()) suites_[indice(donnee)] = r.valeur(chargement.nb, 0);
    return chargement;
}

Chargement EntrepotPostgresql::charger(TableArticles& table, int32_t capacite) {
    return chargerTable(table, capacite);
}

Chargement EntrepotPostgresql::charger(TableClients& table, int32_t capacite) {
    return chargerTable(table, capacite);
}

Chargement EntrepotPostgresql::charger(TableReductions& table, int32_t capacite) {
    return chargerTable(table, capacite);
}

void EntrepotPostgresql::finirChargement() {
    // The load's transaction ended with its exchange: only its answers are left to free.
    for (Reponse& r : chargees_)
        r = Reponse{};
}

// ---- the client rows as they stand ----

EntrepotPostgresql::Tentative EntrepotPostgresql::echecDe(const Reponse& reponse, Donnee donnee) {
    switch (reponse.issue) {
        case Reponse::Issue::faite:
            return {Fin::faite, donnee, {}};
        case Reponse::Issue::perdue:
            return {Fin::perdue, donnee, reponse.message};
        case Reponse::Issue::occupee:
            return {Fin::occupee, donnee, reponse.message};
        case Reponse::Issue::refusee:
            break;
    }
    return {Fin::erreur, donnee, reponse.message};
}

void EntrepotPostgresql::lireClients(const Reponse& reponse, ClientsCourants& courants) {
    const LignesLues lues =
        lireLignes(reponse, 1, courants.table, description(Donnee::clients).capacite);
    courants.table.nb = lues.chargement.nb;
    for (int ligne = 0; ligne < courants.table.nb; ++ligne) {
        courants.ordres[rang(ligne)] = reponse.valeur(ligne, 0);
        courants.montants[rang(ligne)] = reponse.valeur(ligne, 2);
    }
    courants.suite.reset();
    if (lues.suivante >= 0) courants.suite = reponse.valeur(lues.suivante, 0);
}

// ---- the reservation of a client ----

Reservation EntrepotPostgresql::reserverClient(int32_t numClient) {
    Reservation reservation;
    const auto impossible = [&](const std::string& message) {
        reservation.issue = Reservation::Issue::impossible;
        reservation.acces = refusBase(message);
        return reservation;
    };
    if (!ouverte_) return impossible(AUCUNE_SESSION_OUVERTE);
    connexion_.terminerTransaction();
    const Acces acces = connecter();
    if (!acces.accorde()) return impossible(acces.message);
    const std::string cle = texteChamp(CLE_CLIENT);
    const std::string numero = texteChamp(numClient);
    std::vector<Requete> lot;
    demanderVerrou(lot, cle, numero, connexion_.attente());
    lot.push_back({requeteLecture(description(Donnee::clients), true),
                   {texteChamp(description(Donnee::clients).capacite + 1)},
                   {}});
    // The lock and the rows as they stand now, not as the load's snapshot had them, in one
    // exchange. The connection may have died while the client typed the number, long after the
    // load: a new one takes back what the session held, then asks for this client.
    std::vector<Reponse> reponses;
    for (int essai = 0; essai < 2; ++essai) {
        if (const Acces schema = echanger(lot, 0, reponses); !schema.accorde()) {
            return impossible(schema.message);
        }
        const bool perdue = std::any_of(reponses.begin(), reponses.end(),
                                        [](const Reponse& r) { return r.perdue(); });
        if (!perdue || essai > 0) break;
        if (const std::optional<std::string> echec = reconnecter()) return impossible(*echec);
    }
    const Reponse& verrou = reponses[1];
    const Reponse& lignes = reponses[3];
    if (verrou.issue == Reponse::Issue::occupee) {
        reservation.issue = Reservation::Issue::occupee;
        return reservation;
    }
    if (!verrou.ok()) return impossible(verrou.message);
    const auto liberer = [&](const std::string& client) {
        connexion_.executer("SELECT pg_advisory_unlock($1::integer, $2::integer)",
                            {cle.c_str(), client.c_str()});
    };
    if (!lignes.ok()) {
        liberer(numero);
        return impossible(lignes.message);
    }
    ClientsCourants courants;
    lireClients(lignes, courants);
    const TableClients& table = courants.table;
    const int32_t ligne = premiereLigneAvec(table.numClient, table.nb, numClient);
    if (ligne < 0) {
        liberer(numero);
        reservation.issue = Reservation::Issue::absente;
        return reservation;
    }
    // One client a session: a former reservation is given back.
    if (clientReserve_ && *clientReserve_ != numClient) liberer(texteChamp(*clientReserve_));
    clientReserve_ = numClient;
    const std::size_t i = rang(ligne);
    ligneReservee_ = LigneClient{courants.ordres[i], courants.montants[i], table.cagnotte[i]};
    reservation.issue = Reservation::Issue::accordee;
    reservation.cagnotte = table.cagnotte[i];
    reservation.etat = table.etat[i];
    return reservation;
}

// ---- the password ----

LectureMotDePasse EntrepotPostgresql::lireMotDePasse() {
    LectureMotDePasse lecture;
    const std::vector<Requete> lot = {{requeteLecture(description(Donnee::motDePasse)), {}, {}}};
    std::vector<Reponse> reponses;
    for (int essai = 0; essai < 2; ++essai) {
        connexion_.terminerTransaction();
        lecture.acces = connecter();
        if (!lecture.acces.accorde()) return lecture;
        lecture.acces = echanger(lot, 0, reponses);
        if (!lecture.acces.accorde()) return lecture;
        if (!reponses[0].perdue()) break;
        if (essai > 0) {
            lecture.acces = refusBase(reponses[0].message);
            return lecture;
        }
        connexion_.fermer();
    }
    const Reponse& r = reponses[0];
    lecture.lu = r.lignes() > 0;
    lecture.stocke = motDePasseDe(r);
    return lecture;
}

// ---- a copy of the whole base ----

Exportation EntrepotPostgresql::exporter() {
    Exportation exportation;
    exportation.acces = ouvrir(SorteSession::client);
    if (!exportation.acces.accorde()) return exportation;
    chargerTables(*this, exportation.donnees, exportation.chargements);
    bool entieres = true;
    for (const Description& d : DESCRIPTIONS) {
        if (d.forme != Forme::table) continue;
        const Chargement& chargement = exportation.chargements[indice(d.donnee)];
        if (chargement.nb < 0) {
            exportation.acces = refusBase(connexion_.derniereErreur());
            fermer();
            return exportation;
        }
        entieres = entieres && chargement.complet && !chargement.plein;
    }
    // The record, from the same snapshot.
    std::string& ventes = exportation.donnees.ventes;
    const Reponse registre =
        lireRegistre(connexion_, [&](const std::string& ligne) { ventes += ligne; });
    if (!registre.ok()) {
        exportation.acces = refusBase(registre.message);
        fermer();
        return exportation;
    }
    exportation.chargements[indice(Donnee::ventes)] = {1, 0, true, false};
    if (entieres) {
        LectureMotDePasse lecture = lireMotDePasse();
        exportation.chargements[indice(Donnee::motDePasse)] = lecture.commeChargement();
        if (lecture.stocke) exportation.donnees.motDePasse = std::move(*lecture.stocke);
    }
    fermer();
    return exportation;
}

// ---- the end ----

void EntrepotPostgresql::rendreVerrous() {
    // The end of the connection gives the locks back; a session that goes on with another one
    // gives them back itself.
    if (connexion_.ouverte() && (responsable_ || clientReserve_)) {
        if (connexion_.enTransaction()) connexion_.executerFixe("ROLLBACK");
        connexion_.executerFixe("SELECT pg_advisory_unlock_all()");
    }
    ouverte_ = false;
    responsable_ = false;
    clientReserve_.reset();
    ligneReservee_.reset();
    numeroEnregistrement_ = 0;
}

void EntrepotPostgresql::fermer() {
    // Nothing is said to the server: the end of the connection ends everything it held.
    connexion_.fermer();
    rendreVerrous();
}
