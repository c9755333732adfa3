// Two programs on one data folder: the second one stops before it loads or saves anything.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "outils.hpp"

namespace {

const std::string OCCUPE =
    "Les données sont utilisées par une autre session. Réessayez plus tard.\n";
const char* const FICHIERS[] = {"donnee/articles.txt", "donnee/client.txt", "donnee/promotion.txt",
                                "donnee/mdp.txt"};

class Verrou : public testing::Test {
  protected:
    Verrou() {
        dossier.ecrire("donnee/articles.txt", "\t 1\t  2.50\t 3.00\t 12.50\n");
        dossier.ecrire("donnee/client.txt", "1 12.50 0\n");
        dossier.ecrire("donnee/promotion.txt", "");
        dossier.ecrire("donnee/mdp.txt", "erxwltxh 3");
    }

    // True while some other process holds the folder's lock.
    bool verrouille() const {
        const int fd = open((dossier.chemin() / "donnee").c_str(), O_RDONLY | O_DIRECTORY);
        const bool pris = flock(fd, LOCK_EX | LOCK_NB) != 0;
        close(fd);
        return pris;
    }

    void verifierIntacts(const std::vector<std::string>& avant) const {
        for (std::size_t i = 0; i < avant.size(); ++i) {
            EXPECT_EQ(dossier.lire(FICHIERS[i]), avant[i]) << FICHIERS[i];
        }
    }

    DossierDeTravail dossier;
};

// A first program that waits at the client menu with the lock held, until its input closes.
struct ProgrammeEnAttente {
    explicit ProgrammeEnAttente(const std::filesystem::path& dossier) {
        int tube[2];
        EXPECT_EQ(pipe(tube), 0);
        pid = fork();
        if (pid == 0) {
            dup2(tube[0], STDIN_FILENO);
            close(tube[0]);
            close(tube[1]);
            const int nul = open("/dev/null", O_WRONLY);
            dup2(nul, STDOUT_FILENO);
            dup2(nul, STDERR_FILENO);
            if (chdir(dossier.c_str()) != 0) _exit(127);
            execl(BOUTIQUE_BINAIRE, BOUTIQUE_BINAIRE, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(tube[0]);
        entree = tube[1];
        const std::string debut = "2\n1\n";
        EXPECT_EQ(write(entree, debut.data(), debut.size()), static_cast<ssize_t>(debut.size()));
    }
    ~ProgrammeEnAttente() {
        close(entree);  // the end of input ends it without saving
        int statut = 0;
        waitpid(pid, &statut, 0);
    }
    pid_t pid = -1;
    int entree = -1;
};

TEST_F(Verrou, UneSecondeSessionNeChargeNiNEnregistreRien) {
    std::vector<std::string> avant;
    for (const char* nom : FICHIERS)
        avant.push_back(dossier.lire(nom));
    {
        ProgrammeEnAttente premier(dossier.chemin());
        for (int essai = 0; essai < 500 && !verrouille(); ++essai) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(verrouille());

        const Execution client = lancerProgramme(dossier.chemin(), "2\n1\n0\n5\n5\n9\n0\n");
        EXPECT_TRUE(client.sortie.ends_with("Vous avez choisi l'interface client.\n"))
            << client.sortie;
        EXPECT_EQ(client.erreurs, OCCUPE);
        EXPECT_EQ(client.statut, 1);

        const Execution responsable = lancerProgramme(dossier.chemin(), "1\nboutique\n14\n");
        EXPECT_TRUE(
            responsable.sortie.ends_with("|| Mot de passe correct, bienvenue patron ! "
                                         "||\n+--------------------------------------"
                                         "------+\n"))
            << responsable.sortie;
        EXPECT_EQ(responsable.erreurs, OCCUPE);
        EXPECT_EQ(responsable.statut, 1);
        verifierIntacts(avant);
    }
    // Once the first one has ended, the folder is free again.
    const Execution apres = lancerProgramme(dossier.chemin(), "1\nboutique\n14\n");
    EXPECT_EQ(apres.erreurs, "");
    EXPECT_TRUE(apres.sortie.ends_with("Au revoir !\n"));
}

TEST_F(Verrou, UnDossierAbsentNePrendAucunVerrou) {
    std::filesystem::remove_all(dossier.chemin() / "donnee");
    const Execution e = lancerProgramme(dossier.chemin(), "2\n");
    EXPECT_EQ(e.erreurs, "fopen: No such file or directory\nfopen: No such file or directory\n");
    EXPECT_FALSE(dossier.existe("donnee"));
}

}  // namespace
