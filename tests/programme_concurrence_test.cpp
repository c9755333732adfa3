// Up to eight kiosks and the manager, started together and quitting in a random order, round
// after round on one data folder: no update is ever lost. Each kitty is its start plus the sum
// of its sessions' differences, every change of the manager is there, and every file is whole.
// BOUTIQUE_TOURS sets the number of rounds (a few by default), BOUTIQUE_GRAINE the seed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "outils.hpp"
#include "rapprochement.hpp"
#include "seances_concurrentes.hpp"
#include "tirage.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int BORNES_MAX = 8;

// A session started with what it types before its menu.
struct Session {
    std::unique_ptr<ProgrammeEnCours> programme;
    Seance seance;
};

TEST(Concurrence, AucuneMiseAJourPerdue) {
    Tirage tirage("BOUTIQUE_TOURS", 8, "tours");
    SCOPED_TRACE(tirage.trace());
    const unsigned long tours = tirage.compte;
    std::mt19937& hasard = tirage.hasard;

    DossierDeTravail dossier;
    Attendu attendu;
    dossier.ecrire("donnee/articles.txt", attendu.articles());
    dossier.ecrire("donnee/client.txt", attendu.clients());
    dossier.ecrire("donnee/promotion.txt", "");
    dossier.ecrire("donnee/mdp.txt", "erxwltxh 3");  // "boutique"

    int64_t ventes = 0;
    int64_t changements = 0;
    for (int numero = 0; numero < static_cast<int>(tours); ++numero) {
        SCOPED_TRACE("tour " + std::to_string(numero));
        const Tour tour = tirerTour(tirage, attendu, numero, BORNES_MAX);
        std::vector<Session> sessions;
        const auto lancer = [&](const Seance& seance) {
            sessions.push_back({std::make_unique<ProgrammeEnCours>(dossier.chemin()), seance});
            sessions.back().programme->taper(seance.saisie);
        };
        lancer(tour.responsable);
        for (const Seance& kiosque : tour.kiosques)
            lancer(kiosque);

        // Every session has loaded and waits at its menu; they quit in a random order.
        for (Session& s : sessions) {
            for (int menu = 0; menu < s.seance.menus; ++menu) {
                ASSERT_TRUE(s.programme->attendre(MENU)) << s.programme->sortie();
            }
        }
        std::shuffle(sessions.begin(), sessions.end(), hasard);
        for (Session& s : sessions) {
            s.programme->taper(s.seance.quitter);
            std::this_thread::sleep_for(std::chrono::microseconds(tirage(0, 3000)));
        }
        for (Session& s : sessions) {
            const Execution e = s.programme->terminer();
            EXPECT_EQ(e.erreurs, "");
            EXPECT_EQ(e.statut, 0);
            EXPECT_TRUE(e.sortie.ends_with("Au revoir !\n"));
            enregistrer(attendu, tour, s.seance);
        }

        ASSERT_EQ(dossier.lire("donnee/client.txt"), attendu.clients());
        ASSERT_EQ(dossier.lire("donnee/articles.txt"), attendu.articles());
        ASSERT_EQ(dossier.lire("donnee/promotion.txt"), "");
        ASSERT_EQ(dossier.lire("donnee/mdp.txt"), "erxwltxh 3");
        ASSERT_EQ(nomsSansVerrous(dossier.chemin() / "donnee").size(), 5u);
        // Every sale and every change is in the record once, and accounts for every kitty.
        ventes += static_cast<int64_t>(tour.kiosques.size());
        changements += numero > 0 ? 3 : 2;  // a client added, a state changed, the last one removed
        const Rapprochement r =
            rapprocher(dossier.lire("donnee/ventes.txt"), dossier.lire("donnee/client.txt"));
        ASSERT_EQ(r.ventes, ventes);
        ASSERT_EQ(r.changements, changements);
    }
}

TEST(Concurrence, PlusieursBornesPourLesMemesClients) {
    // Kiosks load together, then take their numbers one after the other, several of them for
    // the same client: each works from the balance the previous ones left, so that no kitty is
    // spent twice, none goes below zero, and each is its start plus the sessions' differences.
    Tirage tirage("BOUTIQUE_TOURS", 8, "tours");
    SCOPED_TRACE(tirage.trace());
    const unsigned long tours = tirage.compte;
    constexpr int NB_SERVIS = 3;  // few clients, so that kiosks meet on them
    DossierDeTravail dossier;
    Attendu attendu;
    for (int numero = 1; numero <= NB_CLIENTS; ++numero)
        attendu.cagnottes[static_cast<std::size_t>(numero)] = 5;
    dossier.ecrire("donnee/articles.txt", attendu.articles());
    dossier.ecrire("donnee/client.txt", attendu.clients());

    for (int tour = 0; tour < static_cast<int>(tours); ++tour) {
        SCOPED_TRACE("tour " + std::to_string(tour));
        std::vector<std::unique_ptr<ProgrammeEnCours>> bornes;
        const auto nb = static_cast<std::size_t>(tirage(2, BORNES_MAX));
        for (std::size_t i = 0; i < nb; ++i) {
            bornes.push_back(std::make_unique<ProgrammeEnCours>(dossier.chemin()));
            bornes.back()->taper("2\n");
            ASSERT_TRUE(bornes.back()->attendre("Veuillez saisir votre numéro de client : "));
        }
        for (const auto& borne : bornes) {
            const int numero = tirage(1, NB_SERVIS);
            int& cagnotte = attendu.cagnottes[static_cast<std::size_t>(numero)];
            const int quantite = tirage(1, 5);  // each unit costs 10.00 and credits 1.00
            const int deduction = tirage(0, 3 * quantite);
            borne->taper(std::to_string(numero) + "\n0\n1000\n1000\n3\n1\n" +
                         std::to_string(quantite) + "\n9\n" +
                         (deduction == 0 ? "0\n" : "1\n" + std::to_string(deduction) + "\n"));
            const Execution e = borne->terminer();
            EXPECT_EQ(e.statut, 0) << e.erreurs;
            cagnotte += quantite;
            if (deduction <= cagnotte) {
                cagnotte -= deduction;
                EXPECT_EQ(e.erreurs, "");
            } else {
                EXPECT_NE(e.erreurs.find("Cagnotte insuffisante"), std::string::npos);
            }
            ASSERT_EQ(dossier.lire("donnee/client.txt"), attendu.clients());
        }
    }
}

// ---- a kiosk that opened before another session changed its client ----

const std::string NUMERO_CLIENT = "Veuillez saisir votre numéro de client : ";
// Client 1 of the sample data (12.50 in the kitty) takes two units of article 1 (12.50 each,
// crediting 2.50) and asks to take 15.00 from the kitty at the checkout.
const std::string ACHAT_CLIENT_1 = "1\n0\n100\n100\n3\n1\n2\n9\n1\n15\n";

class KiosqueEnAttente : public testing::Test {
  protected:
    void SetUp() override {
        fs::copy(BOUTIQUE_EXEMPLE, dossier.chemin() / "donnee",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        kiosque = std::make_unique<ProgrammeEnCours>(dossier.chemin());
        kiosque->taper("2\n");
        ASSERT_TRUE(kiosque->attendre(NUMERO_CLIENT)) << kiosque->sortie();
    }

    DossierDeTravail dossier;
    std::unique_ptr<ProgrammeEnCours> kiosque;  // loaded, not yet told its client
};

TEST_F(KiosqueEnAttente, UneCagnotteNeSeDepensePasDeuxFois) {
    const Execution autre = lancerProgramme(dossier.chemin(), "2\n" + ACHAT_CLIENT_1);
    ASSERT_EQ(autre.statut, 0) << autre.erreurs;
    ASSERT_TRUE(dossier.lire("donnee/client.txt").starts_with("1 0.00 0\n"));

    // The kiosk that loaded 12.50 works from the 0.00 that stands when it takes the number.
    kiosque->taper(ACHAT_CLIENT_1);
    const Execution e = kiosque->terminer();
    EXPECT_EQ(e.statut, 0);
    EXPECT_NE(e.sortie.find("Cagnotte totale : 2.50 euros\n"), std::string::npos);
    EXPECT_EQ(e.erreurs,
              "\033[31mERREUR : Cagnotte insuffisante. Impossible de déduire la "
              "cagnotte.\033[0m\n ");
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 2.50 0\n2 0.00 0\n3 40.00 1\n4 5.25 0\n");
}

TEST_F(KiosqueEnAttente, UneSuspensionFaiteEntreTempsEstVue) {
    const Execution responsable = lancerProgramme(dossier.chemin(), "1\nboutique\n5\n1\n1\n14\n");
    ASSERT_EQ(responsable.statut, 0) << responsable.erreurs;
    ASSERT_TRUE(dossier.lire("donnee/client.txt").starts_with("1 12.50 1\n"));

    kiosque->taper(ACHAT_CLIENT_1);
    const Execution e = kiosque->terminer();
    EXPECT_EQ(e.statut, 0);
    EXPECT_EQ(e.erreurs, "");
    EXPECT_NE(e.sortie.find("Vous ne pourrez pas utiliser votre cagnotte car votre carte est "
                            "suspendu.\nPayement effectué.\n"),
              std::string::npos);
    // Credited, never spent.
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 15.00 1\n2 0.00 0\n3 40.00 1\n4 5.25 0\n");
}

}  // namespace
