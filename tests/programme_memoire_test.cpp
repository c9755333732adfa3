// Whatever arrives on standard input, the program keeps working in bounded memory: a number, a
// word, the password line and a discarded line of 100 MB each cost no more than a normal
// session, give or take a few MB.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "outils.hpp"

extern char** environ;

namespace {

struct Mesure {
    std::string sortie;
    long memoireMaxKo = 0;
    double secondes = 0;
    int statut = -1;
};

// Runs the program through a small launcher: a child started from this large test process would
// count the test's own memory in its peak. No shell comes between, so any path will do.
Mesure mesurer(const DossierDeTravail& dossier, const std::string& saisie) {
    dossier.ecrire("entree.txt", saisie);
    const std::string entree = (dossier.chemin() / "entree.txt").string();
    const std::string sortie = (dossier.chemin() / "sortie.txt").string();
    const std::string dossierDuProgramme = dossier.chemin().string();
    const std::array<const char*, 6> argv = {BOUTIQUE_CHRONOMETRE, entree.c_str(),
                                             sortie.c_str(),       dossierDuProgramme.c_str(),
                                             BOUTIQUE_BINAIRE,     nullptr};
    Mesure mesure;
    std::array<int, 2> tube{};
    if (pipe(tube.data()) != 0) return mesure;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, tube[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, tube[0]);
    posix_spawn_file_actions_addclose(&actions, tube[1]);
    pid_t pid = -1;
    const int lance = posix_spawn(&pid, BOUTIQUE_CHRONOMETRE, &actions, nullptr,
                                  const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(tube[1]);
    std::string rapport;
    std::array<char, 256> tampon{};
    for (ssize_t n; (n = read(tube[0], tampon.data(), tampon.size())) > 0;)
        rapport.append(tampon.data(), static_cast<std::size_t>(n));
    close(tube[0]);
    if (lance != 0) return mesure;
    int statut = 0;
    waitpid(pid, &statut, 0);
    mesure.statut = WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
    if (std::sscanf(rapport.c_str(), "%lf %ld", &mesure.secondes, &mesure.memoireMaxKo) != 2) {
        mesure.memoireMaxKo = -1;
    }
    mesure.sortie = dossier.lire("sortie.txt");
    return mesure;
}

constexpr std::size_t CENT_MO = 100u << 20;
constexpr long MARGE_KO = 4096;
// Reading what a bound lets through (a MiB of blanks, at each of three reads) takes a few
// milliseconds, and ten times as long under the sanitizers; reading 100 MB takes seconds.
#ifdef BOUTIQUE_SOUS_SANITIZER
constexpr double MARGE_SECONDES = 0.5;
#else
constexpr double MARGE_SECONDES = 0.05;
#endif

std::string chiffres() {
    return std::string(CENT_MO, '7');
}
std::string lettres() {
    return std::string(CENT_MO, 'a');
}

struct Cas {
    const char* nom;
    std::string (*saisie)();
    const char* fin;
};

const Cas CAS[] = {
    {"NombreDuMenu", [] { return "1\nboutique\n" + chiffres() + "\n14\n"; }, "Au revoir !\n"},
    {"ReelDuVolume", [] { return "2\n1\n0\n" + chiffres() + "\n5\n5\n9\n0\n"; }, "Au revoir !\n"},
    {"MotDuNouveauMotDePasse", [] { return "1\nboutique\n13\n1\n" + lettres() + "\n14\n"; },
     "Au revoir !\n"},
    {"LigneDuMotDePasse", [] { return "1\n" + lettres() + "\n"; },
     "+--------------------------------------------------+\n"},
    {"LigneJeteeApresUnRefus",
     [] { return "1\nboutique\nz" + lettres() + " " + chiffres() + "\n14\n"; }, "Au revoir !\n"},
};

void PrintTo(const Cas& cas, std::ostream* os) {
    *os << cas.nom;
}

// One test per case, so that ctest runs them side by side.
class Memoire : public testing::TestWithParam<Cas> {
  protected:
    Memoire() {
        dossier.ecrire("donnee/articles.txt", "\t 1\t  2.50\t 3.00\t 12.50\n");
        dossier.ecrire("donnee/client.txt", "1 12.50 0\n");
        dossier.ecrire("donnee/promotion.txt", "");
        dossier.ecrire("donnee/mdp.txt", "erxwltxh 3");
    }
    DossierDeTravail dossier;
};

TEST_P(Memoire, CentMegaOctetsCommeUneSessionNormale) {
    const Mesure normale = mesurer(dossier, "1\nboutique\n7\n14\n");
    ASSERT_TRUE(normale.sortie.ends_with("Au revoir !\n"));
    const Mesure e = mesurer(dossier, GetParam().saisie());
    std::cout << "session normale : " << normale.memoireMaxKo << " Ko, ce cas : " << e.memoireMaxKo
              << " Ko\n";
    EXPECT_EQ(e.statut, 0);
    EXPECT_GT(e.memoireMaxKo, 0);
    EXPECT_TRUE(e.sortie.ends_with(GetParam().fin));
    EXPECT_LT(e.sortie.size(), 100'000u);  // nothing of the token is echoed back
#ifndef BOUTIQUE_SOUS_SANITIZER
    EXPECT_LE(e.memoireMaxKo, normale.memoireMaxKo + MARGE_KO);
#endif
}

INSTANTIATE_TEST_SUITE_P(Saisies, Memoire, testing::ValuesIn(CAS));

// A data file of 6 GB (a table's worth of records, then holes that read as zero bytes) loads as
// quickly and in as little memory as a normal one: reading stops where the table does.
TEST(DonneesEnormes, UnFichierDeSixGigaOctetsSeChargeCommeUnPetit) {
    constexpr std::uintmax_t SIX_GO = 6ull << 30;
    for (const char* fichier :
         {"donnee/articles.txt", "donnee/client.txt", "donnee/promotion.txt"}) {
        SCOPED_TRACE(fichier);
        DossierDeTravail dossier;
        dossier.ecrire("donnee/articles.txt", "\t 1\t  2.50\t 3.00\t 12.50\n");
        dossier.ecrire("donnee/client.txt", "1 12.50 0\n");
        dossier.ecrire("donnee/promotion.txt", "");
        dossier.ecrire("donnee/mdp.txt", "erxwltxh 3");
        const Mesure normale = mesurer(dossier, "1\nboutique\n7\n");
        std::string lignes;
        for (int i = 0; i < 150; ++i)
            lignes += std::to_string(i) + " 1 1 1\n";
        dossier.ecrire(fichier, lignes);
        std::filesystem::resize_file(dossier.chemin() / fichier, SIX_GO);
        const Mesure e = mesurer(dossier, "1\nboutique\n7\n");
        std::cout << "session normale : " << normale.memoireMaxKo << " Ko, " << normale.secondes
                  << " s ; avec 6 Go : " << e.memoireMaxKo << " Ko, " << e.secondes << " s\n";
        EXPECT_EQ(e.statut, 0);
        EXPECT_LT(e.secondes, 2.0);
#ifndef BOUTIQUE_SOUS_SANITIZER
        EXPECT_LE(e.memoireMaxKo, normale.memoireMaxKo + MARGE_KO);
#endif
    }
}

// A data file of any shape, records first and then 100 MB of one token, of blanks, of letters
// or of a mix, costs a kiosk session no more time or memory than the small file: its load, its
// reservation and its save each stop reading where no record can follow.
TEST(DonneesEnormes, UnFichierDeToutesFormesSeLitCommeUnPetit) {
    const std::string chiffres = std::string(CENT_MO, '7');
    struct Forme {
        const char* nom;
        std::string reste;
    };
    const Forme formes[] = {
        {"un nombre", chiffres},
        {"des blancs", std::string(CENT_MO, '\n')},
        {"des lettres", lettres()},
        {"un réel", "1 2." + chiffres},
        {"des blancs puis un nombre", std::string(CENT_MO / 2, ' ') + chiffres.substr(CENT_MO / 2)},
    };
    const std::string session = "2\n1\n0\n100\n100\n3\n1\n1\n9\n0\n";
    for (const Forme& forme : formes) {
        SCOPED_TRACE(forme.nom);
        DossierDeTravail dossier;
        dossier.ecrire("donnee/articles.txt", "\t 1\t  2.50\t 3.00\t 12.50\n");
        dossier.ecrire("donnee/client.txt", "1 12.50 0\n2 1.00 0\n");
        dossier.ecrire("donnee/promotion.txt", "");
        const Mesure normale = mesurer(dossier, session);
        ASSERT_TRUE(normale.sortie.ends_with("Au revoir !\n"));
        dossier.ecrire("donnee/articles.txt", "\t 1\t  2.50\t 3.00\t 12.50\n" + forme.reste);
        dossier.ecrire("donnee/client.txt", "1 12.50 0\n2 1.00 0\n" + forme.reste);
        const Mesure e = mesurer(dossier, session);
        std::cout << "session normale : " << normale.memoireMaxKo << " Ko, " << normale.secondes
                  << " s ; avec 100 Mo : " << e.memoireMaxKo << " Ko, " << e.secondes << " s\n";
        EXPECT_TRUE(e.sortie.ends_with("Au revoir !\n"));
        // The records before the shape are kept, the file whole beside them.
        EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 13.75 0\n2 1.00 0\n");
        EXPECT_EQ(std::filesystem::file_size(dossier.chemin() / "donnee/client.txt.bak"),
                  19 + forme.reste.size());
        EXPECT_LT(e.secondes, 2 * normale.secondes + MARGE_SECONDES);
#ifndef BOUTIQUE_SOUS_SANITIZER
        EXPECT_LE(e.memoireMaxKo, normale.memoireMaxKo + MARGE_KO);
#endif
    }
}

}  // namespace
