#include "app/stockage/entrepot_postgresql.hpp"

#include <algorithm>
#include <cerrno>
#include <random>
#include <string_view>
#include <utility>

#include "app/plateforme/format.hpp"
#include "app/stockage/formats.hpp"
#include "app/stockage/registre_postgresql.hpp"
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

// Four random words of eight hexadecimal digits make a 32-character name, the session's key in
// `enregistrements`. It must differ between sessions: with a shared name, one session's save could
// find the other's number and be taken for already done.
std::string nouvelleSession() {
    std::random_device alea;
    std::string identifiant;
    for (int i = 0; i < 4; ++i)
        identifiant += formater("%08x", static_cast<unsigned>(alea()));
    return identifiant;
}

}  // namespace

EntrepotPostgresql::EntrepotPostgresql(std::string conninfo, std::chrono::milliseconds attente,
                                       Caisse caisse, Patience patience)
    : connexion_(std::move(conninfo), attente), caisse_(std::move(caisse)), patience_(patience) {}

std::time_t EntrepotPostgresql::maintenant() const {
    return caisse_.maintenant != nullptr ? caisse_.maintenant() : std::time(nullptr);
}

// Closing again after an explicit fermer does nothing more, since the connection is null by then.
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
        // Tables of a version before, given what this one adds: the batch may have needed it.
        const bool migrees = formatAnterieur(schema);
        if (!acces.accorde() || (schema.ok() && !migrees)) return acces;
    }
}

// ---- the session and its loads ----

Acces EntrepotPostgresql::ouvrir(SorteSession sorte) {
    // A session that was not closed gives its place and its client back to the next one.
    if (ouverte_) rendreVerrous();
    // Named before it takes any place, so that a try lost on the way finds the place its own.
    session_ = nouvelleSession();
    for (int essai = 0;; ++essai) {
        const Acces acces = connecter();
        if (!acces.accorde()) return acces;
        connexion_.terminerTransaction();
        // One snapshot, taken by the first statement, for every table: a change committed while
        // the load waits for a table is seen in none of them. The manager's place is asked in
        // the same exchange, after it, and only of a role that may do a manager's work.
        const bool place = sorte == SorteSession::responsable && !responsable_;
        std::vector<Requete> lot = {{"BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}, {}}};
        const std::size_t premiere = lot.size();
        for (const Description& d : DESCRIPTIONS) {
            // One row past the capacity tells a full table, as the file engine reads one more.
            if (d.forme == Forme::table) {
                lot.push_back({requeteLecture(d, true), {texteChamp(d.capacite + 1)}, {}});
            }
        }
        lot.push_back({"COMMIT", {}, {}});
        const std::size_t demande = lot.size();
        if (place) {
            lot.push_back({"SELECT " + droitsDuResponsable() + ", CASE WHEN " +
                               droitsDuResponsable() +
                               " THEN boutique_prendre($1, 0, $2) END, current_user",
                           {texteChamp(CLE_RESPONSABLE), session_},
                           {}});
        }
        std::vector<Reponse> reponses;
        if (const Acces schema = echanger(lot, 1, reponses); !schema.accorde()) return schema;
        const auto echec = std::find_if(reponses.begin(), reponses.end(),
                                        [](const Reponse& r) { return !r.ok(); });
        const bool placePrise =
            place && reponses[demande].ok() && reponses[demande].valeur(0, 1)[0] == 't';
        if (echec == reponses.end() && place && !placePrise) {
            if (reponses[demande].valeur(0, 0)[0] != 't') {
                return {Acces::Refus::droitsResponsable, 0, reponses[demande].valeur(0, 2)};
            }
            return {Acces::Refus::responsableOccupe, 0, {}};
        }
        if (echec != reponses.end()) {
            // A connection left from reading the password may have died since: one more try.
            if (echec->perdue() && essai == 0) {
                connexion_.fermer();
                continue;
            }
            connexion_.terminerTransaction();
            if (placePrise) rendre(CLE_RESPONSABLE, 0);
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
    std::vector<Requete> lot = {{"SELECT boutique_prendre($1, $2, $3)",
                                 {texteChamp(CLE_CLIENT), texteChamp(numClient), session_},
                                 {}}};
    lot.push_back({requeteLecture(description(Donnee::clients), true),
                   {texteChamp(description(Donnee::clients).capacite + 1)},
                   {}});
    // The client's place and the rows as they stand now, not as the load's snapshot had them,
    // in one exchange. The connection may have died while the client typed the number, long after
    // the load: a new one takes back what the session held, then asks for this client.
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
    const Reponse& place = reponses[0];
    const Reponse& lignes = reponses[1];
    if (!place.ok()) return impossible(place.message);
    if (!place.vrai()) {
        reservation.issue = Reservation::Issue::occupee;
        return reservation;
    }
    // Not the session's client already, which it keeps.
    const auto liberer = [&] {
        if (clientReserve_ != numClient) rendre(CLE_CLIENT, numClient);
    };
    if (!lignes.ok()) {
        liberer();
        return impossible(lignes.message);
    }
    ClientsCourants courants;
    lireClients(lignes, courants);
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
    const std::size_t i = rang(ligne);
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
    // A role without the right to read it is a base refusing, not a password missing.
    if (!r.ok()) {
        lecture.acces = refusBase(r.message);
        return lecture;
    }
    lecture.lu = r.lignes() > 0;
    lecture.stocke = motDePasseDe(r);
    return lecture;
}

Acces EntrepotPostgresql::demander(const std::vector<Requete>& lot, Reponse& reponse) {
    std::vector<Reponse> reponses;
    for (int essai = 0; essai < 2; ++essai) {
        connexion_.terminerTransaction();
        if (const Acces acces = connecter(); !acces.accorde()) return acces;
        if (const Acces acces = echanger(lot, 0, reponses); !acces.accorde()) return acces;
        if (!reponses[0].perdue()) break;
        if (essai > 0) return refusBase(reponses[0].message);
        connexion_.fermer();
    }
    reponse = std::move(reponses[0]);
    if (!reponse.ok()) return refusBase(reponse.message);
    return {};
}

VerificationMotDePasse EntrepotPostgresql::verifierMotDePasse(const Chiffrement& chiffrer) {
    // The typed word under every shift, in one exchange: the base compares the one its shift
    // names. A word the files could not store is sent empty: it is no stored password.
    std::string chiffres = "{";
    for (int32_t decalage = 0; decalage < NB_DECALAGES; ++decalage) {
        const std::string chiffre = chiffrer(decalage);
        std::string hexa;
        if (motStockable(chiffre)) {
            for (const char octet : chiffre)
                hexa += formater("%02x", static_cast<unsigned char>(octet));
        }
        chiffres += std::string(decalage > 0 ? "," : "") + "\"\\\\x" + hexa + "\"";
    }
    chiffres += "}";
    VerificationMotDePasse verification;
    Reponse r;
    verification.acces = demander(
        {{"SELECT lu, juste FROM boutique_mot_de_passe_est($1::bytea[])", {chiffres}, {}}}, r);
    if (!verification.acces.accorde()) return verification;
    verification.lu = r.valeur(0, 0)[0] == 't';
    verification.juste = r.valeur(0, 1)[0] == 't';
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
    Reponse r;
    liberation.acces = demander(
        {{"SELECT boutique_liberer($1, $2)",
          {texteChamp(client ? CLE_CLIENT : CLE_RESPONSABLE), texteChamp(client.value_or(0))},
          {}}},
        r);
    if (!liberation.acces.accorde()) return liberation;
    const std::string_view issue = r.valeur(0, 0);
    liberation.issue = issue == "liberee" ? Liberation::Issue::liberee
                       : issue == "libre" ? Liberation::Issue::libre
                                          : Liberation::Issue::tenue;
    return liberation;
}

// ---- the end ----

void EntrepotPostgresql::rendreVerrous() {
    // The places go for good: the end of the connection would only start their grace.
    if (connexion_.ouverte() && (responsable_ || clientReserve_)) {
        if (connexion_.enTransaction()) connexion_.executerFixe("ROLLBACK");
        connexion_.executer("SELECT boutique_rendre($1), pg_advisory_unlock_all()",
                            {session_.c_str()});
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
