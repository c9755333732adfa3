/*
 * Runs whole client sessions from scripted input and judges them by what they leave behind: exit
 * status, both output streams and the files in the data folder. Each test starts from its own copy
 * of the example shop, so what one session saves cannot reach the next. The three cases are a
 * completed purchase, which must save, an input that stops at a question, which must save nothing,
 * and a quit with an empty basket, which must record no sale.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "app/plateforme/machine.hpp"
#include "outils.hpp"

namespace {

namespace fs = std::filesystem;

// The exact bytes of the example client table, which the tests compare against after a session.
const std::string CLIENTS_EXEMPLE = "1 12.50 0\n2 0.00 0\n3 40.00 1\n4 5.25 0\n";

class ProgrammeClient : public testing::Test {
  protected:
    // The sales record is not among the copied files, so finding one later means that the session
    // created it. The last check stops a test before its body if the example clients have changed.
    void SetUp() override {
        for (const char* nom : {"articles.txt", "client.txt", "mdp.txt", "promotion.txt"})
            fs::copy_file(fs::path(BOUTIQUE_EXEMPLE) / nom, dossier.chemin() / "donnee" / nom);
        ASSERT_EQ(dossier.lire("donnee/client.txt"), CLIENTS_EXEMPLE);
    }
    // As a set, the names compare whatever the directory order, and one extra or missing file
    // fails the test.
    [[nodiscard]] std::set<std::string> fichiers() const {
        const std::vector<std::string> noms = nomsSansVerrous(dossier.chemin() / "donnee");
        return {noms.begin(), noms.end()};
    }
    DossierDeTravail dossier;
};

// Line ends count as plain whitespace here, so the fields of successive lines follow one another
// in a single list.
std::vector<std::string> champsDe(const std::string& texte) {
    std::istringstream flux(texte);
    std::vector<std::string> champs;
    for (std::string champ; flux >> champ;)
        champs.push_back(champ);
    return champs;
}

TEST_F(ProgrammeClient, UneSessionScripteeEnregistreLaCagnotte) {
    // Client 2 buys 15 units at 4.99: the kitty's tenth, computed in double precision, is
    // 7.48499966 in single precision, so 7.48 (not 7.49) is shown and saved.
    const Execution e = lancerProgramme(dossier.chemin(), "2\n2\n0\n100\n100\n3\n2\n15\n9\n0\n");
    EXPECT_EQ(e.statut, 0);
    EXPECT_EQ(e.erreurs, "");
    // The totals are those of 15 units: 15 x 1.20 = 18.00, 15 x 0.80 = 12.00 and 15 x 4.99 =
    // 74.85.
    EXPECT_NE(e.sortie.find("2\t 15\t 1.20\t 0.80\t 4.99\t 18.00\t 12.00\t 74.85\n"
                            "Prix total à payer: 74.85 euros\n"
                            "Cagnotte totale : 7.48 euros\n"),
              std::string::npos);
    EXPECT_TRUE(e.sortie.ends_with(
        "Cagnotte totale : 7.48 euros\n"
        "Voulez-vous déduire de votre cagnotte avant de quitter ? (1 pour Oui, 0 pour Non) : "
        "Payement effectué.\nAu revoir !\n"));
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 12.50 0\n2 7.48 0\n3 40.00 1\n4 5.25 0\n");
    EXPECT_EQ(fichiers(), (std::set<std::string>{"articles.txt", "client.txt", "mdp.txt",
                                                 "promotion.txt", "ventes.txt"}));
    // The sale, named by the session and stamped with the till, the machine's name by default.
    const std::string vente = dossier.lire("donnee/ventes.txt");
    const std::vector<std::string> champs = champsDe(vente);
    // The sale's line gives fields 0 to 17 and its one article line fields 18 to 23; field 19
    // repeats the sale's identifier, which ties the two together.
    ASSERT_EQ(champs.size(), 24u) << vente;
    EXPECT_EQ(champs[0], "vente");
    EXPECT_EQ(champs[1].size(), 32u);
    EXPECT_EQ(champs[3], nomDeLaMachine());
    EXPECT_EQ(champs[18], "ligne");
    EXPECT_EQ(champs[19], champs[1]);
    EXPECT_NE(vente.find(" 2 0.00 7.48 1 1 6 74.85 0.00 7.48 74.85 18.00 12.00 - 1\nligne "),
              std::string::npos)
        << vente;
    EXPECT_TRUE(vente.ends_with(" 2 15 4.99 74.85\n")) << vente;
}

TEST_F(ProgrammeClient, LaFinDeSaisieAUneQuestionTermineSansRienEnregistrer) {
    struct Cas {
        const char* saisie;
        const char* finSortie;
        const char* finErreurs;
    };
    // Each input runs out at a later question than the one before; the last has 2 units of article
    // 1 in the basket and stops at the final question before quitting.
    for (const Cas& cas : {
             Cas{"2\n", "Veuillez saisir votre numéro de client : \n", ""},
             Cas{"2\n2\n1\n", "Entrez le budget à ne pas dépasser : \n", ""},
             Cas{"2\n2\n0\n5\n5\nabc", "Vous choisissez: \n",
                 "\033[31mERREUR : Veuillez entrer un choix valide :\033[0m "},
             Cas{"2\n2\n0\n100\n100\n3\n1\n2\n9\n",
                 "avant de quitter ? (1 pour Oui, 0 pour Non) : \n", ""},
         }) {
        const Execution e = lancerProgramme(dossier.chemin(), cas.saisie);
        EXPECT_EQ(e.statut, 0) << cas.saisie;
        EXPECT_TRUE(e.sortie.ends_with(cas.finSortie)) << cas.saisie;
        EXPECT_TRUE(e.erreurs.ends_with(cas.finErreurs)) << cas.saisie;
        EXPECT_EQ(dossier.lire("donnee/client.txt"), CLIENTS_EXEMPLE) << cas.saisie;
        EXPECT_EQ(fichiers(),
                  (std::set<std::string>{"articles.txt", "client.txt", "mdp.txt", "promotion.txt"}))
            << cas.saisie;
    }
}

TEST_F(ProgrammeClient, UnPanierVideNeVendRien) {
    // Unlike an input that runs out, this session answers the quit to its end.
    const Execution e = lancerProgramme(dossier.chemin(), "2\n2\n0\n5\n5\n9\n0\n");
    EXPECT_EQ(e.statut, 0) << e.erreurs;
    EXPECT_TRUE(e.sortie.ends_with("Payement effectué.\nAu revoir !\n"));
    EXPECT_FALSE(dossier.existe("donnee/ventes.txt"));
}

}  // namespace
