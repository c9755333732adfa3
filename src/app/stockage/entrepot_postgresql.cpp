#include "app/stockage/entrepot_postgresql.hpp"

#include <algorithm>
#include <cerrno>
#include <random>
#include <utility>

#include "app/plateforme/format.hpp"
#include "app/stockage/formats.hpp"
#include "app/stockage/schema_postgresql.hpp"
#include "app/stockage/tables_postgresql.hpp"

namespace {

const std::string AUCUNE_SESSION_OUVERTE = "aucune session n'est ouverte sur la base";

// True when the session's role may write every table a manager's save writes.
std::string droitsDuResponsable() {
    std::string sql;
    for (const Description& d : DESCRIPTIONS) {
        sql += std::string(sql.empty() ? "" : " AND ") + "pg_catalog.has_table_privilege('" +
               d.tableSql + "', 'SELECT, INSERT, UPDATE, DELETE')";
    }
    return sql + " AND pg_catalog.has_table_privilege('enregistrements', 'INSERT, UPDATE, DELETE')";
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
                                       Patience patience)
    : connexion_(std::move(conninfo), attente), patience_(patience) {}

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
    // The session's places are its own for the grace period after its connection was lost; a
    // new one takes them back. One taken since by another session stays lost: a manager's save
    // is then refused, a kiosk's merged with what the other did.
    const auto reprendre = [&](int32_t cle, int32_t numero) {
        Reponse r;
        (void)prendre(cle, numero, r, true);
        return r.ok() ? std::nullopt : std::optional<std::string>(r.message);
    };
    if (responsable_) {
        if (std::optional<std::string> echec = reprendre(CLE_RESPONSABLE, 0)) return echec;
    }
    if (clientReserve_) return reprendre(CLE_CLIENT, *clientReserve_);
    return std::nullopt;
}

bool EntrepotPostgresql::prendre(int32_t cle, int32_t numero, Reponse& reponse, bool reprise) {
    const std::string texteCle = texteChamp(cle);
    const std::string texteNumero = texteChamp(numero);
    reponse = connexion_.executer(
        "SELECT boutique_prendre($1, $2, $3, $4)",
        {texteCle.c_str(), texteNumero.c_str(), session_.c_str(), reprise ? "true" : "false"});
    return reponse.vrai();
}

void EntrepotPostgresql::rendre(int32_t cle, int32_t numero) {
    const std::string texteCle = texteChamp(cle);
    const std::string texteNumero = texteChamp(numero);
    connexion_.executer("SELECT boutique_rendre($1, $2, $3)",
                        {session_.c_str(), texteCle.c_str(), texteNumero.c_str()});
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
    // Named before it takes any place, so that a try lost on the way finds the place its own.
    session_ = nouvelleSession();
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
            // The place is taken only by a role that may do a manager's work.
            const std::string cle = texteChamp(CLE_RESPONSABLE);
            const std::string sql = "SELECT " + droitsDuResponsable() + ", CASE WHEN " +
                                    droitsDuResponsable() +
                                    " THEN boutique_prendre($1, 0, $2) END, current_user";
            const Reponse r = connexion_.executer(sql.c_str(), {cle.c_str(), session_.c_str()});
            if (perdue(r)) continue;
            if (!r.ok()) return refusBase(r.message);
            if (r.valeur(0, 0)[0] != 't')
                return {Acces::Refus::droitsResponsable, 0, r.valeur(0, 2)};
            if (r.valeur(0, 1)[0] != 't') return {Acces::Refus::responsableOccupe, 0, {}};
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
                rendre(CLE_RESPONSABLE, 0);
                responsable_ = false;
            }
            if (r.issue == Reponse::Issue::occupee) {
                return {Acces::Refus::donneesOccupees, 0, r.message};
            }
            return refusBase(r.message);
        }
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
    // The connection may have died while the client typed the number, long after the loads: a
    // new one takes back what the session held, then asks for this client.
    Reponse r;
    bool pris = false;
    if (const std::optional<std::string> echec = repondre(r, [&] {
            Reponse reponse;
            pris = prendre(CLE_CLIENT, numClient, reponse);
            return reponse;
        })) {
        return impossible(*echec);
    }
    if (!r.ok()) return impossible(r.message);
    if (!pris) {
        reservation.issue = Reservation::Issue::occupee;
        return reservation;
    }
    // Not the session's client already, which it keeps.
    const auto liberer = [&] {
        if (clientReserve_ != numClient) rendre(CLE_CLIENT, numClient);
    };
    ClientsCourants courants;
    const Tentative lecture = lireClientsCourants(courants);
    if (lecture.fin != Fin::faite) {
        liberer();
        return impossible(lecture.message);
    }
    const TableClients& table = courants.table;
    const int32_t ligne = premiereLigneAvec(table.numClient, table.nb, numClient);
    if (ligne < 0) {
        liberer();
        reservation.issue = Reservation::Issue::absente;
        return reservation;
    }
    // One client a session: a former reservation is given back.
    if (clientReserve_ && *clientReserve_ != numClient) rendre(CLE_CLIENT, *clientReserve_);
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
    // A role without the right to read it is a base refusing, not a password missing.
    if (!r.ok()) {
        lecture.acces = refusBase(r.message);
        return lecture;
    }
    lecture.lu = r.lignes() > 0;
    lecture.stocke = motDePasseDe(r);
    return lecture;
}

VerificationMotDePasse EntrepotPostgresql::verifierMotDePasse(const Chiffrement& chiffrer) {
    VerificationMotDePasse verification;
    verification.acces = connecter();
    if (!verification.acces.accorde()) return verification;
    Reponse r;
    if (const std::optional<std::string> echec = repondre(r, [&] {
            return connexion_.executerFixe(
                "SELECT boutique_decalage() IS NOT NULL, "
                "boutique_decalage()");
        })) {
        verification.acces = refusBase(*echec);
        return verification;
    }
    if (!r.ok()) {
        verification.acces = refusBase(r.message);
        return verification;
    }
    verification.lu = r.vrai();
    if (!verification.lu) return verification;
    const std::optional<int32_t> decalage = champSeul<int32_t>(r.valeur(0, 1));
    if (!decalage) return verification;
    // A word the files could not store is no stored password: not worth asking.
    const std::string chiffre = chiffrer(*decalage);
    if (!motStockable(chiffre)) return verification;
    const int longueur = static_cast<int>(chiffre.size());
    const int binaire = 1;
    const char* valeur = chiffre.data();
    if (const std::optional<std::string> echec = repondre(r, [&] {
            return connexion_.executerOctets("SELECT boutique_mot_de_passe_est($1::bytea)",
                                             {&valeur, 1}, {&longueur, 1}, {&binaire, 1});
        })) {
        verification.acces = refusBase(*echec);
        return verification;
    }
    if (!r.ok()) {
        verification.acces = refusBase(r.message);
        return verification;
    }
    verification.juste = r.vrai();
    return verification;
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
    if (entieres) {
        LectureMotDePasse lecture = lireMotDePasse();
        exportation.acces = lecture.acces;
        exportation.chargements[indice(Donnee::motDePasse)] = lecture.commeChargement();
        if (lecture.stocke) exportation.donnees.motDePasse = std::move(*lecture.stocke);
    }
    fermer();
    return exportation;
}

// ---- a place given up by the manager ----

Liberation EntrepotPostgresql::liberer(std::optional<int32_t> client) {
    Liberation liberation;
    liberation.acces = connecter();
    if (!liberation.acces.accorde()) return liberation;
    const std::string cle = texteChamp(client ? CLE_CLIENT : CLE_RESPONSABLE);
    const std::string numero = texteChamp(client.value_or(0));
    Reponse r;
    if (const std::optional<std::string> echec = repondre(r, [&] {
            return connexion_.executer("SELECT boutique_liberer($1, $2)",
                                       {cle.c_str(), numero.c_str()});
        })) {
        liberation.acces = refusBase(*echec);
        return liberation;
    }
    if (!r.ok()) {
        liberation.acces = refusBase(r.message);
        return liberation;
    }
    const std::string_view issue = r.valeur(0, 0);
    liberation.issue = issue == "liberee" ? Liberation::Issue::liberee
                       : issue == "libre" ? Liberation::Issue::libre
                                          : Liberation::Issue::tenue;
    return liberation;
}

// ---- the end ----

void EntrepotPostgresql::rendreVerrous() {
    if (connexion_.ouverte()) {
        if (connexion_.enTransaction()) connexion_.executerFixe("ROLLBACK");
        // The session's save number is needed no more; a killed session's, or a kiosk's, whose
        // role may not drop it, is dropped by a manager's session a month on, long after a
        // till's kept save would have come back with it.
        if (responsable_) {
            connexion_.executer(
                "DELETE FROM enregistrements WHERE session = $1 OR "
                "moment < now() - interval '30 days'",
                {session_.c_str()});
        }
        // The places go for good; the end of the connection would only start their grace.
        connexion_.executer("SELECT boutique_rendre($1)", {session_.c_str()});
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
