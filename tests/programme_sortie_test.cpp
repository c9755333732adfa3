// Standard output that fails (here a full device): the program says so on standard error, ends
// with status 1, and a session stops at its next question without saving anything.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "outils.hpp"

namespace {

namespace fs = std::filesystem;

TEST(SortieEnEchec, LeProgrammeLeDitEtFinitAvecLEtatUn) {
    DossierDeTravail dossier;
    for (const char* nom : {"articles.txt", "client.txt", "mdp.txt", "promotion.txt"})
        fs::copy_file(fs::path(BOUTIQUE_EXEMPLE) / nom, dossier.chemin() / "donnee" / nom);
    const std::string clients = dossier.lire("donnee/client.txt");
    const std::string message =
        std::string("boutique : erreur d'écriture : ") + std::strerror(ENOSPC) + "\n";

    struct Cas {
        std::vector<std::string> arguments;
        std::string saisie;
    };
    // Each session, were its output seen, would save: the manager adds client 99 and quits,
    // client 2 buys, pays and quits. Ten thousand wrong answers follow the client's session:
    // the program must not keep asking.
    std::string refus;
    for (int i = 0; i < 10000; ++i)
        refus += "x\n";
    const std::vector<Cas> cas = {
        {{"--help"}, ""},
        {{"-h"}, ""},
        {{"--version"}, ""},
        {{}, "1\nboutique\n3\n99\n14\n"},
        {{}, "2\n2\n0\n100\n100\n3\n2\n1\n9\n0\n" + refus},
    };
    for (const Cas& c : cas) {
        const Execution e = lancerProgramme(
            dossier.chemin(), c.saisie, {.arguments = c.arguments, .fichierSortie = "/dev/full"});
        const std::string ligne = c.arguments.empty() ? c.saisie.substr(0, 20) : c.arguments[0];
        EXPECT_EQ(e.statut, 1) << ligne;
        EXPECT_EQ(e.erreurs, message) << ligne;
        EXPECT_EQ(dossier.lire("donnee/client.txt"), clients) << ligne;
        EXPECT_EQ(nomsSansVerrous(dossier.chemin() / "donnee").size(), 4u) << ligne;
    }
}

TEST(FluxFermes, UnFluxFermeNePrendPasLaPlaceDUnFichier) {
    // Started with standard error closed, the program opens its lock file while a refused
    // answer still has an error to say: that text must go nowhere, not into the file.
    DossierDeTravail dossier;
    for (const char* nom : {"articles.txt", "client.txt", "mdp.txt", "promotion.txt"})
        fs::copy_file(fs::path(BOUTIQUE_EXEMPLE) / nom, dossier.chemin() / "donnee" / nom);
    dossier.ecrire("saisie", "2\n1\nx\n0\n100\n100\n9\n0\n");
    const std::string commande = "cd '" + dossier.chemin().string() + "' && '" +
                                 std::string(BOUTIQUE_BINAIRE) + "' < saisie > sortie 2>&-";
    ASSERT_EQ(std::system(commande.c_str()), 0);
    EXPECT_TRUE(dossier.lire("sortie").ends_with("Au revoir !\n"));
    EXPECT_EQ(dossier.lire("donnee/.verrous"), "");
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 12.50 0\n2 0.00 0\n3 40.00 1\n4 5.25 0\n");
}

}  // namespace
