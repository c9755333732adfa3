#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/tables.hpp"
#include "relais_postgresql.hpp"

struct pg_conn;

// The tests of the database engine run against a real server, the one whose libpq conninfo
// BOUTIQUE_TEST_BASE gives, on a role that may create databases: each test makes its own and
// drops it at its end. Without the variable they are skipped; under BOUTIQUE_CI they fail.

// A connection of the test's own, to set the base up and look at it behind the engine's back.
class ConnexionDeTest {
  public:
    explicit ConnexionDeTest(const std::string& conninfo);
    ~ConnexionDeTest();
    ConnexionDeTest(const ConnexionDeTest&) = delete;
    ConnexionDeTest& operator=(const ConnexionDeTest&) = delete;

    [[nodiscard]] bool ouverte() const;
    [[nodiscard]] std::string erreur() const;

    // The rows of `sql`, run with `valeurs` as its parameters, each value as text ("" for NULL);
    // a failure fails the test and gives none.
    std::vector<std::vector<std::string>> lignes(const std::string& sql,
                                                 const std::vector<std::string>& valeurs = {});
    // The same for statements whose rows do not matter, several at once when there are no values.
    void executer(const std::string& sql, const std::vector<std::string>& valeurs = {});
    // The SQLSTATE with which `sql` fails, empty when it succeeds.
    [[nodiscard]] std::string echec(const std::string& sql);
    // The first value of the first row.
    [[nodiscard]] std::string valeur(const std::string& sql,
                                     const std::vector<std::string>& valeurs = {});

  private:
    pg_conn* connexion_;
};

// `conninfo` with the given keywords set anew, as one keyword=value string.
[[nodiscard]] std::string conninfoAvec(const std::string& conninfo,
                                       const std::map<std::string, std::string>& changes);

// A database of its own for each test, empty, and as many more as the test asks for.
class BaseDeTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The conninfo of the test's base, for the engine.
    [[nodiscard]] const std::string& conninfo() const { return conninfo_; }
    // A connection to it, made on first use.
    [[nodiscard]] ConnexionDeTest& sql();
    // Another empty base, dropped with the first; its conninfo.
    [[nodiscard]] std::string nouvelleBase();
    // Ends the engine's connections to the test's base, as a server restart or a network cut
    // would; the test's own stay.
    void couperConnexions();
    // The program's tables made in the test's base, holding these rows in their order and no
    // others; amounts as the program writes them.
    void remplir(const TableArticles& articles, const TableClients& clients,
                 const TableReductions& reductions);
    // How many of the engine's connections the server still runs for the test's base.
    [[nodiscard]] int connexionsDuProgramme();
    // Waits until the server has ended them all, as it does soon after their programs die;
    // false when some are left after `delai`.
    [[nodiscard]] bool attendreFinDesConnexions(std::chrono::milliseconds delai);

  private:
    std::string serveur_;  // BOUTIQUE_TEST_BASE
    std::string conninfo_;
    std::vector<std::string> bases_;
    std::unique_ptr<ConnexionDeTest> administration_;
    std::unique_ptr<ConnexionDeTest> sql_;
};

// The relay, that fails the test when it cannot stand in place.
class Relais : public RelaisPostgresql {
  public:
    explicit Relais(const std::string& conninfo, std::chrono::milliseconds retard = {})
        : RelaisPostgresql(conninfo, retard) {
        if (!probleme().empty()) ADD_FAILURE() << probleme();
    }
};
