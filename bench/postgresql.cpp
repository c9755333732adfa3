// The database engine's speed on the server that BOUTIQUE_TEST_BASE names (see .ci/postgresql;
// POSTGRESQL_FSYNC=on to count the disk): the start of a client session, connection and loads
// of full tables, and a kiosk's save of its kitty, each on a base of its own made for the run.
//
//   BOUTIQUE_TEST_BASE=... mesure_postgresql [SAUVEGARDES [DEMARRAGES]]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base_de_mesure.hpp"

// Fills a fresh base over a plain connection, then times two things through EntrepotPostgresql:
// whole session starts, each on a new store, and repeated saves on one store that stays open. The
// base must answer statut() with 0 before anything is measured, and its destructor drops it on
// every return from here. A short load or a failed save lets the run go on but turns the exit
// status to 1, while a refused session or reservation ends it at once.
int main(int argc, char** argv) {
    const BaseDeMesure mesure(argv[0], "mesure");
    if (mesure.statut() != 0) return mesure.statut();
    const int sauvegardes = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int demarrages = argc > 2 ? std::atoi(argv[2]) : 200;
    // atoi gives 0 for text that is not a number, so such an argument is refused here too.
    if (sauvegardes < 1 || demarrages < 1) return 2;
    const std::string& conninfo = mesure.conninfo();
    int statut = 0;
    {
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
        // The version and fsync texts point into the connection and the result, so both are
        // released only after the printing.
        PQclear(r);
        PQfinish(base);

        std::vector<double> debuts;
        for (int i = 0; i < demarrages; ++i) {
            // A new store each turn, so that every measure pays for its own connection.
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
            demarrages, centile(debuts, 50), centile(debuts, 99));

        EntrepotPostgresql caisse(conninfo);
        if (!caisse.ouvrir(SorteSession::client).accorde()) return 1;
        caisse.finirChargement();
        if (caisse.reserverClient(7).issue != Reservation::Issue::accordee) return 1;
        std::vector<double> durees;
        // The kitty client 7 was inserted with; each save then passes the former amount and the
        // next: 12.34 to 12.59, then 12.59 to 12.84.
        float cagnotte = 12.34f;
        for (int i = 0; i < sauvegardes; ++i) {
            const float suivante = cagnotte + 0.25f;
            const auto debut = Horloge::now();
            const SauvegardeCagnotte s = caisse.enregistrerCagnotte(7, cagnotte, suivante, nullptr);
            durees.push_back(millisecondes(Horloge::now() - debut));
            if (s.echec()) statut = 1;
            cagnotte = suivante;
        }
        // centile truncates its index: of 1000 measures, 99 takes index 989 and 100 the last one,
        // the maximum.
        std::printf("sauvegarde de cagnotte sur %d : médiane %.2f ms, p99 %.2f ms, max %.2f ms\n",
                    sauvegardes, centile(durees, 50), centile(durees, 99), centile(durees, 100));
    }
    return statut;
}
