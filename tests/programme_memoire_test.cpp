// Whatever arrives on standard input, the program keeps working in bounded memory: a number, a
// word, the password line and a discarded line of 100 MB each cost no more than a normal
// session, give or take a few MB.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "outils.hpp"

namespace {

struct Mesure {
    std::string sortie;
    long memoireMaxKo = 0;
    int statut = -1;
};

// Runs the program through a small launcher: a child forked from this large test process would
// count the test's own memory in its peak.
Mesure mesurer(const DossierDeTravail& dossier, const std::string& saisie) {
    dossier.ecrire("entree.txt", saisie);
    const std::string commande = std::string(BOUTIQUE_CHRONOMETRE) + " '" +
                                 (dossier.chemin() / "entree.txt").string() + "' '" +
                                 (dossier.chemin() / "sortie.txt").string() + "' '" +
                                 dossier.chemin().string() + "' " + BOUTIQUE_BINAIRE;
    Mesure mesure;
    FILE* rapport = popen(commande.c_str(), "r");
    if (rapport == nullptr) return mesure;
    double secondes = 0;
    if (std::fscanf(rapport, "%lf %ld", &secondes, &mesure.memoireMaxKo) != 2) {
        mesure.memoireMaxKo = -1;
    }
    mesure.statut = pclose(rapport);
    mesure.sortie = dossier.lire("sortie.txt");
    return mesure;
}

constexpr std::size_t CENT_MO = 100u << 20;
constexpr long MARGE_KO = 4096;

class Memoire : public testing::Test {
  protected:
    Memoire() {
        dossier.ecrire("donnee/articles.txt", "\t 1\t  2.50\t 3.00\t 12.50\n");
        dossier.ecrire("donnee/client.txt", "1 12.50 0\n");
        dossier.ecrire("donnee/promotion.txt", "");
        dossier.ecrire("donnee/mdp.txt", "erxwltxh 3");
    }
    DossierDeTravail dossier;
};

TEST_F(Memoire, CentMegaOctetsDUnJetonOuDUneLigne) {
    const Mesure normale = mesurer(dossier, "1\nboutique\n7\n14\n");
    ASSERT_TRUE(normale.sortie.ends_with("Au revoir !\n"));
    struct Cas {
        const char* nom;
        std::string saisie;
        const char* fin;
    };
    const std::string chiffres(CENT_MO, '7');
    const std::string lettres(CENT_MO, 'a');
    const std::vector<Cas> cas = {
        {"nombre (choix du menu)", "1\nboutique\n" + chiffres + "\n14\n", "Au revoir !\n"},
        {"réel (volume du véhicule)", "2\n1\n0\n" + chiffres + "\n5\n5\n9\n0\n", "Au revoir !\n"},
        {"mot (nouveau mot de passe)", "1\nboutique\n13\n1\n" + lettres + "\n14\n",
         "Au revoir !\n"},
        {"ligne du mot de passe", "1\n" + lettres + "\n",
         "+--------------------------------------------------+\n"},
        {"ligne jetée (réponse refusée)", "1\nboutique\nz" + lettres + " " + chiffres + "\n14\n",
         "Au revoir !\n"},
    };
    std::cout << "session normale : " << normale.memoireMaxKo << " Ko\n";
    for (const Cas& c : cas) {
        const Mesure e = mesurer(dossier, c.saisie);
        std::cout << c.nom << " : " << e.memoireMaxKo << " Ko\n";
        EXPECT_EQ(e.statut, 0) << c.nom;
        EXPECT_GT(e.memoireMaxKo, 0) << c.nom;
        EXPECT_TRUE(e.sortie.ends_with(c.fin)) << c.nom;
        EXPECT_LT(e.sortie.size(), 100'000u) << c.nom;  // nothing of the token is echoed back
#ifndef BOUTIQUE_SOUS_SANITIZER
        EXPECT_LE(e.memoireMaxKo, normale.memoireMaxKo + MARGE_KO) << c.nom;
#endif
    }
}

}  // namespace
