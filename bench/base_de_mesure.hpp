#pragma once

// What the database benchmarks share: their clock and centiles, statements run by hand, and a
// base of their own on the server that BOUTIQUE_TEST_BASE names (see .ci/postgresql), holding
// the program's tables, dropped at their end.

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/plateforme/format.hpp"
#include "app/stockage/entrepot_postgresql.hpp"

using Horloge = std::chrono::steady_clock;

inline double millisecondes(Horloge::duration duree) {
    return std::chrono::duration<double, std::milli>(duree).count();
}

// The measure at `rang` percent of the sorted measures.
inline double centile(std::vector<double> mesures, double rang) {
    if (mesures.empty()) return 0;
    std::sort(mesures.begin(), mesures.end());
    const auto i = static_cast<std::size_t>(rang / 100.0 * static_cast<double>(mesures.size() - 1));
    return mesures[i];
}

inline bool executer(PGconn* connexion, const std::string& sql) {
    PGresult* r = PQexec(connexion, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) std::fprintf(stderr, "%s : %s", sql.c_str(), PQerrorMessage(connexion));
    PQclear(r);
    return ok;
}

class BaseDeMesure {
  public:
    // `programme` names the benchmark in the message that says how to run it.
    BaseDeMesure(const char* programme, const char* prefixe) {
        const char* serveur = std::getenv("BOUTIQUE_TEST_BASE");
        if (serveur == nullptr || serveur[0] == '\0') {
            std::fprintf(stderr, "BOUTIQUE_TEST_BASE n'est pas défini : .ci/postgresql %s\n",
                         programme);
            statut_ = 2;
            return;
        }
        administration_ = PQconnectdb(serveur);
        if (PQstatus(administration_) != CONNECTION_OK) {
            std::fprintf(stderr, "%s", PQerrorMessage(administration_));
            return;
        }
        nom_ = formater("%s_%d", prefixe, static_cast<int>(getpid()));
        if (!executer(administration_, "CREATE DATABASE " + nom_ + " TEMPLATE template0")) {
            nom_.clear();
            return;
        }
        conninfo_ = formater("host='%s' port='%s' user='%s' dbname='%s'", PQhost(administration_),
                             PQport(administration_), PQuser(administration_), nom_.c_str());
        EntrepotPostgresql preparation(conninfo_);
        if (preparation.ouvrir(SorteSession::client).accorde()) statut_ = 0;
    }
    ~BaseDeMesure() {
        if (!nom_.empty()) executer(administration_, "DROP DATABASE " + nom_ + " WITH (FORCE)");
        PQfinish(administration_);
    }
    BaseDeMesure(const BaseDeMesure&) = delete;
    BaseDeMesure& operator=(const BaseDeMesure&) = delete;

    // 0 once the base holds the program's tables; the benchmark's exit status otherwise.
    [[nodiscard]] int statut() const { return statut_; }
    [[nodiscard]] const std::string& conninfo() const { return conninfo_; }

  private:
    PGconn* administration_ = nullptr;
    std::string nom_;
    std::string conninfo_;
    int statut_ = 1;
};
