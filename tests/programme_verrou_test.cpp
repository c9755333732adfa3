// Programs on one data folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "outils.hpp"

namespace {

const std::string ARTICLES = "\t 1\t  2.50\t 3.00\t 12.50\n";
const std::string CLIENTS = "1 12.50 0\n2 0.00 0\n";

class Verrou : public testing::Test {
  protected:
    Verrou() {
        dossier.ecrire("donnee/articles.txt", ARTICLES);
        dossier.ecrire("donnee/client.txt", CLIENTS);
        dossier.ecrire("donnee/promotion.txt", "");
        dossier.ecrire("donnee/mdp.txt", "erxwltxh 3");  // "boutique"
    }
    DossierDeTravail dossier;
};

TEST_F(Verrou, UnDossierAbsentNePrendAucunVerrou) {
    std::filesystem::remove_all(dossier.chemin() / "donnee");
    const Execution e = lancerProgramme(dossier.chemin(), "2\n");
    EXPECT_EQ(e.erreurs, "fopen: No such file or directory\nfopen: No such file or directory\n");
    EXPECT_FALSE(dossier.existe("donnee"));
}

}  // namespace
