/*
 * Keeps the shop's data in a PostgreSQL database through libpq. The methods share one connection,
 * and connecter reuses it, or opens it, checks or creates the tables, and takes back the locks a
 * lost connection held. ouvrir begins a read-only snapshot that the loads read from and
 * finirChargement ends; reservations and saves then work on the rows as they stand. Session-wide
 * advisory locks keep the manager's place and the reserved client across transactions. A save lost
 * with its connection is tried once more, and a number stored by its own transaction tells whether
 * the first try was committed.
 */
#include "app/stockage/entrepot_postgresql.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/plateforme/format.hpp"
#include "app/plateforme/octets.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/stockage/fusion.hpp"

namespace {

// The layout of the tables below. A later version that changes it reads this number to know
// what it migrates from.
constexpr int32_t VERSION_SCHEMA = 1;
// Written in schema_boutique when the tables are made and compared by verifierSchema at the first
// connection, besides naming the connection to the server. Changing it would make every existing
// shop database be refused as another program's.
constexpr const char* NOM_PROGRAMME = "boutique";

// First keys of the program's advisory locks; the second is 0, or the client's number. The
// server keeps them apart for each database, so that two shops on one server never meet.
constexpr int32_t CLE_RESPONSABLE = 0x626f7501;
constexpr int32_t CLE_CLIENT = 0x626f7502;
// Held while the tables are created. It has to be an advisory lock, since at that moment there is
// no table of the program's to lock.
constexpr int32_t CLE_SCHEMA = 0x626f7503;

// Rows keep the order of the files through `ordre`; a number repeated, as a hand-edited file
// may hold, is kept. Amounts are the exact "%.2f" text the program wrote. `enregistrements`
// holds each open session's last save number, written by that save's own transaction: a save
// tried again after its answer was lost finds there whether its commit happened.
constexpr const char* SCHEMA = R"(
CREATE TABLE schema_boutique (
    programme text NOT NULL,
    version integer NOT NULL
);
CREATE TABLE articles (
    ordre bigint PRIMARY KEY,
    ref integer NOT NULL,
    poids numeric NOT NULL,
    volume numeric NOT NULL,
    prix numeric NOT NULL
);
CREATE TABLE clients (
    ordre bigint PRIMARY KEY,
    num_client integer NOT NULL,
    cagnotte numeric NOT NULL,
    etat integer NOT NULL
);
CREATE TABLE reductions (
    ordre bigint PRIMARY KEY,
    ref integer NOT NULL,
    pourcentage integer NOT NULL
);
CREATE TABLE mot_de_passe (
    seul boolean PRIMARY KEY DEFAULT true CHECK (seul),
    mot bytea NOT NULL,
    decalage integer NOT NULL
);
REVOKE ALL ON mot_de_passe FROM PUBLIC;
CREATE TABLE enregistrements (
    session text PRIMARY KEY,
    numero bigint NOT NULL,
    moment timestamptz NOT NULL DEFAULT now()
);
)";

// The three failures that are answered by something other than a plain error. A missing
// schema_boutique sends verifierSchema on to create the tables.
constexpr const char* SQLSTATE_TABLE_ABSENTE = "42P01";
// A schema_boutique exists but lacks the columns asked for, so it belongs to some other program
// and must not be touched.
constexpr const char* SQLSTATE_COLONNE_ABSENTE = "42703";
// What the server answers when lock_timeout runs out. Saves turn it into "occupied" rather than
// "failed", since trying again later may succeed.
constexpr const char* SQLSTATE_VERROU_INDISPONIBLE = "55P03";

// Lets a unique_ptr own a PGresult, so that each early return of the methods below frees the
// answer.
struct LibererResultat {
    void operator()(PGresult* resultat) const { PQclear(resultat); }
};

// The words of a message up to its first line end, without the blanks that end them.
std::string premiereLigne(const char* message) {
    if (message == nullptr) return {};
    std::string_view texte(message);
    texte = texte.substr(0, texte.find('\n'));
    while (!texte.empty() && (texte.back() == ' ' || texte.back() == '\t' || texte.back() == '\r'))
        texte.remove_suffix(1);
    return std::string(texte);
}

// What the server answered to one statement.
struct Reponse {
    std::unique_ptr<PGresult, LibererResultat> resultat;
    bool ok = false;
    bool perdue = false;  // the connection is gone: the statement may or may not have run
    std::string etat;     // the SQLSTATE of a failure
    std::string message;

    // A failed statement counts as having no rows, so loops over its answer do not run and vrai()
    // is false without a separate test of ok.
    [[nodiscard]] int lignes() const { return ok ? PQntuples(resultat.get()) : 0; }
    [[nodiscard]] const char* valeur(int ligne, int colonne) const {
        return PQgetvalue(resultat.get(), ligne, colonne);
    }
    [[nodiscard]] bool nulle(int ligne, int colonne) const {
        return PQgetisnull(resultat.get(), ligne, colonne) != 0;
    }
    // Booleans come back in text as "t" or "f". No row at all reads as false.
    [[nodiscard]] bool vrai() const { return lignes() > 0 && valeur(0, 0)[0] == 't'; }
    [[nodiscard]] bool verrouIndisponible() const { return etat == SQLSTATE_VERROU_INDISPONIBLE; }
};

// Takes ownership of `brut` and sorts out the answer. libpq may return no result at all, when
// memory or the connection fails, and this counts as a fatal error whose words come from the
// connection instead. `perdue` is worked out only for failures, and must be read right after the
// statement, before anything else changes the connection's status.
Reponse analyser(PGconn* connexion, PGresult* brut) {
    Reponse reponse;
    reponse.resultat.reset(brut);
    const ExecStatusType statut = brut ? PQresultStatus(brut) : PGRES_FATAL_ERROR;
    reponse.ok = statut == PGRES_COMMAND_OK || statut == PGRES_TUPLES_OK;
    if (reponse.ok) return reponse;
    if (brut != nullptr) {
        const char* etat = PQresultErrorField(brut, PG_DIAG_SQLSTATE);
        if (etat != nullptr) reponse.etat = etat;
        reponse.message = premiereLigne(PQresultErrorField(brut, PG_DIAG_MESSAGE_PRIMARY));
    }
    if (reponse.message.empty()) reponse.message = premiereLigne(PQerrorMessage(connexion));
    reponse.perdue = PQstatus(connexion) != CONNECTION_OK;
    return reponse;
}

// Values go as parameters, in text; a null pointer is SQL's NULL.
Reponse executer(PGconn* connexion, const char* sql,
                 std::initializer_list<const char*> valeurs = {}) {
    // The vector holds only pointers: the strings behind them must live until PQexecParams
    // returns. That is why callers name their texteEntier results in local variables before
    // passing c_str().
    const std::vector<const char*> parametres(valeurs);
    return analyser(connexion, PQexecParams(connexion, sql, static_cast<int>(parametres.size()),
                                            nullptr, parametres.data(), nullptr, nullptr, 0));
}

// For the program's own fixed statements only, which take no value.
Reponse executerFixe(PGconn* connexion, const char* sql) {
    // PQexec takes several statements in one string, which SCHEMA and the "BEGIN; LOCK TABLE"
    // strings need; PQexecParams accepts only one. The result is that of the last statement run,
    // so a failure in the middle is still seen.
    return analyser(connexion, PQexec(connexion, sql));
}

std::string texteEntier(int64_t valeur) {
    return formater("%lld", static_cast<long long>(valeur));
}

// Amounts go to the base with two decimals, so 12.5 is sent as "12.50" and 3.14159 as "3.14".
// Reading back through lireNombre then gives the float of that text, which can differ from the one
// in memory before the save.
std::string texteMontant(float valeur) {
    return formater("%.2f", static_cast<double>(valeur));
}

// A value of the base read as the file engine reads a field: through the program's scanner, so
// that an amount is the very float the same text in a file gives. The whole text must be one
// number.
template <typename Nombre>
std::optional<Nombre> lireNombre(const char* texte) {
    // Blanks around the number are accepted and anything else is not: "12 " gives 12, while "12 3"
    // gives nothing because a character is left after the number. A text that is empty, as libpq
    // gives for a NULL, stops at the first test.
    SourceMemoire source(texte);
    Lecteur lecteur(source);
    if (!lecteur.sauterBlancs()) return std::nullopt;
    std::optional<Nombre> valeur;
    if constexpr (std::is_same_v<Nombre, float>) {
        valeur = lecteur.reelSimple();
    } else {
        valeur = lecteur.entier();
    }
    if (lecteur.sauterBlancs()) return std::nullopt;
    return valeur;
}

// A column of rows 0 to nb - 1 as an array parameter, for one statement to insert them all.
template <typename T, typename Texte>
std::string tableau(const Colonne<T>& colonne, int32_t nb, Texte texte) {
    // Builds PostgreSQL's array text: the values 3 and 7 become "{3,7}", and nb at 0 gives "{}",
    // which unnest turns into no row. Elements are not quoted, so `texte` must yield plain
    // numbers. The caller keeps nb within the column's size.
    std::string resultat = "{";
    for (int32_t i = 0; i < nb; ++i) {
        if (i > 0) resultat += ',';
        resultat += texte(colonne[rang(i)]);
    }
    resultat += '}';
    return resultat;
}
std::string tableauEntiers(const Colonne<int32_t>& colonne, int32_t nb) {
    return tableau(colonne, nb, [](int32_t v) { return texteEntier(v); });
}
std::string tableauMontants(const Colonne<float>& colonne, int32_t nb) {
    return tableau(colonne, nb, [](float v) { return texteMontant(v); });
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

// Spelled out rather than left to isspace, whose answer depends on the locale and which must not
// be given a negative char. The bytes tested come from a stored password and may have any value.
bool estBlanc(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

Acces refusBase(std::string message) {
    return {Acces::Refus::base, 0, std::move(message)};
}

const std::string AUCUNE_SESSION = "aucune session n'est ouverte sur la base";

// Why a save failed when its connection was lost and no new one could be made.
std::string perteSansRetour(const std::string& perte, const std::string& echec) {
    return "la connexion à la base a été perdue (" + perte +
           ") et n'a pas pu être rétablie : " + echec;
}

}  // namespace

// The client rows as a save finds them: the first ones the file engine would read into its
// table, and where the rows it would not read begin.
struct EntrepotPostgresql::ClientsCourants {
    TableClients table{};
    // Parallel to the table: ordres[i] is the `ordre` of the row read into index i. It is kept as
    // the server's text and handed back as a parameter, so it never goes through a conversion. It
    // matches only until operations are replayed on the table.
    Colonne<std::string> ordres;
    std::optional<std::string> suite;  // the `ordre` of the first row left out
};

// Opens nothing. The connection is made by the first method that needs it, so a wrong conninfo is
// only reported then.
EntrepotPostgresql::EntrepotPostgresql(std::string conninfo, std::chrono::milliseconds attente)
    : conninfo_(std::move(conninfo)), attente_(attente) {}

// Closing again after an explicit fermer does nothing more, since the connection is null by then.
EntrepotPostgresql::~EntrepotPostgresql() {
    fermer();
}

// ---- the connection ----

Acces EntrepotPostgresql::connecter() {
    // Nearly every method comes through here, so a live connection has to cost nothing. The tables
    // are still checked if no earlier call managed to, for instance after a refusal that left the
    // connection open.
    if (connexion_ != nullptr && PQstatus(connexion_) == CONNECTION_OK) {
        return schemaVerifie_ ? Acces{} : verifierSchema();
    }
    deconnecter();

    char* erreur = nullptr;
    // Parsed only to learn which settings the user gave; the connection itself gets the untouched
    // string. Options absent from the string have no value in the parsed list.
    PQconninfoOption* options = PQconninfoParse(conninfo_.c_str(), &erreur);
    // A bare word is a database's name, which libpq takes as one and its parser does not.
    const bool nomSeul =
        conninfo_.find('=') == std::string::npos && conninfo_.find("://") == std::string::npos;
    if (options == nullptr && !nomSeul) {
        Acces refus = refusBase(erreur ? premiereLigne(erreur) : "conninfo illisible");
        PQfreemem(erreur);
        return refus;
    }
    PQfreemem(erreur);
    const auto donne = [&](std::string_view mot) {
        if (options == nullptr) return false;
        // An option given with an empty value counts as not given, so that the default below
        // applies to it.
        for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
            if (mot == o->keyword) return o->val != nullptr && o->val[0] != '\0';
        }
        return false;
    };
    // A server that stops answering must not hold a till longer than a busy lock would.
    std::vector<const char*> mots = {"dbname"};
    // The whole conninfo is passed as dbname, and the last argument of PQconnectdbParams asks
    // libpq to expand it. Entries placed after it win over those inside it, which is why a default
    // is added only for a setting the user did not choose.
    std::vector<const char*> valeurs = {conninfo_.c_str()};
    const char* delai = std::getenv("PGCONNECT_TIMEOUT");
    const bool delaiDonne = donne("connect_timeout") || (delai != nullptr && delai[0] != '\0');
    for (const auto& [mot, valeur] :
         {std::pair{"connect_timeout", "10"}, std::pair{"keepalives", "1"},
          std::pair{"keepalives_idle", "5"}, std::pair{"keepalives_interval", "2"},
          std::pair{"keepalives_count", "2"}, std::pair{"tcp_user_timeout", "10000"}}) {
        // connect_timeout is looked for in the environment too: passing 10 here would override a
        // PGCONNECT_TIMEOUT the user has set. The other settings can only come from the conninfo.
        if (std::string_view(mot) == "connect_timeout" ? delaiDonne : donne(mot)) continue;
        mots.push_back(mot);
        valeurs.push_back(valeur);
    }
    // The list is needed by `donne` until here and must not be freed earlier. The pointers kept in
    // `valeurs` are to literals and to conninfo_, not to this list.
    PQconninfoFree(options);
    mots.push_back("fallback_application_name");
    valeurs.push_back(NOM_PROGRAMME);
    // libpq finds the end of both arrays by a null keyword, so these two go in last.
    mots.push_back(nullptr);
    valeurs.push_back(nullptr);

    connexion_ = PQconnectdbParams(mots.data(), valeurs.data(), 1);
    if (connexion_ == nullptr) return refusBase("mémoire insuffisante pour joindre la base");
    // A failed connection still gives an object that has to be released. Its message is copied
    // first, because deconnecter frees the text PQerrorMessage points to.
    if (PQstatus(connexion_) != CONNECTION_OK) {
        Acces refus = refusBase(premiereLigne(PQerrorMessage(connexion_)));
        deconnecter();
        return refus;
    }
    // The server's notices are no message of the program's: the dialogues say what happened.
    PQsetNoticeProcessor(
        connexion_, [](void*, const char*) {}, nullptr);
    // lock_timeout takes a bare number as milliseconds, the unit of attente_. set_config is used
    // because SET accepts no parameter, and its `false` makes the setting last for the whole
    // connection rather than one transaction. Every waiting lock in this class relies on it; at 0,
    // PostgreSQL would wait without limit.
    const std::string attente = texteEntier(attente_.count());
    const Reponse reglage = executer(
        connexion_, "SELECT pg_catalog.set_config('lock_timeout', $1, false)", {attente.c_str()});
    if (!reglage.ok) {
        deconnecter();
        return refusBase(reglage.message);
    }
    // Done once for the object, not once per connection: after a reconnection the tables are taken
    // as already known.
    if (!schemaVerifie_) {
        const Acces schema = verifierSchema();
        if (!schema.accorde()) return schema;
    }
    // Must come after lock_timeout is set, since these locks wait. On a first connection the
    // session holds nothing and this does no work.
    if (const std::optional<std::string> echec = reprendreVerrous()) return refusBase(*echec);
    return {};
}

// Decides between three cases: no schema_boutique, which leads to its creation; a table of that
// name with other columns, no row or another program's name, which is refused; and the program's
// own, whose version must be the one this code reads. Other failures, such as a refused
// permission, are passed on in the server's words.
Acces EntrepotPostgresql::verifierSchema() {
    const Reponse r = executer(connexion_, "SELECT programme, version FROM schema_boutique");
    if (!r.ok) {
        if (r.etat == SQLSTATE_TABLE_ABSENTE) return creerSchema();
        if (r.etat != SQLSTATE_COLONNE_ABSENTE) return refusBase(r.message);
    }
    if (!r.ok || r.lignes() == 0 || std::strcmp(r.valeur(0, 0), NOM_PROGRAMME) != 0) {
        return refusBase(
            "elle contient déjà des tables d'un autre programme ; la boutique n'utilise qu'une "
            "base vide ou la sienne");
    }
    const std::optional<int32_t> version = lireNombre<int32_t>(r.valeur(0, 1));
    if (version != VERSION_SCHEMA) {
        return refusBase(formater(
            "ses tables sont au format %s, que cette version de la boutique ne lit pas (elle lit "
            "le format %d)",
            r.valeur(0, 1), VERSION_SCHEMA));
    }
    schemaVerifie_ = true;
    return {};
}

// Makes the tables in one transaction, so that a failure or a lost connection leaves the base
// without a half-made set. The existence tests come after the advisory lock: made before it, two
// programs could both find the base empty and the second would fail on CREATE TABLE.
Acces EntrepotPostgresql::creerSchema() {
    const auto echec = [&](const Reponse& r) {
        executerFixe(connexion_, "ROLLBACK");
        return refusBase(r.message);
    };
    Reponse r = executerFixe(connexion_, "BEGIN");
    if (!r.ok) return refusBase(r.message);
    // Two programs starting on the same empty base: the second waits, then finds the tables.
    const std::string cle = texteEntier(CLE_SCHEMA);
    r = executer(connexion_, "SELECT pg_advisory_xact_lock($1::integer, 0)", {cle.c_str()});
    if (!r.ok) return echec(r);
    // The first column looks for the program's table through the search path, the second for any
    // table, view or sequence in the schema where new tables would go. Finding only the second
    // means the base is used by someone else, and nothing is created in it.
    r = executer(connexion_,
                 "SELECT pg_catalog.to_regclass('schema_boutique') IS NOT NULL, EXISTS ("
                 "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
                 "n.oid = c.relnamespace WHERE n.nspname = pg_catalog.current_schema() AND "
                 "c.relkind IN ('r', 'p', 'v', 'm', 'f', 'S'))");
    if (!r.ok) return echec(r);
    const bool faites = r.valeur(0, 0)[0] == 't';
    const bool autres = r.valeur(0, 1)[0] == 't';
    if (faites || autres) {
        executerFixe(connexion_, "ROLLBACK");
        if (!faites) {
            return refusBase(
                "elle contient déjà des tables d'un autre programme ; la boutique n'utilise "
                "qu'une base vide ou la sienne");
        }
        // Another program made the tables while this one waited for the lock. They are checked
        // like any others, as that program may be of another version. The rollback above has
        // already released the advisory lock.
        return verifierSchema();
    }
    r = executerFixe(connexion_, SCHEMA);
    if (!r.ok) return echec(r);
    const std::string version = texteEntier(VERSION_SCHEMA);
    r = executer(connexion_, "INSERT INTO schema_boutique (programme, version) VALUES ($1, $2)",
                 {NOM_PROGRAMME, version.c_str()});
    if (!r.ok) return echec(r);
    r = executerFixe(connexion_, "COMMIT");
    if (!r.ok) return refusBase(r.message);
    schemaVerifie_ = true;
    return {};
}

// Advisory locks held for the session die with their connection, so a new one must ask for them
// again. responsable_ and clientReserve_ say what to ask for, which is why deconnecter leaves them
// alone. Each is cleared when its lock cannot be had, so the object does not go on believing it
// holds it. Returns the reason of a failure, or nothing when all was taken back.
std::optional<std::string> EntrepotPostgresql::reprendreVerrous() {
    // The old connection's locks may still be held for a moment, until its server process ends;
    // another session that took them meanwhile keeps them, and the wait ends at lock_timeout.
    if (responsable_) {
        const std::string cle = texteEntier(CLE_RESPONSABLE);
        const Reponse r =
            executer(connexion_, "SELECT pg_advisory_lock($1::integer, 0)", {cle.c_str()});
        if (!r.ok) {
            responsable_ = false;
            if (!r.verrouIndisponible()) return r.message;
            return std::string(
                "la place du responsable est restée prise après la coupure, par une autre "
                "session ou par l'ancienne connexion");
        }
    }
    if (clientReserve_) {
        const std::string cle = texteEntier(CLE_CLIENT);
        const std::string numero = texteEntier(*clientReserve_);
        const Reponse r = executer(connexion_, "SELECT pg_advisory_lock($1::integer, $2::integer)",
                                   {cle.c_str(), numero.c_str()});
        if (!r.ok) {
            const int32_t client = *clientReserve_;
            clientReserve_.reset();
            if (!r.verrouIndisponible()) return r.message;
            return formater(
                "le client %d est resté pris après la coupure, par une autre session ou par "
                "l'ancienne connexion",
                client);
        }
    }
    return std::nullopt;
}

// Drops the connection even if it still looks alive, then lets connecter build a new one with its
// timeout and its locks. Transactions are not resumed: the caller has to start its own again from
// the beginning.
std::optional<std::string> EntrepotPostgresql::reconnecter() {
    deconnecter();
    const Acces acces = connecter();
    if (!acces.accorde()) return acces.message;
    return std::nullopt;
}

// Touches only the connection. The session's flags stay as they are, since reconnecter relies on
// them; closing for good goes through rendreVerrous first.
void EntrepotPostgresql::deconnecter() {
    if (connexion_ != nullptr) PQfinish(connexion_);
    connexion_ = nullptr;
}

// Ends whatever transaction is open, so that the next statement sees current rows instead of the
// loads' snapshot. A transaction in which a statement failed accepts nothing but its end, hence
// the ROLLBACK. Outside a transaction, or on a dead connection, nothing is sent, so it can be
// called at any time.
void EntrepotPostgresql::terminerLecture() {
    if (connexion_ == nullptr) return;
    switch (PQtransactionStatus(connexion_)) {
        case PQTRANS_INTRANS:
            executerFixe(connexion_, "COMMIT");
            break;
        case PQTRANS_INERROR:
            executerFixe(connexion_, "ROLLBACK");
            break;
        default:
            break;
    }
}

// ---- the session and its loads ----

Acces EntrepotPostgresql::ouvrir(SorteSession sorte) {
    // A session that was not closed gives its place and its client back to the next one.
    if (ouverte_) rendreVerrous();
    // At most two rounds: the second is reached only when the first found its connection dead.
    // Every other outcome returns.
    for (int essai = 0;; ++essai) {
        // A connection left from reading the password may have died since: one more try.
        const auto perdue = [&](const Reponse& r) {
            if (!r.perdue || essai > 0) return false;
            // Cleared so that connecter does not wait to take the place back; the next round asks
            // for it afresh with the call that does not wait.
            responsable_ = false;
            deconnecter();
            return true;
        };
        const Acces acces = connecter();
        if (!acces.accorde()) return acces;
        // BEGIN inside an open transaction only draws a warning and keeps the old snapshot, so an
        // earlier one has to be ended before the new load begins.
        terminerLecture();
        if (sorte == SorteSession::responsable && !responsable_) {
            const std::string cle = texteEntier(CLE_RESPONSABLE);
            // The "try" form answers at once. A manager finding the place taken is told so
            // straight away, whereas reprendreVerrous waits because the holder may be its own
            // dying connection. The lock is taken outside the transaction and outlives it.
            const Reponse r =
                executer(connexion_, "SELECT pg_try_advisory_lock($1::integer, 0)", {cle.c_str()});
            if (perdue(r)) continue;
            if (!r.ok) return refusBase(r.message);
            if (!r.vrai()) return {Acces::Refus::responsableOccupe, 0, {}};
            responsable_ = true;
        }
        // The tables locked before the snapshot is taken, so that no load waits unbounded
        // behind a change to their layout; saves take weaker locks and never hold a load up.
        const Reponse r = executerFixe(connexion_,
                                       "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY; "
                                       "LOCK TABLE articles, clients, reductions IN ACCESS SHARE "
                                       "MODE");
        if (perdue(r)) continue;
        if (!r.ok) {
            // The failed LOCK has left the transaction aborted, and the server would refuse the
            // unlock below until it is rolled back. The place is then given up, or a session that
            // never opened would keep other managers out.
            terminerLecture();
            if (responsable_) {
                const std::string cle = texteEntier(CLE_RESPONSABLE);
                executer(connexion_, "SELECT pg_advisory_unlock($1::integer, 0)", {cle.c_str()});
                responsable_ = false;
            }
            if (r.verrouIndisponible()) return {Acces::Refus::donneesOccupees, 0, r.message};
            return refusBase(r.message);
        }
        // Save numbers start again from 0 at each opening, so the name has to be new too: under
        // the old one, save 1 could meet a higher number already stored and pass for done.
        session_ = nouvelleSession();
        numeroEnregistrement_ = 0;
        // A table that is never loaded keeps 0 here. remplacer then finds its limit at the very
        // first row, so a save deletes none of the rows the session has not seen.
        lignesPrises_.fill(0);
        ouverte_ = true;
        return {};
    }
}

template <typename Lire, typename Ranger>
Chargement EntrepotPostgresql::chargerLignes(const char* requete, Donnee donnee, int32_t capacite,
                                             bool pleinSignale, Lire lire, Ranger ranger) {
    // Loads are accepted only inside the transaction begun by ouvrir, which gives the three tables
    // one common snapshot. After a load fails on the server the transaction is aborted, so the
    // following ones stop here with -1 as well.
    if (!ouverte_ || connexion_ == nullptr || PQtransactionStatus(connexion_) != PQTRANS_INTRANS) {
        return {-1, ENOTCONN, false, false};
    }
    // The caller's capacity is brought within the columns' real size, so the indexes given to
    // `ranger` stay in range even for a negative or too large request.
    const int32_t places = std::clamp(capacite, 0, CAPACITE_TABLE);
    // One row past the capacity tells a full table, as the file engine reads one record more.
    const std::string limite = texteEntier(pleinSignale ? places + 1 : places);
    const Reponse r = executer(connexion_, requete, {limite.c_str()});
    if (!r.ok) return {-1, r.perdue ? ECONNRESET : EIO, false, false};
    Chargement chargement{0, 0, true, false};
    for (int ligne = 0; ligne < r.lignes(); ++ligne) {
        // `lire` parses a row into its caller's variables and `ranger` stores them, so a row is
        // judged before anything is written. With room for 3 and 5 rows in the base, LIMIT is 4:
        // three rows are stored and the fourth sets `plein`. An unreadable row ends the load
        // there, as incomplete, even if good rows follow it.
        if (!lire(r, ligne)) {
            chargement.complet = false;
            break;
        }
        if (chargement.nb >= places) {
            chargement.plein = true;
            break;
        }
        ranger(rang(chargement.nb));
        ++chargement.nb;
    }
    // Remembered for the save: the rows after this count were not shown to the session, and
    // remplacer keeps them.
    lignesPrises_[indice(donnee)] = chargement.nb;
    return chargement;
}

// The four variables are shared by the two lambdas: the first fills them from a row only once all
// its fields are readable, the second copies them into the table. table.nb is not set here; the
// count is in the returned Chargement.
Chargement EntrepotPostgresql::charger(TableArticles& table, int32_t capacite) {
    int32_t ref = 0;
    float poids = 0;
    float volume = 0;
    float prix = 0;
    return chargerLignes(
        "SELECT ref, poids, volume, prix FROM articles ORDER BY ordre LIMIT $1", Donnee::articles,
        capacite, true,
        [&](const Reponse& r, int ligne) {
            const auto lu = lireNombre<int32_t>(r.valeur(ligne, 0));
            const auto p = lireNombre<float>(r.valeur(ligne, 1));
            const auto v = lireNombre<float>(r.valeur(ligne, 2));
            const auto x = lireNombre<float>(r.valeur(ligne, 3));
            if (!lu || !p || !v || !x) return false;
            ref = *lu;
            poids = *p;
            volume = *v;
            prix = *x;
            return true;
        },
        [&](std::size_t i) {
            table.ref[i] = ref;
            table.poids[i] = poids;
            table.volume[i] = volume;
            table.prix[i] = prix;
        });
}

Chargement EntrepotPostgresql::charger(TableClients& table, int32_t capacite) {
    int32_t numero = 0;
    float cagnotte = 0;
    int32_t etat = 0;
    return chargerLignes(
        "SELECT num_client, cagnotte, etat FROM clients ORDER BY ordre LIMIT $1", Donnee::clients,
        capacite, true,
        [&](const Reponse& r, int ligne) {
            const auto n = lireNombre<int32_t>(r.valeur(ligne, 0));
            const auto c = lireNombre<float>(r.valeur(ligne, 1));
            const auto e = lireNombre<int32_t>(r.valeur(ligne, 2));
            if (!n || !c || !e) return false;
            numero = *n;
            cagnotte = *c;
            etat = *e;
            return true;
        },
        [&](std::size_t i) {
            table.numClient[i] = numero;
            table.cagnotte[i] = cagnotte;
            table.etat[i] = etat;
        });
}

Chargement EntrepotPostgresql::charger(TableReductions& table, int32_t capacite) {
    // Reductions past the capacity are left out without a word, as the file engine leaves them.
    return chargerReductions(table, capacite, false);
}

// The capacity test is the caller's choice: charger passes false and a surplus goes unreported,
// exporter passes true because a surplus means the copy would not be whole.
Chargement EntrepotPostgresql::chargerReductions(TableReductions& table, int32_t capacite,
                                                 bool pleinSignale) {
    int32_t ref = 0;
    int32_t pourcentage = 0;
    return chargerLignes(
        "SELECT ref, pourcentage FROM reductions ORDER BY ordre LIMIT $1", Donnee::reductions,
        capacite, pleinSignale,
        [&](const Reponse& r, int ligne) {
            const auto lu = lireNombre<int32_t>(r.valeur(ligne, 0));
            const auto p = lireNombre<int32_t>(r.valeur(ligne, 1));
            if (!lu || !p) return false;
            ref = *lu;
            pourcentage = *p;
            return true;
        },
        [&](std::size_t i) {
            table.ref[i] = ref;
            table.pourcentage[i] = pourcentage;
        });
}

// Commits the read-only transaction, which frees its snapshot and table locks. The connection and
// the advisory locks stay, so the manager's place is kept until the session ends.
void EntrepotPostgresql::finirChargement() {
    terminerLecture();
}

// ---- the client rows as they stand ----

EntrepotPostgresql::Tentative EntrepotPostgresql::lireClientsCourants(ClientsCourants& courants) {
    // One row more than the table holds is asked for, only to learn the `ordre` where the surplus
    // begins. The caller must already hold the table's lock if it means to write from what it
    // reads.
    const std::string limite = texteEntier(CAPACITE_TABLE + 1);
    const Reponse r = executer(
        connexion_, "SELECT ordre, num_client, cagnotte, etat FROM clients ORDER BY ordre LIMIT $1",
        {limite.c_str()});
    if (!r.ok) {
        return {r.perdue                 ? Fin::perdue
                : r.verrouIndisponible() ? Fin::occupee
                                         : Fin::erreur,
                Donnee::clients, r.message};
    }
    TableClients& table = courants.table;
    table.nb = 0;
    courants.suite.reset();
    for (int ligne = 0; ligne < r.lignes(); ++ligne) {
        const auto n = lireNombre<int32_t>(r.valeur(ligne, 1));
        const auto c = lireNombre<float>(r.valeur(ligne, 2));
        const auto e = lireNombre<int32_t>(r.valeur(ligne, 3));
        // An unreadable row and a full table are treated alike: this row and all after it are out
        // of the session's reach. Noting where they begin lets the manager's save rewrite the rows
        // before and leave these in place.
        if (!n || !c || !e || table.nb >= CAPACITE_TABLE) {
            courants.suite = r.valeur(ligne, 0);
            break;
        }
        const std::size_t i = rang(table.nb);
        table.numClient[i] = *n;
        table.cagnotte[i] = *c;
        table.etat[i] = *e;
        courants.ordres[i] = r.valeur(ligne, 0);
        ++table.nb;
    }
    return {};
}

// ---- the reservation of a client ----

Reservation EntrepotPostgresql::reserverClient(int32_t numClient) {
    Reservation reservation;
    if (!ouverte_) {
        reservation.acces = refusBase(AUCUNE_SESSION);
        return reservation;
    }
    // The row as it stands now, not as the loads' snapshot had it.
    terminerLecture();
    const auto impossible = [&](const std::string& message) {
        reservation.issue = Reservation::Issue::impossible;
        reservation.acces = refusBase(message);
        return reservation;
    };
    const Acces acces = connecter();
    if (!acces.accorde()) return impossible(acces.message);
    const std::string cle = texteEntier(CLE_CLIENT);
    const std::string numero = texteEntier(numClient);
    const auto prendre = [&] {
        return executer(connexion_, "SELECT pg_try_advisory_lock($1::integer, $2::integer)",
                        {cle.c_str(), numero.c_str()});
    };
    // The lock is asked for before the row is read. The other way round, another session could
    // change the cagnotte between the reading and the lock, and this one would start from an old
    // amount.
    Reponse r = prendre();
    // The connection may have died while the client typed the number, long after the loads: a
    // new one takes back what the session held, then asks for this client.
    if (r.perdue) {
        if (const std::optional<std::string> echec = reconnecter()) return impossible(*echec);
        r = prendre();
    }
    if (!r.ok) return impossible(r.message);
    if (!r.vrai()) {
        reservation.issue = Reservation::Issue::occupee;
        return reservation;
    }
    const auto liberer = [&] {
        executer(connexion_, "SELECT pg_advisory_unlock($1::integer, $2::integer)",
                 {cle.c_str(), numero.c_str()});
    };
    // Read without a transaction, so the statement sees what is committed now. The client is
    // searched among the rows read rather than by a WHERE clause, so that a client beyond the
    // capacity or past an unreadable row is absent here too. With a repeated number, the first row
    // is used.
    ClientsCourants courants;
    const Tentative lecture = lireClientsCourants(courants);
    if (lecture.fin != Fin::faite) {
        liberer();
        return impossible(lecture.message);
    }
    const TableClients& table = courants.table;
    const auto fin = table.numClient.begin() + table.nb;
    const auto trouve = std::find(table.numClient.begin(), fin, numClient);
    if (trouve == fin) {
        liberer();
        reservation.issue = Reservation::Issue::absente;
        return reservation;
    }
    // One client a session: a former reservation is given back.
    if (clientReserve_ && *clientReserve_ != numClient) {
        const std::string ancien = texteEntier(*clientReserve_);
        executer(connexion_, "SELECT pg_advisory_unlock($1::integer, $2::integer)",
                 {cle.c_str(), ancien.c_str()});
    }
    // Set only after the new client is both locked and found. A busy or unknown number therefore
    // leaves the former reservation as it was. From here on reprendreVerrous also asks for this
    // client after a lost connection.
    clientReserve_ = numClient;
    const auto i = static_cast<std::size_t>(trouve - table.numClient.begin());
    reservation.issue = Reservation::Issue::accordee;
    reservation.cagnotte = table.cagnotte[i];
    reservation.etat = table.etat[i];
    return reservation;
}

// ---- saves ----

EntrepotPostgresql::Tentative EntrepotPostgresql::commencerEnregistrement(int64_t numero) {
    // The number is claimed before any table is locked or read. If the first try is still running
    // on its lost connection, this one waits on that row, within lock_timeout, and learns how it
    // ended before it touches the shop's data.
    Reponse r = executerFixe(connexion_, "BEGIN");
    const auto echec = [](const Reponse& reponse) {
        return Tentative{reponse.perdue                 ? Fin::perdue
                         : reponse.verrouIndisponible() ? Fin::occupee
                                                        : Fin::erreur,
                         Donnee::clients, reponse.message};
    };
    if (!r.ok) return echec(r);
    // A row already at this number: the same save, whose commit happened and whose answer was
    // lost. A try still running on a lost connection holds the row, and this waits for its end.
    const std::string texteNumero = texteEntier(numero);
    r = executer(connexion_,
                 "INSERT INTO enregistrements (session, numero) VALUES ($1, $2) "
                 "ON CONFLICT (session) DO UPDATE SET numero = excluded.numero, moment = now() "
                 "WHERE enregistrements.numero < excluded.numero RETURNING true",
                 {session_.c_str(), texteNumero.c_str()});
    if (!r.ok) return echec(r);
    if (r.lignes() == 0) return {Fin::dejaFaite, Donnee::clients, {}};
    // A row returned means that no commit of this save had happened: an earlier one would have
    // left its number. enregistrerUneFois uses this to tell a certain failure from an uncertain
    // one.
    numeroNeuf_ = true;
    return {};
}

// Asking for a commit in an aborted transaction succeeds but ends it with a rollback, and only the
// command tag shows it. That is why the word "COMMIT" is compared as well as the status. A
// connection lost here gets its own outcome, since the server may have committed before the answer
// vanished.
EntrepotPostgresql::Tentative EntrepotPostgresql::valider() {
    const Reponse r = executerFixe(connexion_, "COMMIT");
    if (r.ok && std::strcmp(PQcmdStatus(r.resultat.get()), "COMMIT") == 0) return {};
    return {r.perdue ? Fin::validationPerdue : Fin::erreur, Donnee::clients,
            r.ok ? "la transaction a été annulée par le serveur" : r.message};
}

// Turns the outcome of the tries into what the caller is told. A save found already done is a
// success like any other. Uncertainty comes before "occupied": if the first COMMIT was lost and
// the second try timed out on a lock, calling it refused would claim that nothing was written.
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

// Replaces the first rows of a table and keeps those from a limit on. Say 3 articles were loaded
// out of rows numbered 0 to 4: the limit is 3, rows 0 to 2 are deleted, and 2 new articles take 3
// - 2 = 1 and then 2, just before the kept rows. Five new ones would take -2 to 2, so `ordre` may
// be negative. With no limit, everything is deleted and numbering starts at 0.
EntrepotPostgresql::Tentative EntrepotPostgresql::remplacer(
    Donnee donnee, const char* limite, const char* suppression, const char* insertion,
    const std::string& limiteTrouvee, std::initializer_list<const std::string*> colonnes) {
    const auto echec = [&](const Reponse& r) {
        return Tentative{r.perdue                 ? Fin::perdue
                         : r.verrouIndisponible() ? Fin::occupee
                                                  : Fin::erreur,
                         donnee, r.message};
    };
    // The rows from `suite` on were not in the session's table: they stay, after the new ones.
    std::optional<std::string> suite;
    // Articles and reductions find their limit by skipping as many rows as were loaded. Clients
    // give no query, because lireClientsCourants has already found where their unread rows begin.
    if (limite != nullptr) {
        const std::string prises = texteEntier(lignesPrises_[indice(donnee)]);
        const Reponse r = executer(connexion_, limite, {prises.c_str()});
        if (!r.ok) return echec(r);
        if (r.lignes() > 0) suite = r.valeur(0, 0);
    } else if (!limiteTrouvee.empty()) {
        suite = limiteTrouvee;
    }
    const char* borne = suite ? suite->c_str() : nullptr;
    Reponse r = executer(connexion_, suppression, {borne});
    if (!r.ok) return echec(r);
    // The limit comes first, as $1 of the insertion too, and the columns follow from $2 in the
    // order of the list. Its length varies with the table, so the parameters are gathered here and
    // not passed through executer.
    std::vector<const char*> valeurs = {borne};
    for (const std::string* colonne : colonnes)
        valeurs.push_back(colonne->c_str());
    r = analyser(connexion_, PQexecParams(connexion_, insertion, static_cast<int>(valeurs.size()),
                                          nullptr, valeurs.data(), nullptr, nullptr, 0));
    if (!r.ok) return echec(r);
    return {};
}

// Runs `essayer`, a whole transaction from BEGIN to COMMIT, and runs it once more if the
// connection was lost on the way. It may thus be called twice and must rebuild all it needs from
// the base each time. Any other failure, such as a busy table, is reported after one try.
template <typename Essayer>
Ecriture EntrepotPostgresql::enregistrerUneFois(Donnee donnee, Essayer essayer) {
    Ecriture ecriture;
    ecriture.enEchec = donnee;
    if (!ouverte_) {
        ecriture.issue = Ecriture::Issue::base;
        ecriture.message = AUCUNE_SESSION;
        return ecriture;
    }
    terminerLecture();
    // Raised once for the save, before the first try, and the same for both. That is how the
    // second recognises the first; a number per try would let the same change be applied twice.
    const int64_t numero = ++numeroEnregistrement_;
    const auto tenter = [&] {
        if (connexion_ == nullptr || PQstatus(connexion_) != CONNECTION_OK) {
            return Tentative{Fin::perdue, donnee, "la connexion à la base est fermée"};
        }
        numeroNeuf_ = false;
        Tentative tentative = essayer(numero);
        // Ends the transaction after a refusal, an error, or a save found already done. After a
        // lost connection there is nothing to send it to, and the server rolls back unfinished
        // work itself.
        if (tentative.fin != Fin::faite && tentative.fin != Fin::perdue &&
            tentative.fin != Fin::validationPerdue) {
            executerFixe(connexion_, "ROLLBACK");
        }
        return tentative;
    };
    Tentative tentative = tenter();
    // A commit whose answer was lost may or may not have been made: only a try that finds the
    // save's number new, or done, tells which.
    bool incertaine = tentative.fin == Fin::validationPerdue;
    if (tentative.fin == Fin::perdue || tentative.fin == Fin::validationPerdue) {
        if (const std::optional<std::string> echec = reconnecter()) {
            tentative.message = perteSansRetour(tentative.message, *echec);
        } else {
            tentative = tenter();
            // The first lost commit stays in doubt only if the second try ended before learning
            // anything. When that try saw the number as new, the first had not been committed, and
            // a failure of the second then means that nothing was written.
            incertaine = tentative.fin == Fin::validationPerdue ||
                         (incertaine && !numeroNeuf_ && tentative.fin != Fin::dejaFaite);
        }
    }
    if (tentative.fin != Fin::faite && tentative.fin != Fin::dejaFaite) {
        ecriture = issueDe(tentative, incertaine);
    }
    return ecriture;
}

// Locks the clients table, reads its rows, merges the change into a copy and writes back the one
// row that differs. Working from the rows just read lets changes saved by other sessions since the
// load stand. If the merge changes nothing, no row is updated but the save's number is still
// committed.
SauvegardeCagnotte EntrepotPostgresql::enregistrerCagnotte(int32_t numClient, float depart,
                                                           float final) {
    SauvegardeCagnotte sauvegarde;
    sauvegarde.ecriture = enregistrerUneFois(Donnee::clients, [&](int64_t numero) {
        Tentative t = commencerEnregistrement(numero);
        if (t.fin != Fin::faite) return t;
        // EXCLUSIVE holds up other saves and lets plain reads go on. It has to come before the
        // reading: with PostgreSQL's default isolation, a statement sees what was committed before
        // it began, so the read then includes the save this one waited for, and nobody can alter
        // the rows before the commit.
        const Reponse verrou = executerFixe(connexion_, "LOCK TABLE clients IN EXCLUSIVE MODE");
        if (!verrou.ok) {
            return Tentative{verrou.perdue                 ? Fin::perdue
                             : verrou.verrouIndisponible() ? Fin::occupee
                                                           : Fin::erreur,
                             Donnee::clients, verrou.message};
        }
        ClientsCourants courants;
        t = lireClientsCourants(courants);
        if (t.fin != Fin::faite) return t;
        TableClients apres = courants.table;
        const IssueCagnotte issue = fusionnerCagnotte(apres, numClient, depart, final);
        for (std::size_t i = 0; i < rang(apres.nb); ++i) {
            // Compared bit by bit, so that the test is exact: == would call a NaN different from
            // itself and 0.0 equal to -0.0. The row is then updated by its `ordre`, since a client
            // number may appear in several rows.
            if (std::bit_cast<uint32_t>(apres.cagnotte[i]) ==
                std::bit_cast<uint32_t>(courants.table.cagnotte[i])) {
                continue;
            }
            const std::string montant = texteMontant(apres.cagnotte[i]);
            const Reponse r =
                executer(connexion_, "UPDATE clients SET cagnotte = $1 WHERE ordre = $2",
                         {montant.c_str(), courants.ordres[i].c_str()});
            if (!r.ok) {
                return Tentative{r.perdue ? Fin::perdue : Fin::erreur, Donnee::clients, r.message};
            }
            break;
        }
        // What this try did, should its commit be the one that happened.
        sauvegarde.cagnotte = issue;
        return valider();
    });
    return sauvegarde;
}

// Saves the manager's three tables in one transaction, so all of them change or none does. Clients
// are merged: the operations are replayed on the rows as they stand, which keeps the amounts tills
// have saved meanwhile. Articles and reductions are replaced by the manager's tables as given.
SauvegardeResponsable EntrepotPostgresql::enregistrerResponsable(
    const ChangementsResponsable& changements) {
    SauvegardeResponsable sauvegarde;
    sauvegarde.ecriture = enregistrerUneFois(Donnee::clients, [&](int64_t numero) {
        Tentative t = commencerEnregistrement(numero);
        if (t.fin != Fin::faite) return t;
        const Reponse verrou =
            executerFixe(connexion_, "LOCK TABLE clients, articles, reductions IN EXCLUSIVE MODE");
        if (!verrou.ok) {
            return Tentative{verrou.perdue                 ? Fin::perdue
                             : verrou.verrouIndisponible() ? Fin::occupee
                                                           : Fin::erreur,
                             Donnee::clients, verrou.message};
        }
        ClientsCourants courants;
        t = lireClientsCourants(courants);
        if (t.fin != Fin::faite) return t;
        // Local to the try, and handed to the result only just before the commit. A second try
        // starts from an empty list and so does not report the same refusal twice.
        std::vector<OperationRefusee> refusees;
        for (const OperationClient& operation : changements.operations) {
            const RefusOperation refus = rejouer(courants.table, operation);
            if (refus != RefusOperation::aucun) refusees.push_back({refus, operation.numClient});
        }

        const TableClients& clients = courants.table;
        const std::string numeros = tableauEntiers(clients.numClient, clients.nb);
        const std::string cagnottes = tableauMontants(clients.cagnotte, clients.nb);
        const std::string etats = tableauEntiers(clients.etat, clients.nb);
        // All client rows that could be read are rewritten, not only the changed ones, which keeps
        // them contiguous before `suite`. The columns become arrays that unnest joins again row by
        // row, with the position i, from 1, giving the order.
        t = remplacer(Donnee::clients, nullptr,
                      "DELETE FROM clients WHERE $1::bigint IS NULL OR ordre < $1::bigint",
                      "INSERT INTO clients (ordre, num_client, cagnotte, etat) "
                      "SELECT coalesce($1::bigint - cardinality($2::integer[]), 0) + u.i - 1, "
                      "u.num_client, u.cagnotte, u.etat FROM unnest($2::integer[], $3::numeric[], "
                      "$4::integer[]) WITH ORDINALITY AS u(num_client, cagnotte, etat, i)",
                      courants.suite.value_or(""), {&numeros, &cagnottes, &etats});
        if (t.fin != Fin::faite) return t;

        const TableArticles& articles = changements.articles;
        // The tables come from the caller, so their count is bounded before the columns are
        // indexed.
        const int32_t nbArticles = std::clamp(articles.nb, 0, CAPACITE_TABLE);
        const std::string refs = tableauEntiers(articles.ref, nbArticles);
        const std::string poids = tableauMontants(articles.poids, nbArticles);
        const std::string volumes = tableauMontants(articles.volume, nbArticles);
        const std::string prix = tableauMontants(articles.prix, nbArticles);
        t = remplacer(
            Donnee::articles, "SELECT ordre FROM articles ORDER BY ordre OFFSET $1 LIMIT 1",
            "DELETE FROM articles WHERE $1::bigint IS NULL OR ordre < $1::bigint",
            "INSERT INTO articles (ordre, ref, poids, volume, prix) "
            "SELECT coalesce($1::bigint - cardinality($2::integer[]), 0) + u.i - 1, "
            "u.ref, u.poids, u.volume, u.prix FROM unnest($2::integer[], $3::numeric[], "
            "$4::numeric[], $5::numeric[]) WITH ORDINALITY AS u(ref, poids, volume, prix, i)",
            "", {&refs, &poids, &volumes, &prix});
        if (t.fin != Fin::faite) return t;

        const TableReductions& reductions = changements.reductions;
        const int32_t nbReductions = std::clamp(reductions.nb, 0, CAPACITE_TABLE);
        const std::string refsReduites = tableauEntiers(reductions.ref, nbReductions);
        const std::string pourcentages = tableauEntiers(reductions.pourcentage, nbReductions);
        t = remplacer(Donnee::reductions,
                      "SELECT ordre FROM reductions ORDER BY ordre OFFSET $1 LIMIT 1",
                      "DELETE FROM reductions WHERE $1::bigint IS NULL OR ordre < $1::bigint",
                      "INSERT INTO reductions (ordre, ref, pourcentage) "
                      "SELECT coalesce($1::bigint - cardinality($2::integer[]), 0) + u.i - 1, "
                      "u.ref, u.pourcentage FROM unnest($2::integer[], $3::integer[]) "
                      "WITH ORDINALITY AS u(ref, pourcentage, i)",
                      "", {&refsReduites, &pourcentages});
        if (t.fin != Fin::faite) return t;

        // Set before the commit is asked for: if its answer is lost and the second try finds the
        // save already done, this try's list is the one that describes it.
        sauvegarde.refusees = std::move(refusees);
        return valider();
    });
    return sauvegarde;
}

// ---- the password ----

LectureMotDePasse EntrepotPostgresql::lireMotDePasse() {
    LectureMotDePasse lecture;
    Reponse r;
    // Needs no open session, so a password can be checked before ouvrir, which then reuses the
    // connection. The second round is for a connection found dead at the query.
    for (int essai = 0; essai < 2; ++essai) {
        lecture.acces = connecter();
        if (!lecture.acces.accorde()) return lecture;
        r = executer(connexion_, "SELECT mot, decalage FROM mot_de_passe");
        if (!r.perdue) break;
        if (const std::optional<std::string> echec = reconnecter()) {
            lecture.acces = {Acces::Refus::base, 0, *echec};
            return lecture;
        }
    }
    // Nothing stored and a failed query both leave `lu` false. From the next line on a row exists,
    // and `lu` without `stocke` means that its content cannot be used as a password.
    if (!r.ok || r.lignes() == 0) return lecture;
    lecture.lu = true;
    std::size_t taille = 0;
    unsigned char* octets =
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(r.valeur(0, 0)), &taille);
    if (octets == nullptr) return lecture;
    std::string mot(reinterpret_cast<const char*>(octets), taille);
    PQfreemem(octets);
    const std::optional<int32_t> decalage = lireNombre<int32_t>(r.valeur(0, 1));
    // What the file engine would not read as one word followed by a shift is no password.
    if (mot.empty() || mot.size() > LONGUEUR_MAX_MDP || !decalage ||
        std::any_of(mot.begin(), mot.end(), estBlanc)) {
        return lecture;
    }
    lecture.stocke = MotDePasseStocke{std::move(mot), *decalage};
    return lecture;
}

// Writes the single password row, whether it exists or not, without requiring an open session. It
// uses no save number, because repeating this write gives the same row, unlike a change of a
// client's amount.
Ecriture EntrepotPostgresql::enregistrerMotDePasse(const MotDePasseStocke& mdp) {
    terminerLecture();
    const std::string decalage = texteEntier(mdp.decalage);
    // In a transaction of its own, so that a connection lost before the commit is known to have
    // changed nothing.
    const auto ecrire = [&] {
        Reponse r = executerFixe(connexion_, "BEGIN");
        if (r.ok) {
            // The word travels in binary with its length, so it needs no escaping and may contain
            // any byte. The shift goes as text, for which libpq ignores the length given.
            const std::array<const char*, 2> valeurs = {mdp.mot.data(), decalage.c_str()};
            const std::array<int, 2> longueurs = {static_cast<int>(mdp.mot.size()), 0};
            const std::array<int, 2> formats = {1, 0};  // the word's bytes as they are
            r = analyser(connexion_, PQexecParams(connexion_,
                                                  "INSERT INTO mot_de_passe (mot, decalage) "
                                                  "VALUES ($1, $2) ON CONFLICT (seul) DO UPDATE "
                                                  "SET mot = excluded.mot, "
                                                  "decalage = excluded.decalage",
                                                  2, nullptr, valeurs.data(), longueurs.data(),
                                                  formats.data(), 0));
            if (!r.ok && !r.perdue) executerFixe(connexion_, "ROLLBACK");
        }
        if (!r.ok) {
            return Tentative{r.perdue                 ? Fin::perdue
                             : r.verrouIndisponible() ? Fin::occupee
                                                      : Fin::erreur,
                             Donnee::motDePasse, r.message};
        }
        Tentative validation = valider();
        validation.enEchec = Donnee::motDePasse;
        return validation;
    };
    const auto tenter = [&] {
        // Connects if needed, which makes the first try work on an object that has never been
        // connected. After a successful reconnection this call returns at once.
        const Acces acces = connecter();
        return acces.accorde() ? ecrire()
                               : Tentative{Fin::erreur, Donnee::motDePasse, acces.message};
    };
    // Writing the same row twice leaves it as once: a try lost at any step is made again on a
    // new connection, and only a lost commit that no try made since leaves the word unknown.
    Tentative tentative = tenter();
    bool incertaine = tentative.fin == Fin::validationPerdue;
    if (tentative.fin == Fin::perdue || tentative.fin == Fin::validationPerdue) {
        if (const std::optional<std::string> echec = reconnecter()) {
            tentative.message = perteSansRetour(tentative.message, *echec);
        } else {
            tentative = tenter();
            // Here the second try must succeed to lift the doubt, since no number tells what the
            // first one did. If it fails, the stored word may be the old one or the new.
            incertaine = tentative.fin == Fin::validationPerdue ||
                         (incertaine && tentative.fin != Fin::faite);
        }
    }
    return issueDe(tentative, incertaine);
}

// ---- copies of the text files ----

Importation EntrepotPostgresql::importer(const DonneesBoutique& donnees) {
    Importation importation;
    const auto echec = [&](const Reponse& r, Donnee donnee) {
        // Every failure before the commit comes through here and undoes the whole copy, so tables
        // already filled do not stay behind. A lost connection needs no ROLLBACK, as the server
        // drops the transaction. `donnee` names the table being written.
        if (!r.perdue) executerFixe(connexion_, "ROLLBACK");
        importation.issue = Importation::Issue::echec;
        importation.ecriture.enEchec = donnee;
        if (r.verrouIndisponible()) {
            importation.ecriture.issue = Ecriture::Issue::refusee;
            importation.ecriture.acces = {Acces::Refus::donneesOccupees, 0, r.message};
        } else {
            importation.ecriture.issue = Ecriture::Issue::base;
            importation.ecriture.message = r.message;
        }
        return importation;
    };
    // The copy is made outside any session. One that was open is ended, and loads or saves after
    // it need a new ouvrir.
    if (ouverte_) rendreVerrous();
    terminerLecture();
    if (const Acces acces = connecter(); !acces.accorde()) {
        importation.issue = Importation::Issue::echec;
        importation.ecriture.issue = Ecriture::Issue::refusee;
        importation.ecriture.acces = acces;
        return importation;
    }
    // Sessions may go on reading while the copy is made; another copy, or a save, waits for
    // its end and then finds the rows.
    Reponse r = executerFixe(connexion_,
                             "BEGIN; LOCK TABLE articles, clients, reductions, mot_de_passe IN "
                             "EXCLUSIVE MODE");
    if (!r.ok) return echec(r, Donnee::clients);
    // A single row in any of the four tables is enough to refuse, so existing data is never mixed
    // with the copy. The test follows the lock, otherwise another copy could fill the tables
    // between the test and the first insertion.
    r = executerFixe(connexion_,
                     "SELECT EXISTS (SELECT FROM articles) OR EXISTS (SELECT FROM clients) OR "
                     "EXISTS (SELECT FROM reductions) OR EXISTS (SELECT FROM mot_de_passe)");
    if (!r.ok) return echec(r, Donnee::clients);
    if (r.vrai()) {
        executerFixe(connexion_, "ROLLBACK");
        importation.issue = Importation::Issue::nonVide;
        return importation;
    }

    const TableArticles& articles = donnees.articles;
    const int32_t nbArticles = std::clamp(articles.nb, 0, CAPACITE_TABLE);
    const std::string refs = tableauEntiers(articles.ref, nbArticles);
    const std::string poids = tableauMontants(articles.poids, nbArticles);
    const std::string volumes = tableauMontants(articles.volume, nbArticles);
    const std::string prix = tableauMontants(articles.prix, nbArticles);
    // WITH ORDINALITY counts from 1, so the first article gets `ordre` 0. Unlike remplacer, there
    // is no limit to fit before, as the tables have just been found empty.
    r = executer(connexion_,
                 "INSERT INTO articles (ordre, ref, poids, volume, prix) "
                 "SELECT u.i - 1, u.ref, u.poids, u.volume, u.prix FROM unnest($1::integer[], "
                 "$2::numeric[], $3::numeric[], $4::numeric[]) "
                 "WITH ORDINALITY AS u(ref, poids, volume, prix, i)",
                 {refs.c_str(), poids.c_str(), volumes.c_str(), prix.c_str()});
    if (!r.ok) return echec(r, Donnee::articles);

    const TableClients& clients = donnees.clients;
    const int32_t nbClients = std::clamp(clients.nb, 0, CAPACITE_TABLE);
    const std::string numeros = tableauEntiers(clients.numClient, nbClients);
    const std::string cagnottes = tableauMontants(clients.cagnotte, nbClients);
    const std::string etats = tableauEntiers(clients.etat, nbClients);
    r = executer(
        connexion_,
        "INSERT INTO clients (ordre, num_client, cagnotte, etat) "
        "SELECT u.i - 1, u.num_client, u.cagnotte, u.etat FROM unnest($1::integer[], "
        "$2::numeric[], $3::integer[]) WITH ORDINALITY AS u(num_client, cagnotte, etat, i)",
        {numeros.c_str(), cagnottes.c_str(), etats.c_str()});
    if (!r.ok) return echec(r, Donnee::clients);

    const TableReductions& reductions = donnees.reductions;
    const int32_t nbReductions = std::clamp(reductions.nb, 0, CAPACITE_TABLE);
    const std::string refsReduites = tableauEntiers(reductions.ref, nbReductions);
    const std::string pourcentages = tableauEntiers(reductions.pourcentage, nbReductions);
    r = executer(connexion_,
                 "INSERT INTO reductions (ordre, ref, pourcentage) "
                 "SELECT u.i - 1, u.ref, u.pourcentage FROM unnest($1::integer[], $2::integer[]) "
                 "WITH ORDINALITY AS u(ref, pourcentage, i)",
                 {refsReduites.c_str(), pourcentages.c_str()});
    if (!r.ok) return echec(r, Donnee::reductions);

    const MotDePasseStocke& mdp = donnees.motDePasse;
    const std::string decalage = texteEntier(mdp.decalage);
    // Sent as in enregistrerMotDePasse, but with a plain INSERT: the table is known to be empty,
    // and its lock keeps others from writing to it.
    const std::array<const char*, 2> valeurs = {mdp.mot.data(), decalage.c_str()};
    const std::array<int, 2> longueurs = {static_cast<int>(mdp.mot.size()), 0};
    const std::array<int, 2> formats = {1, 0};  // the word's bytes as they are
    r = analyser(
        connexion_,
        PQexecParams(connexion_, "INSERT INTO mot_de_passe (mot, decalage) VALUES ($1, $2)", 2,
                     nullptr, valeurs.data(), longueurs.data(), formats.data(), 0));
    if (!r.ok) return echec(r, Donnee::motDePasse);

    const Tentative validation = valider();
    if (validation.fin == Fin::faite) return importation;
    // Only a lost COMMIT leaves the copy in doubt: a connection lost before it rolls back.
    importation.issue =
        validation.fin == Fin::perdue ? Importation::Issue::incertaine : Importation::Issue::echec;
    importation.ecriture.issue = Ecriture::Issue::base;
    importation.ecriture.message = validation.message;
    return importation;
}

// Reads the whole base through a session of its own, ended before returning, so one the object had
// open is closed as well. The result is fit for text files only if `horsDesFichiers` is empty;
// otherwise it names the first table found that files could not hold.
Exportation EntrepotPostgresql::exporter() {
    Exportation exportation;
    // Opened as a client, so the export neither needs the manager's place nor takes it. The three
    // loads share the snapshot and cannot show half of a manager's save.
    exportation.acces = ouvrir(SorteSession::client);
    if (!exportation.acces.accorde()) return exportation;
    DonneesBoutique& donnees = exportation.donnees;
    // One row past each table's capacity, the reductions' too, tells a table that its file
    // could not hold whole.
    const std::array<std::pair<Donnee, Chargement>, 3> chargements = {
        std::pair{Donnee::articles, charger(donnees.articles, CAPACITE_TABLE)},
        std::pair{Donnee::clients, charger(donnees.clients, CAPACITE_TABLE)},
        std::pair{Donnee::reductions, chargerReductions(donnees.reductions, CAPACITE_TABLE, true)}};
    for (const auto& [donnee, chargement] : chargements) {
        // A failed load stops the export. The message is read before fermer, which frees the
        // connection holding it.
        if (chargement.nb < 0) {
            exportation.acces = refusBase(premiereLigne(PQerrorMessage(connexion_)));
            fermer();
            return exportation;
        }
        if ((!chargement.complet || chargement.plein) && !exportation.horsDesFichiers) {
            exportation.horsDesFichiers = donnee;
        }
    }
    // The loads return their counts without storing them in the tables, so they are set here;
    // until then the tables' nb does not describe what was read.
    donnees.articles.nb = chargements[0].second.nb;
    donnees.clients.nb = chargements[1].second.nb;
    donnees.reductions.nb = chargements[2].second.nb;
    // Skipped when a table already cannot be copied whole, since the export is then unusable
    // anyway. On a connection still alive, the password is read in the same transaction as the
    // tables.
    if (!exportation.horsDesFichiers) {
        LectureMotDePasse lecture = lireMotDePasse();
        if (lecture.stocke) {
            donnees.motDePasse = std::move(*lecture.stocke);
        } else {
            exportation.horsDesFichiers = Donnee::motDePasse;
        }
    }
    fermer();
    return exportation;
}

// ---- the end ----

void EntrepotPostgresql::rendreVerrous() {
    if (connexion_ != nullptr && PQstatus(connexion_) == CONNECTION_OK) {
        // An open transaction is read-only, or aborted, or unfinished, and would make the DELETE
        // below fail or leave it uncommitted. It is rolled back first.
        if (PQtransactionStatus(connexion_) != PQTRANS_IDLE) executerFixe(connexion_, "ROLLBACK");
        // The session's save number is needed no more; a killed session's is dropped a day on.
        if (numeroEnregistrement_ > 0) {
            executer(connexion_,
                     "DELETE FROM enregistrements WHERE session = $1 OR "
                     "moment < now() - interval '1 day'",
                     {session_.c_str()});
        }
        // The end of the connection would release them too, but a pooler may keep it open.
        executerFixe(connexion_, "SELECT pg_advisory_unlock_all()");
    }
    // Cleared even when the connection is dead: the server releases its locks by itself, and a
    // flag left set would make the next connecter ask for them again.
    ouverte_ = false;
    responsable_ = false;
    clientReserve_.reset();
    numeroEnregistrement_ = 0;
}

// The locks are given back before the connection goes, since releasing them needs it. Afterwards
// the object can be used again: ouvrir or lireMotDePasse will connect anew.
void EntrepotPostgresql::fermer() {
    rendreVerrous();
    deconnecter();
}
