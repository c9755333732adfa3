/*
 * Opens a libpq connection, runs statements on it and turns each result into a Reponse that says
 * whether the statement was done, refused, blocked by a lock or lost with the connection. ouvrir
 * comes before any statement; the executer variants and enchainer then all pass their results to
 * analyser, which takes ownership of them. The transaction methods ask libpq for its current state
 * rather than keep a copy of it.
 */
#include "app/stockage/connexion_postgresql.hpp"

#include <libpq-fe.h>

#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "app/plateforme/format.hpp"

namespace {

// The server answers with this code when a wait outlasts the lock_timeout set in optionsDemarrage;
// analyser turns it into occupee.
constexpr const char* SQLSTATE_VERROU_INDISPONIBLE = "55P03";

// The options that bound how long a server that stops answering can hold a till: no longer than
// a busy lock would. Each is left to the user's conninfo when it names it.
constexpr std::pair<const char*, const char*> DELAIS[] = {
    {"connect_timeout", "10"},    {"keepalives", "1"},       {"keepalives_idle", "5"},
    {"keepalives_interval", "2"}, {"keepalives_count", "2"}, {"tcp_user_timeout", "10000"}};

}  // namespace

std::string premiereLigneDuMessage(const char* message) {
    if (message == nullptr) return {};
    std::string_view texte(message);
    texte = texte.substr(0, texte.find('\n'));
    while (!texte.empty() && (texte.back() == ' ' || texte.back() == '\t' || texte.back() == '\r'))
        texte.remove_suffix(1);
    return std::string(texte);
}

void LibererResultat::operator()(pg_result* resultat) const {
    PQclear(resultat);
}

// A failed answer counts as 0 lines, so loops over the lines and vrai() need no separate check of
// ok().
int Reponse::lignes() const {
    return ok() ? PQntuples(resultat.get()) : 0;
}

// The caller keeps ligne and colonne within the result. The text belongs to the result and lives
// as long as it does; an SQL NULL reads as an empty string.
const char* Reponse::valeur(int ligne, int colonne) const {
    return PQgetvalue(resultat.get(), ligne, colonne);
}

// Results are asked for as text, where a boolean is "t" or "f". No line, a failure and an SQL NULL
// all give false.
bool Reponse::vrai() const {
    return lignes() > 0 && valeur(0, 0)[0] == 't';
}

std::string Reponse::commande() const {
    return resultat ? PQcmdStatus(resultat.get()) : "";
}

ConnexionPostgresql::ConnexionPostgresql(std::string conninfo, std::chrono::milliseconds attente)
    : conninfo_(std::move(conninfo)), attente_(attente) {}

// Any earlier connection is closed first, so this also serves to reconnect. The conninfo is parsed
// here just to learn which options the user named; libpq parses it again when it connects.
Acces ConnexionPostgresql::ouvrir() {
    fermer();
    char* erreur = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo_.c_str(), &erreur);
    // A bare word is a database's name, which libpq takes as one and its parser does not.
    const bool nomSeul =
        conninfo_.find('=') == std::string::npos && conninfo_.find("://") == std::string::npos;
    if (options == nullptr && !nomSeul) {
        Acces refus = refusBase(erreur ? premiereLigneDuMessage(erreur) : "conninfo illisible");
        PQfreemem(erreur);
        return refus;
    }
    PQfreemem(erreur);
    // An option given with an empty value counts as not given, so the default from DELAIS applies
    // to it.
    const auto valeur = [&](std::string_view mot) -> const char* {
        if (options == nullptr) return nullptr;
        for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
            if (mot == o->keyword) return o->val != nullptr && o->val[0] != '\0' ? o->val : nullptr;
        }
        return nullptr;
    };
    const auto donne = [&](std::string_view mot) { return valeur(mot) != nullptr; };
    std::vector<const char*> mots = {"dbname"};
    std::vector<const char*> valeurs = {conninfo_.c_str()};
    // PQconninfoParse reports what the string holds, not the environment, so this variable has to
    // be looked up separately. Without that, the default of DELAIS would override it.
    const char* delai = std::getenv("PGCONNECT_TIMEOUT");
    const bool delaiDonne = donne("connect_timeout") || (delai != nullptr && delai[0] != '\0');
    for (const auto& [mot, valeur] : DELAIS) {
        // These entries come after dbname, whose conninfo libpq expands in place, and the last
        // value of a repeated keyword wins. Adding one that the user named would therefore replace
        // the user's choice.
        if (std::string_view(mot) == "connect_timeout" ? delaiDonne : donne(mot)) continue;
        mots.push_back(mot);
        valeurs.push_back(valeur);
    }
    // valeur("options") points into the parsed options, so the string is built before they are
    // freed. It also has to outlive PQconnectdbParams, since valeurs holds just its pointer. Being
    // placed after dbname, it replaces the user's options, which is why it contains them.
    const std::string demarrage = optionsDemarrage(valeur("options"));
    PQconninfoFree(options);
    mots.push_back("options");
    valeurs.push_back(demarrage.c_str());
    mots.push_back("fallback_application_name");
    valeurs.push_back(NOM_PROGRAMME);
    mots.push_back(nullptr);
    valeurs.push_back(nullptr);

    // The final 1 asks libpq to expand dbname as a conninfo string; with 0, the whole string would
    // be taken for a database's name.
    connexion_ = PQconnectdbParams(mots.data(), valeurs.data(), 1);
    if (connexion_ == nullptr) return refusBase("mémoire insuffisante pour joindre la base");
    if (PQstatus(connexion_) != CONNECTION_OK) {
        // The message belongs to the connection, so it is copied before fermer() frees it.
        Acces refus = refusBase(derniereErreur());
        fermer();
        return refus;
    }
    // The server's notices are no message of the program's: the dialogues say what happened.
    PQsetNoticeProcessor(
        connexion_, [](void*, const char*) {}, nullptr);
    return {};
}

std::string ConnexionPostgresql::optionsDemarrage(const char* donnees) const {
    // libpq reads PGOPTIONS only when the conninfo names no options, as this one now always does.
    if (donnees == nullptr) donnees = std::getenv("PGOPTIONS");
    std::string options = donnees != nullptr ? std::string(donnees) + " " : std::string();
    // The bound comes last because the server applies the options in order: it wins over a
    // lock_timeout given earlier. With "-c geqo=off" and a wait of 5000 ms, the result is "-c
    // geqo=off -c lock_timeout=5000".
    return options + formater("-c lock_timeout=%lld", static_cast<long long>(attente_.count()));
}

bool ConnexionPostgresql::ouverte() const {
    return connexion_ != nullptr && PQstatus(connexion_) == CONNECTION_OK;
}

void ConnexionPostgresql::fermer() {
    // A connection that failed to open still has to be released with PQfinish. The null that
    // follows lets fermer() be called again without freeing twice.
    if (connexion_ != nullptr) PQfinish(connexion_);
    connexion_ = nullptr;
}

// The one place where a server's answer becomes what it means to the program.
Reponse ConnexionPostgresql::analyser(pg_result* brut) {
    Reponse reponse;
    reponse.resultat.reset(brut);
    // libpq returns no result when it runs out of memory or cannot send the statement; this counts
    // as a fatal error, and the message then comes from the connection.
    const ExecStatusType statut = brut ? PQresultStatus(brut) : PGRES_FATAL_ERROR;
    if (statut == PGRES_COMMAND_OK || statut == PGRES_TUPLES_OK) {
        reponse.issue = Reponse::Issue::faite;
        return reponse;
    }
    if (brut != nullptr) {
        const char* etat = PQresultErrorField(brut, PG_DIAG_SQLSTATE);
        if (etat != nullptr) reponse.etat = etat;
        reponse.message = premiereLigneDuMessage(PQresultErrorField(brut, PG_DIAG_MESSAGE_PRIMARY));
    }
    if (reponse.message.empty()) reponse.message = derniereErreur();
    // A FATAL error is the server's last word on the connection, which libpq may not know yet.
    const char* gravite =
        brut != nullptr ? PQresultErrorField(brut, PG_DIAG_SEVERITY_NONLOCALIZED) : nullptr;
    // The loss of the connection is tested before the lock's code, since nothing can be tried
    // again on a dead connection. The severity is read in its untranslated form because the usual
    // field follows the server's language.
    if (PQstatus(connexion_) != CONNECTION_OK ||
        (gravite != nullptr && std::string_view(gravite) == "FATAL")) {
        reponse.issue = Reponse::Issue::perdue;
    } else if (reponse.etat == SQLSTATE_VERROU_INDISPONIBLE) {
        reponse.issue = Reponse::Issue::occupee;
    } else {
        reponse.issue = Reponse::Issue::refusee;
    }
    return reponse;
}

Reponse ConnexionPostgresql::executer(const char* sql, std::initializer_list<const char*> valeurs) {
    return executer(sql, std::span<const char* const>(valeurs.begin(), valeurs.size()));
}

// The parameters' types are left for the server to infer, and the values are null-terminated text;
// a null pointer sends an SQL NULL.
Reponse ConnexionPostgresql::executer(const char* sql, std::span<const char* const> valeurs) {
    return analyser(PQexecParams(connexion_, sql, static_cast<int>(valeurs.size()), nullptr,
                                 valeurs.data(), nullptr, nullptr, 0));
}

// The three spans run in parallel and must have the same size. A 1 in binaires marks a value sent
// as raw bytes, which may contain zeros and so needs its length; libpq ignores the length of a
// text value.
Reponse ConnexionPostgresql::executerOctets(const char* sql, std::span<const char* const> valeurs,
                                            std::span<const int> longueurs,
                                            std::span<const int> binaires) {
    return analyser(PQexecParams(connexion_, sql, static_cast<int>(valeurs.size()), nullptr,
                                 valeurs.data(), longueurs.data(), binaires.data(), 0));
}

// Takes no parameters, so values never belong in the text of sql.
Reponse ConnexionPostgresql::executerFixe(const char* sql) {
    return analyser(PQexec(connexion_, sql));
}

// Sends all the statements before reading any answer, which costs one round trip instead of one
// each. The answers come back in the order of the requests and in the same number, whatever fails
// on the way.
std::vector<Reponse> ConnexionPostgresql::enchainer(std::span<const Requete> requetes) {
    std::vector<Reponse> reponses;
    reponses.reserve(requetes.size());
    // A batch this small fits the socket's buffers both ways: blocking writes cannot wait on a
    // server that waits for its answers to be read.
    bool envoyes = PQenterPipelineMode(connexion_) == 1;
    std::size_t nbEnvoyes = 0;
    for (const Requete& requete : requetes) {
        if (!envoyes) break;
        std::vector<const char*> valeurs;
        std::vector<int> longueurs;
        for (const std::optional<std::string>& v : requete.valeurs) {
            // These pointers lead into the request's own strings, which stay in place until
            // PQsendQueryParams has copied them.
            valeurs.push_back(v ? v->c_str() : nullptr);
            longueurs.push_back(v ? static_cast<int>(v->size()) : 0);
        }
        std::vector<int> formats = requete.binaires;
        // Values without a stated format are sent as text: {1} for three values becomes {1, 0, 0}.
        formats.resize(valeurs.size(), 0);
        envoyes =
            PQsendQueryParams(connexion_, requete.sql.c_str(), static_cast<int>(valeurs.size()),
                              nullptr, valeurs.data(), longueurs.data(), formats.data(), 0) == 1;
        if (envoyes) ++nbEnvoyes;
    }
    // The sync ends the batch and makes the server send its answers. It is also where the server
    // resumes after an error, having skipped the statements in between.
    envoyes = envoyes && PQpipelineSync(connexion_) == 1;
    lotEnvoye_ = envoyes;
    std::string premierEchec;
    for (std::size_t i = 0; i < nbEnvoyes && envoyes; ++i) {
        pg_result* brut = PQgetResult(connexion_);
        if (brut == nullptr) break;
        const bool abandonnee = PQresultStatus(brut) == PGRES_PIPELINE_ABORTED;
        Reponse reponse = analyser(brut);
        // A skipped statement has no error of its own, so it takes the message of the one that
        // caused it. If the second of three fails, the third is refusee with the second's message.
        if (abandonnee) reponse.message = premierEchec;
        if (!reponse.ok() && premierEchec.empty()) premierEchec = reponse.message;
        reponses.push_back(std::move(reponse));
        // Each statement's answers end with a null.
        while (pg_result* reste = PQgetResult(connexion_))
            PQclear(reste);
    }
    // The sync's answer is due once each statement's closing null has been read. It has to be
    // taken as well, because libpq refuses to leave pipeline mode while results are pending.
    if (envoyes && reponses.size() == nbEnvoyes) {
        // The sync's own answer, once every statement's has come.
        for (pg_result* brut = PQgetResult(connexion_); brut != nullptr;
             brut = PQgetResult(connexion_)) {
            const bool synchro = PQresultStatus(brut) == PGRES_PIPELINE_SYNC;
            PQclear(brut);
            if (synchro) break;
        }
    }
    PQexitPipelineMode(connexion_);
    // Whatever did not answer was lost with the connection, or never sent.
    while (reponses.size() < requetes.size()) {
        // With no result, analyser judges by the connection alone: perdue if it is down, otherwise
        // refusee. In the second case an earlier failure of the batch explains more than the
        // connection's last message.
        Reponse perdue = analyser(nullptr);
        if (!premierEchec.empty() && ouverte()) perdue.message = premierEchec;
        reponses.push_back(std::move(perdue));
    }
    return reponses;
}

bool ConnexionPostgresql::enTransaction() const {
    // A lost connection has an unknown state, which is not idle, so it counts as being in a
    // transaction.
    return connexion_ != nullptr && PQtransactionStatus(connexion_) != PQTRANS_IDLE;
}

bool ConnexionPostgresql::transactionSaine() const {
    return connexion_ != nullptr && PQtransactionStatus(connexion_) == PQTRANS_INTRANS;
}

void ConnexionPostgresql::terminerTransaction() {
    if (connexion_ == nullptr) return;
    // A transaction in which a statement failed can no longer be committed, so it is rolled back.
    // With none open, or with the connection lost, nothing is sent.
    switch (PQtransactionStatus(connexion_)) {
        case PQTRANS_INTRANS:
            executerFixe("COMMIT");
            break;
        case PQTRANS_INERROR:
            executerFixe("ROLLBACK");
            break;
        default:
            break;
    }
}

std::string ConnexionPostgresql::derniereErreur() const {
    return premiereLigneDuMessage(PQerrorMessage(connexion_));
}
