// Several programs on one data folder: kiosks and the manager work side by side, a client is
// served at one kiosk at a time, one manager at a time, and a save waits for another's.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "outils.hpp"

namespace {

namespace fs = std::filesystem;

const std::string INVITE_CLIENT = "Veuillez saisir votre numéro de client : ";
const std::string MENU = "Vous choisissez: ";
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

TEST_F(Verrou, LeMemeClientSurDeuxBornes) {
    ProgrammeEnCours premiere(dossier.chemin());
    premiere.taper("2\n1\n0\n100\n100\n");
    // The menu comes after the client number was accepted, so client 1 is taken before the second
    // kiosk starts; without this wait either program could come first.
    ASSERT_TRUE(premiere.attendre(MENU));

    ProgrammeEnCours seconde(dossier.chemin());
    seconde.taper("2\n1\n");
    // The prompt twice in a row shows that the refusal led back to the question; the refusal
    // itself goes to standard error, so it does not stand between them.
    ASSERT_TRUE(seconde.attendre(INVITE_CLIENT + INVITE_CLIENT)) << seconde.sortie();
    seconde.taper("2\n0\n100\n100\n3\n1\n2\n9\n0\n");
    const Execution e = seconde.terminer();
    EXPECT_EQ(e.erreurs, "\033[31mERREUR : Ce client a déjà une session en cours.\033[0m\n");
    EXPECT_NE(e.sortie.find(INVITE_CLIENT + INVITE_CLIENT +
                            "Voulez-vous définir un budget à ne pas dépasser ?"),
              std::string::npos);
    EXPECT_TRUE(e.sortie.ends_with("Au revoir !\n"));
    EXPECT_EQ(e.statut, 0);

    // The first kiosk leaves without buying: client 1 keeps 12.50, and the 2.50 the other kiosk
    // saved for client 2 must survive this later quit.
    premiere.taper("9\n0\n");
    EXPECT_EQ(premiere.terminer().statut, 0);
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 12.50 0\n2 2.50 0\n");

    // Once the first kiosk is done, its client may be served again.
    const Execution ensuite = lancerProgramme(dossier.chemin(), "2\n1\n0\n5\n5\n9\n0\n");
    EXPECT_EQ(ensuite.erreurs, "");
    EXPECT_EQ(ensuite.statut, 0);
    // Nothing but the lock file, empty, and the record of the sales is new in the folder.
    std::set<std::string> noms;
    for (const auto& entree : fs::directory_iterator(dossier.chemin() / "donnee"))
        noms.insert(entree.path().filename());
    EXPECT_EQ(noms, (std::set<std::string>{".verrous", "articles.txt", "client.txt", "mdp.txt",
                                           "promotion.txt", "ventes.txt"}));
    EXPECT_TRUE(fs::is_empty(dossier.chemin() / "donnee/.verrous"));
}

TEST_F(Verrou, UnSeulResponsableMaisUneBorneAcoteDeLui) {
    ProgrammeEnCours responsable(dossier.chemin());
    responsable.taper("1\nboutique\n");
    ASSERT_TRUE(responsable.attendre(MENU));

    // The password is right, so the refusal comes from the open session alone. The answers after
    // it would add client 9; the unchanged client file shows they had no effect.
    const Execution second = lancerProgramme(dossier.chemin(), "1\nboutique\n3\n9\n14\n");
    EXPECT_EQ(second.erreurs, "Une autre session responsable est en cours. Réessayez plus tard.\n");
    EXPECT_TRUE(
        second.sortie.ends_with("|| Mot de passe correct, bienvenue patron ! ||\n"
                                "+--------------------------------------------+\n"));
    EXPECT_EQ(second.statut, 1);
    EXPECT_EQ(dossier.lire("donnee/client.txt"), CLIENTS);

    const Execution borne = lancerProgramme(dossier.chemin(), "2\n1\n0\n100\n100\n3\n1\n2\n9\n0\n");
    EXPECT_EQ(borne.erreurs, "");
    EXPECT_EQ(borne.statut, 0);
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 15.00 0\n2 0.00 0\n");

    // The manager adds a client: the kiosk's kitty, saved meanwhile, stays.
    responsable.taper("3\n5\n14\n");
    const Execution e = responsable.terminer();
    EXPECT_EQ(e.erreurs, "");
    EXPECT_EQ(e.statut, 0);
    // Had the quit written back the kitties as they were when the manager logged in, client 1
    // would be at 12.50 again.
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 15.00 0\n2 0.00 0\n5 0.00 0\n");
}

TEST_F(Verrou, UneSessionAttendLaFinDUneSauvegarde) {
    ProgrammeEnCours ouverte(dossier.chemin());
    ouverte.taper("2\n1\n0\n100\n100\n3\n1\n2\n");
    // One menu comes before the purchase and one after it, so the session now has something to
    // save and waits for its next answer.
    ASSERT_TRUE(ouverte.attendre(MENU));
    ASSERT_TRUE(ouverte.attendre(MENU));

    // The test saves for two seconds: one session waits to save, another to load, and each
    // says once that it waits.
    const int fd = open((dossier.chemin() / "donnee").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The lock is on the folder itself, not on .verrous. With LOCK_NB this fails at once, rather
    // than hangs, if the session idle at its menu held it. The descriptor is close-on-exec because
    // a flock lasts while a copy of its descriptor is open: one inherited by the program started
    // below would outlive close(fd).
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    const auto debut = std::chrono::steady_clock::now();
    ouverte.taper("9\n0\n");
    ProgrammeEnCours nouvelle(dossier.chemin());
    nouvelle.taper("2\n2\n0\n100\n100\n3\n1\n1\n9\n0\n");
    // This wait is also the time the lock is held. The new program has had the same two seconds to
    // show its prompt, hence the zero timeout after it.
    EXPECT_FALSE(ouverte.attendre("Au revoir", std::chrono::milliseconds(2000)));
    EXPECT_FALSE(nouvelle.attendre(INVITE_CLIENT, std::chrono::milliseconds(0)));
    close(fd);

    for (ProgrammeEnCours* programme : {&ouverte, &nouvelle}) {
        const Execution e = programme->terminer();
        // The exact comparison allows the message only once per session, and two seconds stay well
        // under the ten it announces.
        EXPECT_EQ(e.erreurs,
                  "Les données sont en cours d'utilisation par une autre session ; attente (10 "
                  "secondes au plus)…\n");
        EXPECT_TRUE(e.sortie.ends_with("Au revoir !\n"));
        EXPECT_EQ(e.statut, 0);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - debut, std::chrono::seconds(2));
    // Both saves count: 12.50 + 2.50 for client 1, and 0.00 + 1.25 for client 2.
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 15.00 0\n2 1.25 0\n");
}

TEST_F(Verrou, LeResponsableSupprimeUnClientEnSession) {
    ProgrammeEnCours borne(dossier.chemin());
    borne.taper("2\n2\n0\n100\n100\n3\n1\n2\n");
    ASSERT_TRUE(borne.attendre(MENU));
    ASSERT_TRUE(borne.attendre(MENU));

    // Client 2 is removed and client 7 added while the kiosk still holds an unpaid purchase for
    // client 2.
    const Execution responsable =
        lancerProgramme(dossier.chemin(), "1\nboutique\n4\n2\n1\n3\n7\n14\n");
    EXPECT_EQ(responsable.erreurs, "");
    EXPECT_EQ(responsable.statut, 0);

    borne.taper("9\n0\n");
    const Execution e = borne.terminer();
    EXPECT_EQ(e.erreurs,
              "Attention : le client 2 n'existe plus ; sa cagnotte n'a pas été enregistrée.\n");
    EXPECT_TRUE(e.sortie.ends_with("Payement effectué.\nAu revoir !\n"));
    EXPECT_EQ(e.statut, 1);
    // Client 7 now stands on the row client 2 had. Its 0.00 shows that the kiosk's 2.50 was
    // neither written by row nor used to bring client 2 back.
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 12.50 0\n7 0.00 0\n");
    EXPECT_EQ(dossier.lire("donnee/articles.txt"), ARTICLES);
}

// Locking must not create the folder, and its absence must be reported at once as files that
// cannot be opened, not as a wait for another session.
TEST_F(Verrou, UnDossierAbsentNePrendAucunVerrou) {
    std::filesystem::remove_all(dossier.chemin() / "donnee");
    const Execution e = lancerProgramme(dossier.chemin(), "2\n");
    EXPECT_EQ(e.erreurs, "fopen: No such file or directory\nfopen: No such file or directory\n");
    EXPECT_FALSE(dossier.existe("donnee"));
}

}  // namespace
