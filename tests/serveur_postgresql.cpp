/*
 * Gives each database test a new PostgreSQL base and a plain libpq connection to prepare and
 * inspect it. SetUp opens an administration connection to the configured server, which creates
 * bases, counts or ends the engine's sessions, and drops the bases in TearDown. A second
 * connection, opened on demand, works inside the test's own base. The two sides are told apart by
 * application_name: the tests' connections are labelled "essais", and the queries about the engine
 * look for "boutique". Failed statements are recorded as test failures rather than thrown, so a
 * helper may still return an empty result after one.
 */
#include "serveur_postgresql.hpp"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "app/plateforme/format.hpp"
#include "app/stockage/connexion_postgresql.hpp"
#include "app/stockage/entrepot_postgresql.hpp"

namespace {

const char* const COMMENT_LES_LANCER =
    "BOUTIQUE_TEST_BASE n'est pas défini : les tests PostgreSQL ne tournent pas. Pour les "
    "lancer : apt-get install postgresql libpq-dev, puis .ci/postgresql ctest --preset default "
    "(le script démarre un serveur jetable et définit BOUTIQUE_TEST_BASE, comme .ci/run le fait "
    "en le sourçant).";

// The counter separates bases of one process, the pid those of processes running at once, and the
// random part those of machines or containers whose pids coincide on a shared server.
std::string nomDeBase() {
    static int compteur = 0;
    std::random_device alea;
    return formater("essai_%d_%d_%08x", static_cast<int>(getpid()), compteur++,
                    static_cast<unsigned>(alea()));
}

// A conninfo that libpq cannot parse gives a null array: the loop is then skipped, the name stays
// empty, and PQconninfoFree accepts the null. Otherwise the array ends at the entry whose keyword
// is null, and a keyword without a value has a null val.
std::string nomDeBaseDe(const std::string& conninfo) {
    std::string nom;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), nullptr);
    for (const PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (std::strcmp(o->keyword, "dbname") == 0 && o->val) nom = o->val;
    }
    PQconninfoFree(options);
    return nom;
}

}  // namespace

// ---- the test's connection ----

ConnexionDeTest::ConnexionDeTest(const std::string& conninfo)
    : connexion_(PQconnectdb(conninfo.c_str())) {
    // By default libpq prints server notices on standard error, where they would mix with the test
    // output.
    PQsetNoticeProcessor(
        connexion_, [](void*, const char*) {}, nullptr);
}

// libpq wants PQfinish even for a connection that failed to open, since the object still holds
// memory.
ConnexionDeTest::~ConnexionDeTest() {
    PQfinish(connexion_);
}

bool ConnexionDeTest::ouverte() const {
    return PQstatus(connexion_) == CONNECTION_OK;
}

std::string ConnexionDeTest::erreur() const {
    return premiereLigneDuMessage(PQerrorMessage(connexion_));
}

std::vector<std::vector<std::string>> ConnexionDeTest::lignes(
    const std::string& sql, const std::vector<std::string>& valeurs) {
    std::vector<const char*> parametres;
    for (const std::string& v : valeurs)
        parametres.push_back(v.c_str());
    // PQexec accepts several statements in one string and returns the last result, while
    // PQexecParams accepts just one. The parameters go as text with their types left to the
    // server, and the pointers borrow from valeurs, which outlives the call.
    PGresult* r = valeurs.empty()
                      ? PQexec(connexion_, sql.c_str())
                      : PQexecParams(connexion_, sql.c_str(), static_cast<int>(parametres.size()),
                                     nullptr, parametres.data(), nullptr, nullptr, 0);
    std::vector<std::vector<std::string>> resultat;
    const ExecStatusType statut = PQresultStatus(r);
    if (statut != PGRES_TUPLES_OK && statut != PGRES_COMMAND_OK) {
        ADD_FAILURE() << sql << " : " << premiereLigneDuMessage(PQerrorMessage(connexion_));
    } else {
        // A statement that returns no rows has a tuple count of 0, so it gives an empty list, just
        // as a failure does; the recorded failure tells them apart.
        for (int i = 0; i < PQntuples(r); ++i) {
            std::vector<std::string>& ligne = resultat.emplace_back();
            for (int j = 0; j < PQnfields(r); ++j)
                ligne.emplace_back(PQgetvalue(r, i, j));
        }
    }
    PQclear(r);
    return resultat;
}

void ConnexionDeTest::executer(const std::string& sql, const std::vector<std::string>& valeurs) {
    (void)lignes(sql, valeurs);
}

std::string ConnexionDeTest::echec(const std::string& sql) {
    PGresult* r = PQexec(connexion_, sql.c_str());
    const ExecStatusType statut = PQresultStatus(r);
    std::string etat;
    if (statut != PGRES_TUPLES_OK && statut != PGRES_COMMAND_OK) {
        // An error raised by libpq itself, such as a lost connection, carries no SQLSTATE. The "?"
        // keeps it distinct from the empty string that means success. The field belongs to the
        // result, so it is copied before PQclear.
        const char* champ = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        etat = champ ? champ : "?";
    }
    PQclear(r);
    return etat;
}

std::string ConnexionDeTest::valeur(const std::string& sql,
                                    const std::vector<std::string>& valeurs) {
    const auto resultat = lignes(sql, valeurs);
    if (resultat.empty() || resultat[0].empty()) {
        ADD_FAILURE() << sql << " : aucune valeur";
        return {};
    }
    return resultat[0][0];
}

// An unreadable conninfo is recorded as a failure and returned unchanged, so the caller goes on
// with the original settings.
std::string conninfoAvec(const std::string& conninfo,
                         const std::map<std::string, std::string>& changes) {
    std::string erreur;
    const std::optional<std::string> resultat = conninfoChange(conninfo, changes, erreur);
    if (!resultat) ADD_FAILURE() << "conninfo illisible : " << erreur;
    return resultat.value_or(conninfo);
}

// ---- a base for each test ----

void BaseDeTest::SetUp() {
    const char* serveur = std::getenv("BOUTIQUE_TEST_BASE");
    if (serveur == nullptr || serveur[0] == '\0') {
        // Both macros return from SetUp and keep the test body from running, but googletest still
        // calls TearDown, which therefore has to cope with a null administration_.
        if (std::getenv("BOUTIQUE_CI") != nullptr) FAIL() << COMMENT_LES_LANCER;
        GTEST_SKIP() << COMMENT_LES_LANCER;
    }
    serveur_ = conninfoAvec(serveur, {{"application_name", "essais"}});
    administration_ = std::make_unique<ConnexionDeTest>(serveur_);
    ASSERT_TRUE(administration_->ouverte())
        << "BOUTIQUE_TEST_BASE ne mène à aucun serveur : " << administration_->erreur();
    conninfo_ = nouvelleBase();
}

void BaseDeTest::TearDown() {
    // The test's own connection goes first, then the bases are dropped from the administration
    // connection, because PostgreSQL refuses to drop the base a session is connected to. FORCE
    // ends other sessions still there, which would otherwise block the drop.
    sql_.reset();
    if (administration_ == nullptr) return;
    for (const std::string& nom : bases_)
        administration_->executer("DROP DATABASE IF EXISTS \"" + nom + "\" WITH (FORCE)");
    administration_.reset();
}

ConnexionDeTest& BaseDeTest::sql() {
    if (sql_ == nullptr) {
        sql_ = std::make_unique<ConnexionDeTest>(
            conninfoAvec(conninfo_, {{"application_name", "essais"}}));
    }
    return *sql_;
}

std::string BaseDeTest::nouvelleBase() {
    const std::string nom = nomDeBase();
    // template0: whatever a developer's template1 holds, the base starts empty.
    administration_->executer("CREATE DATABASE \"" + nom + "\" TEMPLATE template0");
    // The name is noted even if the creation failed, since executer does not stop the test; IF
    // EXISTS in TearDown covers that case.
    bases_.push_back(nom);
    return conninfoAvec(serveur_, {{"dbname", nom}, {"application_name", ""}});
}

void BaseDeTest::couperConnexions() {
    // The second argument makes the server wait up to 5000 ms for each backend to end, instead of
    // returning as soon as the signal is sent.
    administration_->executer(
        "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = $1 AND "
        "application_name = 'boutique'",
        {nomDeBaseDe(conninfo_)});
}

void BaseDeTest::remplir(const TableArticles& articles, const TableClients& clients,
                         const TableReductions& reductions) {
    // Opening a session makes the engine create its tables, before the TRUNCATE that needs them. A
    // failed ASSERT leaves this method only, not the test that called it.
    ASSERT_TRUE(EntrepotPostgresql(conninfo_).ouvrir(SorteSession::client).accorde());
    ConnexionDeTest& base = sql();
    base.executer("TRUNCATE articles, clients, reductions");
    // Two decimals, so 12.5f is inserted as "12.50".
    const auto montant = [](float valeur) { return formater("%.2f", static_cast<double>(valeur)); };
    for (int32_t i = 0; i < articles.nb; ++i) {
        const std::size_t l = rang(i);
        // The first column is the row's index in the table, which records its order.
        base.executer(
            "INSERT INTO articles VALUES ($1, $2, $3, $4, $5)",
            {std::to_string(i), std::to_string(articles.ref[l]), montant(articles.poids[l]),
             montant(articles.volume[l]), montant(articles.prix[l])});
    }
    for (int32_t i = 0; i < clients.nb; ++i) {
        const std::size_t l = rang(i);
        base.executer("INSERT INTO clients VALUES ($1, $2, $3, $4)",
                      {std::to_string(i), std::to_string(clients.numClient[l]),
                       montant(clients.cagnotte[l]), std::to_string(clients.etat[l])});
    }
    for (int32_t i = 0; i < reductions.nb; ++i) {
        const std::size_t l = rang(i);
        base.executer("INSERT INTO reductions VALUES ($1, $2, $3)",
                      {std::to_string(i), std::to_string(reductions.ref[l]),
                       std::to_string(reductions.pourcentage[l])});
    }
}

int BaseDeTest::connexionsDuProgramme() {
    return std::stoi(administration_->valeur(
        "SELECT count(*) FROM pg_stat_activity WHERE datname = $1 AND application_name = "
        "'boutique'",
        {nomDeBaseDe(conninfo_)}));
}

bool BaseDeTest::attendreFinDesConnexions(std::chrono::milliseconds delai) {
    const auto limite = std::chrono::steady_clock::now() + delai;
    while (connexionsDuProgramme() > 0) {
        // The count comes before the deadline, so even a zero delay checks once.
        if (std::chrono::steady_clock::now() > limite) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
