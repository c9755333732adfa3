// Saves that fail, through the built program: a disk that fills, a file that cannot be
// replaced, a missing data folder. The former files stay byte for byte, the failing file's
// message is printed, nothing is announced as saved, and the exit status says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "outils.hpp"

namespace {

namespace fs = std::filesystem;

const std::string ARTICLES = "\t 1\t  2.50\t 3.00\t 12.50\n\t 2\t  1.20\t 0.80\t 4.99\n";
const std::string CLIENTS = "1 12.50 0\n2 0.00 0\n";
const std::string REDUCTIONS = "2\t10\n";
const std::string MDP = "erxwltxh 3";  // "boutique"

class SauvegardeEchouee : public testing::Test {
  protected:
    SauvegardeEchouee() {
        dossier.ecrire("donnee/articles.txt", ARTICLES);
        dossier.ecrire("donnee/client.txt", CLIENTS);
        dossier.ecrire("donnee/promotion.txt", REDUCTIONS);
        dossier.ecrire("donnee/mdp.txt", MDP);
    }
    // Exactly the four files, each as it was: no temporary file is left behind either.
    void verifierIntacts() const {
        EXPECT_EQ(dossier.lire("donnee/articles.txt"), ARTICLES);
        EXPECT_EQ(dossier.lire("donnee/client.txt"), CLIENTS);
        EXPECT_EQ(dossier.lire("donnee/promotion.txt"), REDUCTIONS);
        EXPECT_EQ(dossier.lire("donnee/mdp.txt"), MDP);
        EXPECT_EQ(nomsSansVerrous(dossier.chemin() / "donnee").size(), 4u);
    }
    DossierDeTravail dossier;
};

// Changes every table, so that each save has something new to write.
const std::string SESSION_RESPONSABLE = "1\nboutique\n3\n9\n8\n3\n1\n1\n1\n11\n1\n50\n14\n";

TEST_F(SauvegardeEchouee, DisquePleinPendantLesSauvegardesDuResponsable) {
    // No file may grow at all: every save fails in the middle of its write.
    const Execution e =
        lancerProgramme(dossier.chemin(), SESSION_RESPONSABLE, {.limiteTailleFichier = 0});
    EXPECT_EQ(e.statut, 1);
    EXPECT_TRUE(e.sortie.ends_with("Vous choisissez: Au revoir !\n")) << e.sortie;
    EXPECT_EQ(e.erreurs, std::string("\n Problème ouverture ficher\n") + AUCUNE_MODIFICATION);
    verifierIntacts();
}

TEST_F(SauvegardeEchouee, DisquePleinALaSauvegardeDuClient) {
    const Execution e = lancerProgramme(dossier.chemin(), "2\n2\n0\n100\n100\n3\n1\n2\n9\n0\n",
                                        {.limiteTailleFichier = 0});
    EXPECT_EQ(e.statut, 1);
    EXPECT_TRUE(e.sortie.ends_with("Payement effectué.\nAu revoir !\n"));
    EXPECT_EQ(e.erreurs,
              "fopen: File too large\nAttention : la cagnotte du client 2 n'a pas été "
              "enregistrée.\n");
    verifierIntacts();
}

TEST_F(SauvegardeEchouee, UnFichierQuiNePeutEtreRemplace) {
    // A folder in place of the reduction file: it cannot be loaded nor replaced, so the quit
    // replaces none of the three.
    fs::remove(dossier.chemin() / "donnee/promotion.txt");
    fs::create_directory(dossier.chemin() / "donnee/promotion.txt");
    const Execution e = lancerProgramme(dossier.chemin(), "1\nboutique\n3\n9\n14\n");
    EXPECT_EQ(e.statut, 1);
    EXPECT_TRUE(e.sortie.ends_with("Vous choisissez: Au revoir !\n")) << e.sortie;
    EXPECT_EQ(e.erreurs, std::string("Problème ouverture fichierProblème ouverture fichier.\n") +
                             AUCUNE_MODIFICATION);
    EXPECT_TRUE(fs::is_directory(dossier.chemin() / "donnee/promotion.txt"));
    EXPECT_EQ(dossier.lire("donnee/client.txt"), CLIENTS);
    EXPECT_EQ(dossier.lire("donnee/articles.txt"), ARTICLES);
    EXPECT_EQ(nomsSansVerrous(dossier.chemin() / "donnee").size(), 4u);
}

TEST_F(SauvegardeEchouee, SansDossierDeDonnees) {
    fs::remove_all(dossier.chemin() / "donnee");
    // The password file is needed to log in: without the folder, the login stops there.
    const Execution responsable = lancerProgramme(dossier.chemin(), "1\nboutique\n");
    EXPECT_TRUE(responsable.sortie.ends_with("\t Problème ouverture fichier !\n"));

    const Execution client = lancerProgramme(dossier.chemin(), "2\n");
    EXPECT_EQ(client.erreurs,
              "fopen: No such file or directory\nfopen: No such file or directory\n");
    EXPECT_FALSE(dossier.existe("donnee"));
}

}  // namespace
