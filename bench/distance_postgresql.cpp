// Kiosk sessions on the server that BOUTIQUE_TEST_BASE names (see .ci/postgresql), through a
// relay that holds every exchange a till begins for D ms, as a link of that round trip would:
// for D = 0, 20 and 100 ms, one session's start (connection and load), client reservation, save
// and whole time, with its round trips; then 8 and 32 tills (and 40 at 100 ms) looping sessions,
// each on its own client: the shop's sessions per second, the saves' median and 99th centile,
// and the sessions refused, the first one's reason on standard error.
//
//   BOUTIQUE_TEST_BASE=... distance_postgresql [SESSIONS [SECONDES]]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base_de_mesure.hpp"
#include "relais_postgresql.hpp"

namespace {

// Clients enough for the largest number of tills, each on its own.
constexpr int CLIENTS = 40;

struct Session {
    double debut = 0;        // connection and load
    double reservation = 0;  // the client's number taken
    double sauvegarde = 0;   // the kitty saved
    double totale = 0;       // up to the connection's end
    bool reussie = false;
    // The client was still held by the till's former session, whose connection the server had
    // not ended yet: the till tries again.
    bool occupe = false;
    std::string echec;  // why the session could not begin
};

// One kiosk session of client `numero`, who earns 1.25.
Session sessionKiosque(const std::string& conninfo, int32_t numero) {
    Session s;
    const auto t0 = Horloge::now();
    EntrepotPostgresql e(conninfo);
    TableArticles articles{};
    TableClients clients{};
    if (const Acces acces = e.ouvrir(SorteSession::client); !acces.accorde()) {
        s.echec = acces.message;
        return s;
    }
    const bool lus =
        e.charger(articles, CAPACITE_TABLE).nb > 0 && e.charger(clients, CAPACITE_TABLE).nb > 0;
    e.finirChargement();
    const auto t1 = Horloge::now();
    const Reservation reservation = e.reserverClient(numero);
    const auto t2 = Horloge::now();
    s.occupe = reservation.issue == Reservation::Issue::occupee;
    if (!lus || reservation.issue != Reservation::Issue::accordee) return s;
    // As a kiosk saves: the kitty with its sale, which goes into the record.
    Vente vente;
    vente.numClient = numero;
    vente.lignes = {{1, 1, 12.5f, 12.5f}};
    vente.prix = 12.5f;
    vente.paye = true;
    vente.cas = 6;
    vente.gagnee = 1.25f;
    const SauvegardeCagnotte sauvegarde =
        e.enregistrerCagnotte(numero, reservation.cagnotte, reservation.cagnotte + 1.25f, &vente);
    const auto t3 = Horloge::now();
    e.fermer();
    const auto t4 = Horloge::now();
    s.debut = millisecondes(t1 - t0);
    s.reservation = millisecondes(t2 - t1);
    s.sauvegarde = millisecondes(t3 - t2);
    s.totale = millisecondes(t4 - t0);
    s.reussie = !sauvegarde.echec();
    return s;
}

// `caisses` tills looping sessions for `duree`, till i on client i + 1.
void debit(const std::string& conninfo, int caisses, std::chrono::seconds duree, int retard) {
    std::atomic<int> faites = 0;
    std::atomic<int> refusees = 0;
    std::mutex mesures_mutex;
    std::vector<double> sauvegardes;
    const auto fin = Horloge::now() + duree;
    std::vector<std::thread> fils;
    for (int i = 0; i < caisses; ++i) {
        fils.emplace_back([&, i] {
            while (Horloge::now() < fin) {
                const Session s = sessionKiosque(conninfo, i + 1);
                if (s.occupe) continue;
                if (!s.reussie) {
                    if (refusees++ == 0) std::fprintf(stderr, "%s\n", s.echec.c_str());
                    continue;
                }
                ++faites;
                const std::lock_guard<std::mutex> garde(mesures_mutex);
                sauvegardes.push_back(s.sauvegarde);
            }
        });
    }
    for (std::thread& fil : fils)
        fil.join();
    std::printf("%6d | %4d ms | %10.1f | %8.1f / %.1f ms | %d\n", caisses, retard,
                faites / static_cast<double>(duree.count()), centile(sauvegardes, 50),
                centile(sauvegardes, 99), refusees.load());
}

}  // namespace

int main(int argc, char** argv) {
    const BaseDeMesure mesure(argv[0], "distance");
    if (mesure.statut() != 0) return mesure.statut();
    const int nbSessions = argc > 1 ? std::atoi(argv[1]) : 11;
    const int secondes = argc > 2 ? std::atoi(argv[2]) : 5;
    if (nbSessions < 1 || secondes < 1) return 2;

    const std::string& conninfo = mesure.conninfo();
    int statut = 0;
    {
        // The sample's catalogue, and a client for each till.
        PGconn* base = PQconnectdb(conninfo.c_str());
        executer(base,
                 formater("INSERT INTO articles VALUES (0, 1, '2.50', '3.00', '12.50'), (1, "
                          "2, '1.20', '0.80', '4.99'), (2, 3, '8.00', '20.00', '15.00'), "
                          "(3, 4, '25.00', '40.00', '89.90'), (4, 5, '0.30', '0.50', "
                          "'2.50'); INSERT INTO clients SELECT g - 1, g, '12.50', 0 FROM "
                          "generate_series(1, %d) g; INSERT INTO reductions VALUES (0, 2, 10)",
                          CLIENTS));
        const char* version = PQparameterStatus(base, "server_version");
        std::printf("serveur %s, socket %s, médianes de %d sessions, débit sur %d s\n",
                    version ? version : "?", PQhost(base), nbSessions, secondes);
        PQfinish(base);

        std::printf(
            "\n lien   | début | réservation | enregistrement | session | allers-retours\n");
        for (const int retard : {0, 20, 100}) {
            RelaisPostgresql relais(conninfo, std::chrono::milliseconds(retard));
            if (!relais.probleme().empty()) {
                std::fprintf(stderr, "%s\n", relais.probleme().c_str());
                return 1;
            }
            const std::string parLeRelais = relais.conninfo(conninfo);
            std::vector<double> debuts, reservations, sauvegardes, totales;
            for (int i = 0; i < nbSessions; ++i) {
                Session s = sessionKiosque(parLeRelais, 1);
                while (s.occupe)
                    s = sessionKiosque(parLeRelais, 1);
                if (!s.reussie) statut = 1;
                debuts.push_back(s.debut);
                reservations.push_back(s.reservation);
                sauvegardes.push_back(s.sauvegarde);
                totales.push_back(s.totale);
            }
            std::printf("%4d ms | %5.1f | %11.1f | %14.1f | %7.1f | %.1f\n", retard,
                        centile(debuts, 50), centile(reservations, 50), centile(sauvegardes, 50),
                        centile(totales, 50),
                        relais.allersRetours() / static_cast<double>(nbSessions));
        }

        std::printf("\ncaisses |  lien   | sessions/s | enregistrement médiane / p99 | refusées\n");
        for (const int retard : {0, 20, 100}) {
            RelaisPostgresql relais(conninfo, std::chrono::milliseconds(retard));
            // Far from the server, as many tills as clients too.
            for (const int caisses : {8, 32, CLIENTS}) {
                if (caisses == CLIENTS && retard < 100) continue;
                debit(relais.conninfo(conninfo), caisses, std::chrono::seconds(secondes), retard);
            }
        }
    }
    return statut;
}
