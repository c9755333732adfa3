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
    const auto verifier = [&] {
        const Acces schema = verifierSchema(connexion_);
        schemaVerifie_ = schema.accorde();
        return schema;
    };
    if (connexion_.ouverte()) return schemaVerifie_ ? Acces{} : verifier();
    if (const Acces acces = connexion_.ouvrir(); !acces.accorde()) return acces;
    if (!schemaVerifie_) {
        if (const Acces schema = verifier(); !schema.accorde()) return schema;
    }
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

template <typename Demander>
std::optional<std::string> EntrepotPostgresql::repondre(Reponse& reponse, Demander demander) {
    reponse = demander();
    if (!reponse.perdue()) return std::nullopt;
    if (std::optional<std::string> echec = reconnecter()) return echec;
    reponse = demander();
    return std::nullopt;
}

// ---- the session and its loads ----

Acces EntrepotPostgresql::ouvrir(SorteSession sorte) {
    // A session that was not closed gives its place and its client back to the next one.
    if (ouverte_) rendreVerrous();
    for (int essai = 0;; ++essai) {
        // A connection left from reading the password may have died since: one more try.
        const auto perdue = [&](const Reponse& r) {
            if (!r.perdue() || essai > 0) return false;
            responsable_ = false;
            connexion_.fermer();
            return true;
        };
        const Acces acces = connecter();
        if (!acces.accorde()) return acces;
        connexion_.terminerTransaction();
        if (sorte == SorteSession::responsable && !responsable_) {
            const std::string cle = texteChamp(CLE_RESPONSABLE);
            const Reponse r =
                connexion_.executer("SELECT pg_try_advisory_lock($1::integer, 0)", {cle.c_str()});
            if (perdue(r)) continue;
            if (!r.ok()) return refusBase(r.message);
            if (!r.vrai()) return {Acces::Refus::responsableOccupe, 0, {}};
            responsable_ = true;
        }
        // The tables locked before the snapshot is taken, so that no load waits unbounded
        // behind a change to their layout; saves take weaker locks and never hold a load up.
        const std::string lecture = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; LOCK TABLE " +
                                    tablesSql(Forme::table) + " IN ACCESS SHARE MODE";
        const Reponse r = connexion_.executerFixe(lecture.c_str());
        if (perdue(r)) continue;
        if (!r.ok()) {
            connexion_.terminerTransaction();
            if (responsable_) {
                const std::string cle = texteChamp(CLE_RESPONSABLE);
                connexion_.executer("SELECT pg_advisory_unlock($1::integer, 0)", {cle.c_str()});
                responsable_ = false;
            }
            if (r.issue == Reponse::Issue::occupee) {
                return {Acces::Refus::donneesOccupees, 0, r.message};
            }
            return refusBase(r.message);
        }
        session_ = nouvelleSession();
        numeroEnregistrement_ = 0;
        lignesPrises_.fill(0);
        ouverte_ = true;
        return {};
    }
}

template <typename Table>
Chargement EntrepotPostgresql::chargerTable(Table& table, int32_t capacite) {
    if (!ouverte_ || !connexion_.transactionSaine()) return {-1, ENOTCONN, false, false};
    const Donnee donnee = Stockee<Table>::donnee;
    const int32_t places = std::clamp(capacite, 0, description(donnee).capacite);
    // One row past the capacity tells a full table, as the file engine reads one record more.
    const std::string limite = texteChamp(places + 1);
    const Reponse r =
        connexion_.executer(requeteLecture(description(donnee)).c_str(), {limite.c_str()});
    if (!r.ok()) return {-1, r.perdue() ? ECONNRESET : EIO, false, false};
    const Chargement chargement = lireLignes(r, 0, table, places).chargement;
    lignesPrises_[indice(donnee)] = chargement.nb;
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
    connexion_.terminerTransaction();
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

EntrepotPostgresql::Tentative EntrepotPostgresql::lireClientsCourants(ClientsCourants& courants) {
    const Description& clients = description(Donnee::clients);
    const std::string limite = texteChamp(clients.capacite + 1);
    const Reponse r = connexion_.executer(requeteLecture(clients, true).c_str(), {limite.c_str()});
    if (!r.ok()) return echecDe(r, Donnee::clients);
    const LignesLues lues = lireLignes(r, 1, courants.table, clients.capacite);
    courants.table.nb = lues.chargement.nb;
    for (int ligne = 0; ligne < courants.table.nb; ++ligne)
        courants.ordres[rang(ligne)] = r.valeur(ligne, 0);
    courants.suite.reset();
    if (lues.suivante >= 0) courants.suite = r.valeur(lues.suivante, 0);
    return {};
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
    // The row as it stands now, not as the loads' snapshot had it.
    connexion_.terminerTransaction();
    const Acces acces = connecter();
    if (!acces.accorde()) return impossible(acces.message);
    const std::string cle = texteChamp(CLE_CLIENT);
    const std::string numero = texteChamp(numClient);
    // The connection may have died while the client typed the number, long after the loads: a
    // new one takes back what the session held, then asks for this client.
    Reponse r;
    if (const std::optional<std::string> echec = repondre(r, [&] {
            return connexion_.executer("SELECT pg_try_advisory_lock($1::integer, $2::integer)",
                                       {cle.c_str(), numero.c_str()});
        })) {
        return impossible(*echec);
    }
    if (!r.ok()) return impossible(r.message);
    if (!r.vrai()) {
        reservation.issue = Reservation::Issue::occupee;
        return reservation;
    }
    const auto liberer = [&](const std::string& client) {
        connexion_.executer("SELECT pg_advisory_unlock($1::integer, $2::integer)",
                            {cle.c_str(), client.c_str()});
    };
    ClientsCourants courants;
    const Tentative lecture = lireClientsCourants(courants);
    if (lecture.fin != Fin::faite) {
        liberer(numero);
        return impossible(lecture.message);
    }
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
    reservation.issue = Reservation::Issue::accordee;
    reservation.cagnotte = table.cagnotte[rang(ligne)];
    reservation.etat = table.etat[rang(ligne)];
    return reservation;
}

// ---- the password ----

LectureMotDePasse EntrepotPostgresql::lireMotDePasse() {
    LectureMotDePasse lecture;
    lecture.acces = connecter();
    if (!lecture.acces.accorde()) return lecture;
    Reponse r;
    const std::string requete = requeteLecture(description(Donnee::motDePasse));
    if (const std::optional<std::string> echec =
            repondre(r, [&] { return connexion_.executer(requete.c_str()); })) {
        lecture.acces = refusBase(*echec);
        return lecture;
    }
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
    if (connexion_.ouverte()) {
        if (connexion_.enTransaction()) connexion_.executerFixe("ROLLBACK");
        // The session's save number is needed no more; a killed session's is dropped a day on.
        if (numeroEnregistrement_ > 0) {
            connexion_.executer(
                "DELETE FROM enregistrements WHERE session = $1 OR "
                "moment < now() - interval '1 day'",
                {session_.c_str()});
        }
        // The end of the connection would release them too, but a pooler may keep it open.
        connexion_.executerFixe("SELECT pg_advisory_unlock_all()");
    }
    ouverte_ = false;
    responsable_ = false;
    clientReserve_.reset();
    numeroEnregistrement_ = 0;
}

void EntrepotPostgresql::fermer() {
    rendreVerrous();
    connexion_.fermer();
}
