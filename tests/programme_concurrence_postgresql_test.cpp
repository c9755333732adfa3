// Up to eight kiosks and the manager on one base, each a till of its own: a forked process that
// runs a whole session with its own connection, as the program does. They start together and
// quit in a random order, round after round, and some die by SIGKILL: at their menu, holding
// their client or the manager's place, or once they were told to quit, somewhere in their save.
// One round in twenty, the server ends every till's connection at their menu, as its restart
// would: no other session gets what they hold meanwhile, and their saves go through on new
// connections. No update is lost and none is half made: each kitty is its start plus the
// differences of the sessions whose save went through, every change of a manager is there once
// or, for a manager killed before its commit, not at all, and nothing a dead till held stays held
// once its grace is over.
// BOUTIQUE_TOURS sets the number of rounds, BOUTIQUE_GRAINE the seed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/plateforme/octets.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/stockage/entrepot_postgresql.hpp"
#include "app/stockage/format_ventes.hpp"
#include "app/stockage/formats.hpp"
#include "outils.hpp"
#include "rapprochement.hpp"
#include "seances_concurrentes.hpp"
#include "serveur_postgresql.hpp"
#include "tirage.hpp"

namespace {

using namespace std::chrono_literals;

constexpr int CAISSES_MAX = 8;
// Longer than any round holds the saves back: a till waits for its turn, it is never refused.
constexpr std::chrono::milliseconds ATTENTE_CAISSE = 30s;

// The base as a fresh session reads it.
struct Lu {
    TableClients clients{};
    std::string textes;  // clients, articles and reductions, as the files would hold them
};

Lu lire(const std::string& conninfo) {
    Lu lu;
    EntrepotPostgresql e(conninfo);
    const Acces acces = e.ouvrir(SorteSession::client);
    if (!acces.accorde()) {
        ADD_FAILURE() << acces.message;
        return lu;
    }
    TableArticles articles{};
    TableReductions reductions{};
    articles.nb = e.charger(articles, CAPACITE_TABLE).lignes();
    lu.clients.nb = e.charger(lu.clients, CAPACITE_TABLE).lignes();
    reductions.nb = e.charger(reductions, CAPACITE_TABLE).lignes();
    lu.textes = encoder(lu.clients) + "--\n" + encoder(articles) + "--\n" + encoder(reductions);
    return lu;
}

float cagnotteLue(const Lu& lu, int numero) {
    const int32_t ligne = premiereLigneAvec(lu.clients.numClient, lu.clients.nb, numero);
    return ligne < 0 ? -1 : lu.clients.cagnotte[rang(ligne)];
}

// How a till ends its round.
enum class Sort {
    quitte,               // types its quit and ends
    tueEnSession,         // killed at its menu
    tueEnEnregistrement,  // killed once it has typed its quit
};

struct Caisse {
    std::unique_ptr<ProgrammeEnCours> programme;
    Seance seance;
    Sort sort = Sort::quitte;
};

// What happened over the rounds, to be told at the end.
struct Bilan {
    int caisses = 0;
    int tuesEnSession = 0;
    int tuesRetenus = 0;   // killed while their save waited inside its transaction
    int tuesAuHasard = 0;  // killed at a random moment after their quit
    int tuesAuHasardEnregistres = 0;
};

class ConcurrenceBase : public BaseDeTest {
  protected:
    // A till: a session of the whole program in a process of its own, with its own connection.
    [[nodiscard]] std::unique_ptr<ProgrammeEnCours> caisse() const {
        const std::string base = conninfo();
        return std::make_unique<ProgrammeEnCours>([base] {
            SourceFd entree(STDIN_FILENO);
            PuitsFd sortie(STDOUT_FILENO);
            PuitsFd erreurs(STDERR_FILENO);
            Terminal t(entree, sortie, erreurs);
            EntrepotPostgresql entrepot(base, ATTENTE_CAISSE);
            return programmeEnProcessus(t, entrepot);
        });
    }

    // The saves of the tills that quit, waiting behind the lock the test holds on the clients.
    [[nodiscard]] bool attendreEnregistrementsRetenus(int nombre) {
        const auto limite = std::chrono::steady_clock::now() + 20s;
        for (;;) {
            const int enAttente = std::stoi(sql().valeur(
                "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                "application_name = 'boutique' AND wait_event_type = 'Lock'"));
            if (enAttente == nombre) return true;
            if (std::chrono::steady_clock::now() > limite) return false;
            std::this_thread::sleep_for(1ms);
        }
    }
};

TEST_F(ConcurrenceBase, AucuneMiseAJourPerdueNiAMoitieFaite) {
    Tirage tirage("BOUTIQUE_TOURS", 200, "tours");
    SCOPED_TRACE(tirage.trace());
    const unsigned long tours = tirage.compte;
    std::mt19937& hasard = tirage.hasard;

    TableArticles articles{};
    articles.nb = 1;
    articles.ref[0] = 1;
    articles.poids[0] = 1;
    articles.volume[0] = 1;
    articles.prix[0] = 10;
    TableClients clients{};
    for (int numero = 1; numero <= NB_CLIENTS; ++numero) {
        const std::size_t i = rang(clients.nb++);
        clients.numClient[i] = numero;
        clients.cagnotte[i] = 0;
        clients.etat[i] = 0;
    }
    remplir(articles, clients, {});
    ASSERT_TRUE(EntrepotPostgresql(conninfo()).enregistrerMotDePasse({"erxwltxh", 3}).reussie());
    ConnexionDeTest bloqueur(conninfo());
    Attendu attendu;
    Bilan bilan;
    // How long after its quit a till is killed at random, at most: lengthened when the kills come
    // before the saves, shortened when they come after, so that they fall around the saves
    // however fast the machine runs them.
    int delaiMax = 2000;  // microseconds
    int64_t ventes = 0;
    int64_t changements = 0;

    for (int tour = 0; tour < static_cast<int>(tours); ++tour) {
        SCOPED_TRACE("tour " + std::to_string(tour));
        const auto sort = [&] {
            const int t = tirage(0, 99);
            return t < 15 ? Sort::tueEnSession : t < 35 ? Sort::tueEnEnregistrement : Sort::quitte;
        };
        // One round in four holds the saves behind a lock on the clients: the tills killed there
        // had sent their save whole, which the server makes or not once the lock is free.
        const bool retenu = tour % 4 == 3;
        // A client added and a state changed; the client of the round before removed.
        const int64_t changementsDuResponsable = attendu.ajoute ? 3 : 2;
        const Tour seances = tirerTour(tirage, attendu, tour, CAISSES_MAX);
        std::vector<Caisse> caisses;
        const auto lancer = [&](const Seance& seance) {
            caisses.push_back({caisse(), seance, sort()});
            caisses.back().programme->taper(seance.saisie);
        };
        lancer(seances.responsable);
        for (const Seance& kiosque : seances.kiosques)
            lancer(kiosque);
        // Every till has loaded and waits at its menu, holding its client or the manager's
        // place; they quit, or die, in a random order.
        for (Caisse& c : caisses) {
            for (int menu = 0; menu < c.seance.menus; ++menu) {
                ASSERT_TRUE(c.programme->attendre(MENU)) << c.programme->sortie();
            }
        }
        if (tour % 20 == 1) {
            couperConnexions();
            ASSERT_TRUE(attendreFinDesConnexions(20s));
            EntrepotPostgresql autre(conninfo());
            EXPECT_EQ(autre.ouvrir(SorteSession::responsable).refus,
                      Acces::Refus::responsableOccupe);
            ASSERT_TRUE(autre.ouvrir(SorteSession::client).accorde());
            for (const Caisse& c : caisses) {
                if (c.seance.numero == 0) continue;
                EXPECT_EQ(autre.reserverClient(c.seance.numero).issue, Reservation::Issue::occupee);
            }
        }
        std::shuffle(caisses.begin(), caisses.end(), hasard);
        if (retenu) bloqueur.executer("BEGIN; LOCK TABLE clients IN EXCLUSIVE MODE");
        int retenus = 0;
        for (Caisse& c : caisses) {
            bilan.caisses++;
            if (c.sort == Sort::tueEnSession) {
                (void)c.programme->tuer();
                bilan.tuesEnSession++;
                continue;
            }
            c.programme->taper(c.seance.quitter);
            ++retenus;
            if (c.sort == Sort::tueEnEnregistrement && !retenu) {
                std::this_thread::sleep_for(std::chrono::microseconds(tirage(0, delaiMax)));
                (void)c.programme->tuer();
                bilan.tuesAuHasard++;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(tirage(0, 1000)));
        }
        if (retenu) {
            ASSERT_TRUE(attendreEnregistrementsRetenus(retenus));
            for (Caisse& c : caisses) {
                if (c.sort != Sort::tueEnEnregistrement) continue;
                (void)c.programme->tuer();
                bilan.tuesRetenus++;
            }
            bloqueur.executer("COMMIT");
        }
        for (Caisse& c : caisses) {
            if (c.sort != Sort::quitte) continue;
            const Execution e = c.programme->terminer();
            EXPECT_EQ(e.erreurs, "");
            EXPECT_EQ(e.statut, 0);
            EXPECT_TRUE(e.sortie.ends_with("Au revoir !\n")) << e.sortie;
        }
        // The server ends a dead till's connection, and with it what the till held.
        ASSERT_TRUE(attendreFinDesConnexions(20s));

        // The save of a till killed at a random moment is in the base or it is not; which one,
        // the base tells. All of it or none of it: what follows checks every row against that.
        const Lu lu = lire(conninfo());
        const std::string registre = EntrepotPostgresql(conninfo()).exporter().donnees.ventes;
        // The clients whose sale this round's saves put in the record: a kiosk that sold as
        // much as its kitty paid leaves the kitty as it was, and only the record tells.
        std::set<int32_t> vendus;
        {
            struct Nouvelles final : ReceveurVentes {
                void entree(const EntreeVentes& e) override {
                    if (++vues > deja && e.sorte == EntreeVentes::Sorte::vente)
                        clients.insert(e.numClient);
                }
                void illisible(std::size_t) override {}
                int64_t deja = 0;
                int64_t vues = 0;
                std::set<int32_t> clients;
            } nouvelles;
            nouvelles.deja = ventes + changements;
            SourceMemoire source(registre);
            lireVentes(source, registre.size(), nouvelles);
            vendus = nouvelles.clients;
        }
        Attendu apres = attendu;
        for (const Caisse& c : caisses) {
            const int numero = c.seance.numero;
            bool enregistree = c.sort == Sort::quitte;
            if (c.sort == Sort::tueEnEnregistrement) {
                enregistree =
                    numero == 0 ? cagnotteLue(lu, 100 + tour) >= 0 : vendus.contains(numero);
            }
            if (c.sort == Sort::tueEnEnregistrement && !retenu) {
                if (enregistree) bilan.tuesAuHasardEnregistres++;
                delaiMax =
                    std::clamp(enregistree ? delaiMax * 9 / 10 : delaiMax * 11 / 10, 200, 200000);
            }
            if (enregistree) enregistrer(apres, seances, c.seance);
            if (enregistree)
                (numero == 0 ? changements : ventes) += numero == 0 ? changementsDuResponsable : 1;
        }
        attendu = apres;
        ASSERT_EQ(lu.textes, attendu.clients() + "--\n" + attendu.articles() + "--\n");
        // The record holds each save that was made, once, and accounts for every kitty.
        const Rapprochement r = rapprocher(registre, encoder(lu.clients));
        ASSERT_EQ(r.ventes, ventes);
        ASSERT_EQ(r.changements, changements);
        const LectureMotDePasse mdp = EntrepotPostgresql(conninfo()).lireMotDePasse();
        ASSERT_TRUE(mdp.stocke.has_value());
        ASSERT_EQ(encoder(*mdp.stocke), "erxwltxh 3");

        // Nothing stays held: a new session takes the manager's place and every client.
        ASSERT_EQ(sql().valeur("SELECT count(*) FROM pg_locks l JOIN pg_database d ON d.oid = "
                               "l.database WHERE l.locktype = 'advisory' AND d.datname = "
                               "current_database()"),
                  "0");
        passerLaGrace();
        EntrepotPostgresql apresCoup(conninfo());
        ASSERT_TRUE(apresCoup.ouvrir(SorteSession::responsable).accorde());
        for (int32_t i = 0; i < lu.clients.nb; ++i) {
            ASSERT_EQ(apresCoup.reserverClient(lu.clients.numClient[rang(i)]).issue,
                      Reservation::Issue::accordee);
        }
    }
    std::cout << tours << " tours, " << bilan.caisses << " caisses : " << bilan.tuesEnSession
              << " tuées en session, " << bilan.tuesRetenus
              << " tuées dans leur enregistrement retenu, " << bilan.tuesAuHasard
              << " tuées au hasard après leur sortie (" << bilan.tuesAuHasardEnregistres
              << " enregistrées)\n";
}

}  // namespace
