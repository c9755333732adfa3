// The database engine's speed on the server that BOUTIQUE_TEST_BASE names (see .ci/postgresql;
// POSTGRESQL_FSYNC=on to count the disk): the start of a client session, connection and loads
// of full tables, and a kiosk's save of its kitty, each on a base of its own made for the run.
//
//   BOUTIQUE_TEST_BASE=... mesure_postgresql [SAUVEGARDES [DEMARRAGES]]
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

namespace {

using Horloge = std::chrono::steady_clock;

double millisecondes(Horloge::duration duree) {
    return std::chrono::duration<double, std::milli>(duree).count();
}

double rangCentile(std::vector<double> mesures, double centile) {
    std::sort(mesures.begin(), mesures.end());
    const auto i =
        static_cast<std::size_t>(centile / 100.0 * static_cast<double>(mesures.size() - 1));
    return mesures[i];
}

bool executer(PGconn* connexion, const std::string& sql) {
    PGresult* r = PQexec(connexion, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok) std::fprintf(stderr, "%s : %s", sql.c_str(), PQerrorMessage(connexion));
    PQclear(r);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const char* serveur = std::getenv("BOUTIQUE_TEST_BASE");
    if (serveur == nullptr || serveur[0] == '\0') {
        std::fprintf(stderr, "BOUTIQUE_TEST_BASE n'est pas défini : .ci/postgresql %s\n", argv[0]);
        return 2;
    }
    const int sauvegardes = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int demarrages = argc > 2 ? std::atoi(argv[2]) : 200;
    if (sauvegardes < 1 || demarrages < 1) return 2;

    PGconn* administration = PQconnectdb(serveur);
    if (PQstatus(administration) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(administration));
        return 1;
    }
    const std::string nom = formater("mesure_%d", static_cast<int>(getpid()));
    if (!executer(administration, "CREATE DATABASE " + nom + " TEMPLATE template0")) return 1;
    PGconn* info = PQconnectdb(serveur);
    const std::string conninfo = formater("host='%s' port='%s' user='%s' dbname='%s'", PQhost(info),
                                          PQport(info), PQuser(info), nom.c_str());
    PQfinish(info);
    int statut = 0;
    {
        EntrepotPostgresql preparation(conninfo);
        if (!preparation.ouvrir(SorteSession::client).accorde()) return 1;
        preparation.fermer();
        PGconn* base = PQconnectdb(conninfo.c_str());
        // Full tables, as a shop that fills them.
        executer(base,
                 "INSERT INTO articles SELECT g, g, '1.25', '2.50', '19.99' FROM "
                 "generate_series(0, 99) g; INSERT INTO clients SELECT g, g, '12.34', 0 FROM "
                 "generate_series(0, 99) g; INSERT INTO reductions SELECT g, g, 10 FROM "
                 "generate_series(0, 99) g");
        const char* version = PQparameterStatus(base, "server_version");
        PGresult* r = PQexec(base, "SHOW fsync");
        std::printf("serveur %s, fsync=%s, socket %s\n", version ? version : "?",
                    PQgetvalue(r, 0, 0), PQhost(base));
        PQclear(r);
        PQfinish(base);

        std::vector<double> debuts;
        for (int i = 0; i < demarrages; ++i) {
            EntrepotPostgresql e(conninfo);
            TableArticles articles{};
            TableClients clients{};
            TableReductions reductions{};
            const auto debut = Horloge::now();
            if (!e.ouvrir(SorteSession::client).accorde()) return 1;
            const bool lus = e.charger(articles, CAPACITE_TABLE).nb == 100 &&
                             e.charger(clients, CAPACITE_TABLE).nb == 100 &&
                             e.charger(reductions, CAPACITE_TABLE).nb == 100;
            e.finirChargement();
            debuts.push_back(millisecondes(Horloge::now() - debut));
            if (!lus) statut = 1;
        }
        std::printf(
            "début de session (connexion et chargement) sur %d : médiane %.2f ms, p99 %.2f ms\n",
            demarrages, rangCentile(debuts, 50), rangCentile(debuts, 99));

        EntrepotPostgresql caisse(conninfo);
        if (!caisse.ouvrir(SorteSession::client).accorde()) return 1;
        caisse.finirChargement();
        if (caisse.reserverClient(7).issue != Reservation::Issue::accordee) return 1;
        std::vector<double> durees;
        float cagnotte = 12.34f;
        for (int i = 0; i < sauvegardes; ++i) {
            const float suivante = cagnotte + 0.25f;
            const auto debut = Horloge::now();
            const SauvegardeCagnotte s = caisse.enregistrerCagnotte(7, cagnotte, suivante, nullptr);
            durees.push_back(millisecondes(Horloge::now() - debut));
            if (s.echec()) statut = 1;
            cagnotte = suivante;
        }
        std::printf("sauvegarde de cagnotte sur %d : médiane %.2f ms, p99 %.2f ms, max %.2f ms\n",
                    sauvegardes, rangCentile(durees, 50), rangCentile(durees, 99),
                    rangCentile(durees, 100));
    }
    executer(administration, "DROP DATABASE " + nom + " WITH (FORCE)");
    PQfinish(administration);
    return statut;
}
