// The built program on a real disk: an interrupted save is finished or undone before anything
// is loaded, only regular files are data, and a save replaces the file a link points to.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "outils.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string ARTICLES = "\t 1\t  2.50\t 3.00\t 12.50\n";
const std::string CLIENTS = "1 12.50 0\n2 0.00 0\n";
const std::string REDUCTIONS = "1\t10\n";
const std::string MDP = "Khoor 3";  // "Hello"

// Donnees is public and stands apart from the fixture so that the plain TEST below can build a
// fresh folder for each of its cases; the TEST_F tests use the same code through the member
// donnees.
class ProgrammeStockage : public testing::Test {
  public:
    // A working folder with the four files.
    struct Donnees {
        Donnees() {
            dossier.ecrire("donnee/articles.txt", ARTICLES);
            dossier.ecrire("donnee/client.txt", CLIENTS);
            dossier.ecrire("donnee/promotion.txt", REDUCTIONS);
            dossier.ecrire("donnee/mdp.txt", MDP);
        }
        [[nodiscard]] std::size_t nbFichiers() const {
            return nomsSansVerrous(dossier.chemin() / "donnee").size();
        }
        DossierDeTravail dossier;
    };

  protected:
    Donnees donnees;
    // Bound to the folder inside donnees, so donnees must stay declared before it: members are
    // initialised in the order they are declared.
    const DossierDeTravail& dossier = donnees.dossier;
    [[nodiscard]] std::size_t nbFichiers() const { return donnees.nbFichiers(); }
};

// A save killed between its journal and its renames: two files prepared, one already renamed.
void planterSauvegarde(const DossierDeTravail& dossier, bool journalComplet) {
    dossier.ecrire("donnee/.articles.txt.tmp-0", "\t 9\t  1.00\t 1.00\t 1.00\n");
    dossier.ecrire("donnee/.promotion.txt.tmp-0", "9\t50\n");
    // NUL ends each field: the word journal, then a temporary name and the name it takes, pair
    // after pair. The s suffix keeps the embedded NULs; as plain C strings the text would stop
    // after the first word. The client's pair is listed though its temporary file is gone, as
    // after a rename already done.
    std::string journal = "journal\0.articles.txt.tmp-0\0articles.txt\0"s +
                          ".client.txt.tmp-0\0client.txt\0"s +
                          ".promotion.txt.tmp-0\0promotion.txt\0"s;
    // The closing field tells the two cases apart: with it the renames are carried through,
    // without it the prepared files are dropped.
    if (journalComplet) journal += "fin\0"s;
    dossier.ecrire("donnee/.journal", journal);
    dossier.ecrire("donnee/client.txt", "9 0.00 0\n");  // its rename was done
}

TEST_F(ProgrammeStockage, UnJournalCompletEstTermine) {
    planterSauvegarde(dossier, true);
    // Choosing 2 and then ending the input is enough to load the tables, and so to trigger the
    // recovery. The repair is expected to be silent.
    const Execution e = lancerProgramme(dossier.chemin(), "2\n");
    EXPECT_EQ(e.statut, 0);
    EXPECT_EQ(e.erreurs, "");
    EXPECT_EQ(dossier.lire("donnee/articles.txt"), "\t 9\t  1.00\t 1.00\t 1.00\n");
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "9 0.00 0\n");
    EXPECT_EQ(dossier.lire("donnee/promotion.txt"), "9\t50\n");
    EXPECT_EQ(nbFichiers(), 4u);
}

TEST_F(ProgrammeStockage, UnJournalIncompletEstDefait) {
    planterSauvegarde(dossier, false);
    dossier.ecrire("donnee/client.txt", CLIENTS);  // no rename happens before the journal ends
    // No journal names this one and its suffix differs from the others, yet it must go too, or the
    // count below would be five.
    dossier.ecrire("donnee/.client.txt.tmp-7", "reste d'un enregistrement tué\n");
    const Execution e = lancerProgramme(dossier.chemin(), "2\n");
    EXPECT_EQ(e.statut, 0);
    EXPECT_EQ(e.erreurs, "");
    EXPECT_EQ(dossier.lire("donnee/articles.txt"), ARTICLES);
    EXPECT_EQ(dossier.lire("donnee/client.txt"), CLIENTS);
    EXPECT_EQ(dossier.lire("donnee/promotion.txt"), REDUCTIONS);
    EXPECT_EQ(nbFichiers(), 4u);
}

TEST(ProgrammeStockageSpeciaux, SeulsLesFichiersOrdinairesSontDesDonnees) {
    // A FIFO would block a plain open, /dev/zero would never end: each is refused at once, like
    // a file that cannot be opened, and is never replaced.
    struct Fichier {
        const char* nom;
        const char* chargementDossier;  // what its load prints for a folder
        const char* chargementAutre;    // and for anything else that is not a regular file
        const char* enregistrement;     // what its save prints; empty: as its load
    };
    for (const Fichier& f :
         {Fichier{"articles.txt", "fopen: Is a directory\n", "fopen: Invalid argument\n",
                  "\n Problème ouverture ficher\n"},
          Fichier{"client.txt", "fopen: Is a directory\n", "fopen: Invalid argument\n", ""},
          Fichier{"promotion.txt", "Problème ouverture fichier", "Problème ouverture fichier",
                  "Problème ouverture fichier.\n"},
          Fichier{"mdp.txt", "", "", ""}}) {
        for (const std::string sorte : {"fifo", "dossier", "zero"}) {
            SCOPED_TRACE(std::string(f.nom) + " " + sorte);
            ProgrammeStockage::Donnees donnees;
            const fs::path chemin = donnees.dossier.chemin() / "donnee" / f.nom;
            fs::remove(chemin);
            if (sorte == "fifo") {
                ASSERT_EQ(mkfifo(chemin.c_str(), 0644), 0);
            } else if (sorte == "dossier") {
                fs::create_directory(chemin);
            } else {
                // The link resolves to a character device, so it is the target's type that must be
                // checked, not the link's.
                fs::create_symlink("/dev/zero", chemin);
            }
            const auto debut = std::chrono::steady_clock::now();
            // The manager logs in and quits at once, which loads and then saves the three tables.
            // With mdp.txt replaced, the login stops before any of that, hence the separate branch
            // and its status 0.
            const Execution e = lancerProgramme(donnees.dossier.chemin(), "1\nHello\n14\n");
            EXPECT_LT(std::chrono::steady_clock::now() - debut, std::chrono::seconds(2));
            if (std::string(f.nom) == "mdp.txt") {
                EXPECT_TRUE(e.sortie.ends_with("\t Problème ouverture fichier !\n"));
                EXPECT_EQ(e.statut, 0);
            } else {
                const std::string charge =
                    sorte == "dossier" ? f.chargementDossier : f.chargementAutre;
                // client.txt has no save text of its own, so its load message is expected twice:
                // as a folder, "fopen: Is a directory" once from the load and once from the save,
                // then AUCUNE_MODIFICATION.
                const std::string echec = *f.enregistrement ? f.enregistrement : charge;
                EXPECT_EQ(e.erreurs, charge + echec + AUCUNE_MODIFICATION);
                EXPECT_EQ(e.statut, 1);
            }
            EXPECT_EQ(fs::is_directory(chemin), sorte == "dossier");
            EXPECT_EQ(fs::is_symlink(chemin), sorte == "zero");
            EXPECT_EQ(donnees.nbFichiers(), 4u);
        }
    }
}

TEST_F(ProgrammeStockage, UnLienEstSuiviEtGarde) {
    fs::create_directory(dossier.chemin() / "ailleurs");
    dossier.ecrire("ailleurs/clients.txt", CLIENTS);
    // An explicit mode, checked at the end: a save that writes a new file and renames it has to
    // carry the old permissions over.
    chmod((dossier.chemin() / "ailleurs/clients.txt").c_str(), 0640);
    fs::remove(dossier.chemin() / "donnee/client.txt");
    fs::create_symlink("../ailleurs/clients.txt", dossier.chemin() / "donnee/client.txt");
    const Execution e = lancerProgramme(dossier.chemin(), "2\n2\n0\n100\n100\n3\n1\n2\n9\n0\n");
    EXPECT_EQ(e.statut, 0) << e.erreurs;
    EXPECT_TRUE(fs::is_symlink(dossier.chemin() / "donnee/client.txt"));
    EXPECT_EQ(dossier.lire("ailleurs/clients.txt"), "1 12.50 0\n2 2.50 0\n");
    EXPECT_EQ(fs::status(dossier.chemin() / "ailleurs/clients.txt").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(std::distance(fs::directory_iterator(dossier.chemin() / "ailleurs"),
                            fs::directory_iterator{}),
              1);
}

TEST_F(ProgrammeStockage, LeProprietaireEstGarde) {
    if (geteuid() != 0) GTEST_SKIP() << "only a privileged process may give a file away";
    const fs::path clients = dossier.chemin() / "donnee/client.txt";
    // Ids unlike those of the running process: a file created afresh would belong to that process,
    // so the save must hand the new one back to 1234:5678.
    ASSERT_EQ(chown(clients.c_str(), 1234, 5678), 0);
    const Execution e = lancerProgramme(dossier.chemin(), "2\n2\n0\n100\n100\n3\n1\n2\n9\n0\n");
    EXPECT_EQ(e.statut, 0) << e.erreurs;
    struct stat etat {};
    ASSERT_EQ(stat(clients.c_str(), &etat), 0);
    EXPECT_EQ(etat.st_uid, 1234u);
    EXPECT_EQ(etat.st_gid, 5678u);
    // Client 2 bought two of article 1 and the kitty went from 0.00 to 2.50, which proves that the
    // file really was rewritten.
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 12.50 0\n2 2.50 0\n");
}

}  // namespace
