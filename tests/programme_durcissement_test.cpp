// Whoever may write into donnee/ gets nothing else from the program: a hand-made journal, a link
// or a hard link planted there never makes it rename, delete, overwrite or give away a file
// outside, and a session of root's leaves nothing the shop's own account cannot finish.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/interface/interface_resp.hpp"
#include "app/plateforme/disque_posix.hpp"
#include "app/stockage/entrepot_fichiers.hpp"
#include "disque_en_memoire.hpp"
#include "outils.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string ARTICLES = "\t 1\t  2.50\t 3.00\t 12.50\n";
const std::string CLIENTS = "1 12.50 0\n2 0.00 0\n";
const std::string ILLISIBLE =
    "Impossible de terminer l'enregistrement interrompu de donnee/ : journal illisible.\n";
constexpr uid_t PERSONNE = 65534;  // an account that is not root

// The four data files, and beside donnee/ a folder the program has no business in.
struct Magasin {
    Magasin() {
        dossier.ecrire("donnee/articles.txt", ARTICLES);
        dossier.ecrire("donnee/client.txt", CLIENTS);
        dossier.ecrire("donnee/promotion.txt", "");
        dossier.ecrire("donnee/mdp.txt", "erxwltxh 3");  // "boutique"
        fs::create_directory(dossier.chemin() / "x");
        dossier.ecrire("x/.a.tmp-0", "EVIL\n");
        dossier.ecrire("x/.keep.tmp-3", "gardé\n");
        // A data file's name and its temporary name, outside donnee/.
        dossier.ecrire("x/client.txt", "8 8.00 0\n");
        dossier.ecrire("x/.client.txt.tmp-0", "EVIL\n");
        dossier.ecrire("victime", "PRECIEUX\n");
    }
    [[nodiscard]] std::string dehors(const std::string& nom) const {
        return (dossier.chemin() / nom).string();
    }
    void intact() const {
        EXPECT_EQ(dossier.lire("victime"), "PRECIEUX\n");
        EXPECT_EQ(dossier.lire("x/.a.tmp-0"), "EVIL\n");
        EXPECT_EQ(dossier.lire("x/.keep.tmp-3"), "gardé\n");
        EXPECT_EQ(dossier.lire("x/client.txt"), "8 8.00 0\n");
        EXPECT_EQ(dossier.lire("x/.client.txt.tmp-0"), "EVIL\n");
        EXPECT_EQ(dossier.lire("donnee/client.txt"), CLIENTS);
    }
    DossierDeTravail dossier;
};

TEST(Durcissement, UnJournalFaitALaMainNeViseRienDAutre) {
    struct Cas {
        const char* nom;
        std::string journal;  // with the names of Magasin::dehors where it needs them
        bool lien = false;    // donnee/.journal is a link to a file holding `journal`
    };
    const Magasin noms;
    const std::string absolu = noms.dehors("x/.a.tmp-0");
    const std::string victime = noms.dehors("victime");
    for (const Cas& cas : {
             Cas{"chemins absolus", "journal\0"s + absolu + "\0"s + victime + "\0fin\0"s},
             Cas{"chemins relatifs", "journal\0../x/.a.tmp-0\0../victime\0fin\0"s},
             Cas{"journal incomplet",
                 "journal\0"s + noms.dehors("x/.keep.tmp-3") + "\0"s + victime + "\0"s},
             Cas{"journal qui est un lien", "journal\0.client.txt.tmp-0\0client.txt\0fin\0"s, true},
             Cas{"source hors du motif", "journal\0victime\0client.txt\0fin\0"s},
             Cas{"source d'un autre fichier", "journal\0.articles.txt.tmp-0\0client.txt\0fin\0"s},
             Cas{"cible qui n'est pas une donnée", "journal\0.notes.tmp-1\0notes\0fin\0"s},
             // Targets whose last name is a data file's.
             Cas{"cible hors de donnee/", "journal\0.client.txt.tmp-0\0../x/client.txt\0fin\0"s},
             Cas{"cible dans un sous-dossier", "journal\0.client.txt.tmp-0\0x/client.txt\0fin\0"s},
             Cas{"cible par ./", "journal\0.client.txt.tmp-0\0./client.txt\0fin\0"s},
             // Additions go only to the record, at a size that is a number.
             Cas{"ajout à une donnée réécrite",
                 "journal\0+\0client.txt\0"
                 "0\0EVIL\0fin\0"s},
             Cas{"ajout hors de donnee/",
                 "journal\0+\0../victime\0"
                 "0\0EVIL\0fin\0"s},
             Cas{"ajout par un chemin absolu", "journal\0+\0"s + victime +
                                                   "\0"
                                                   "0\0EVIL\0fin\0"s},
             Cas{"ajout sans taille", "journal\0+\0ventes.txt\0-1\0EVIL\0fin\0"s},
         }) {
        SCOPED_TRACE(cas.nom);
        Magasin m;
        std::string journal = cas.journal;
        for (const std::string& nom : {"x/.a.tmp-0"s, "victime"s, "x/.keep.tmp-3"s}) {
            for (auto i = journal.find(noms.dehors(nom)); i != std::string::npos;
                 i = journal.find(noms.dehors(nom))) {
                journal.replace(i, noms.dehors(nom).size(), m.dehors(nom));
            }
        }
        m.dossier.ecrire("donnee/.client.txt.tmp-0", "9 9.00 0\n");
        if (cas.lien) {
            m.dossier.ecrire("x/journal", journal);
            fs::create_symlink("../x/journal", m.dossier.chemin() / "donnee/.journal");
        } else {
            m.dossier.ecrire("donnee/.journal", journal);
        }
        const Execution e = lancerProgramme(m.dossier.chemin(), "2\n");
        EXPECT_EQ(e.statut, 1);
        EXPECT_EQ(e.erreurs, ILLISIBLE);
        EXPECT_EQ(e.sortie.find("numéro de client"), std::string::npos);  // nothing loaded
        m.intact();
        EXPECT_TRUE(m.dossier.existe("donnee/.journal"));  // touched no more than the rest
        EXPECT_TRUE(m.dossier.existe("donnee/.client.txt.tmp-0"));
    }
}

TEST(Durcissement, SeulsLesRestesDuProgrammeSontRetires) {
    Magasin m;
    m.dossier.ecrire("donnee/.notes.tmp-1", "à moi\n");
    m.dossier.ecrire("donnee/.client.txt.tmp-4", "reste\n");
    m.dossier.ecrire("donnee/.mdp.txt.bak.tmp-2", "reste\n");
    const Execution e = lancerProgramme(m.dossier.chemin(), "2\n");
    EXPECT_EQ(e.statut, 0) << e.erreurs;
    EXPECT_EQ(m.dossier.lire("donnee/.notes.tmp-1"), "à moi\n");
    EXPECT_FALSE(m.dossier.existe("donnee/.client.txt.tmp-4"));
    EXPECT_FALSE(m.dossier.existe("donnee/.mdp.txt.bak.tmp-2"));
}

TEST(Durcissement, UnLienVersUnAutreDossierNYAccumuleRien) {
    // A kiosk killed at its rename leaves its temporary file beside the link's target: the next
    // session removes it there too, and a hundred of them never stop a save.
    Magasin m;
    m.dossier.ecrire("x/clients.txt", CLIENTS);
    fs::remove(m.dossier.chemin() / "donnee/client.txt");
    fs::create_symlink("../x/clients.txt", m.dossier.chemin() / "donnee/client.txt");
    for (int i = 0; i < 100; ++i)
        m.dossier.ecrire("x/.clients.txt.tmp-" + std::to_string(i), "reste\n");
    const Execution e = lancerProgramme(m.dossier.chemin(), "2\n2\n0\n100\n100\n3\n1\n2\n9\n0\n");
    EXPECT_EQ(e.statut, 0) << e.erreurs;
    EXPECT_EQ(m.dossier.lire("x/clients.txt"), "1 12.50 0\n2 2.50 0\n");
    std::size_t restes = 0;
    for (const auto& entree : fs::directory_iterator(m.dossier.chemin() / "x")) {
        restes += entree.path().filename().string().starts_with(".clients.txt.tmp-") ? 1 : 0;
    }
    EXPECT_EQ(restes, 0u);
    EXPECT_EQ(m.dossier.lire("x/.a.tmp-0"), "EVIL\n");
}

// ---- as root ----

class DurcissementRoot : public testing::Test {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "ces cas ne concernent qu'une session lancée par root";
        // The shop's folder belongs to the shop's account, not to root.
        ASSERT_EQ(chown((m.dossier.chemin() / "donnee").c_str(), PERSONNE, PERSONNE), 0);
    }
    Magasin m;
};

TEST_F(DurcissementRoot, RootNeSuitPasLesLiensDUnAutre) {
    const fs::path lien = m.dossier.chemin() / "donnee/client.txt";
    fs::remove(lien);
    fs::create_symlink(m.dehors("victime"), lien);
    ASSERT_EQ(lchown(lien.c_str(), PERSONNE, PERSONNE), 0);
    const Execution e = lancerProgramme(m.dossier.chemin(), "1\nboutique\n14\n");
    EXPECT_EQ(e.statut, 1);
    EXPECT_EQ(e.erreurs, "fopen: Operation not permitted\nfopen: Operation not permitted\n" +
                             AUCUNE_MODIFICATION);
    EXPECT_EQ(m.dossier.lire("victime"), "PRECIEUX\n");
    EXPECT_TRUE(fs::is_symlink(lien));
}

TEST_F(DurcissementRoot, UnVerrouQuiEstUnLienDurNeDonneRien) {
    ASSERT_EQ(link(m.dehors("victime").c_str(), (m.dossier.chemin() / "donnee/.verrous").c_str()),
              0);
    const Execution e = lancerProgramme(m.dossier.chemin(), "1\nboutique\n14\n");
    EXPECT_EQ(e.statut, 1);
    EXPECT_EQ(e.erreurs, "Impossible de verrouiller donnee/ : Too many links.\n");
    struct stat etat {};
    ASSERT_EQ(stat(m.dehors("victime").c_str(), &etat), 0);
    EXPECT_EQ(etat.st_uid, 0u);
    EXPECT_EQ(m.dossier.lire("victime"), "PRECIEUX\n");
}

// The real disk, killed right after one step, as a session of root's may be.
class DisqueTue final : public Disque {
  public:
    explicit DisqueTue(std::string fatal) : fatal_(std::move(fatal)) {}
    Lecture lire(const std::string& c, std::size_t t, Liens l) override { return p_.lire(c, t, l); }
    OuvertureLecture ouvrirLecture(const std::string& c) override { return p_.ouvrirLecture(c); }
    Cible examiner(const std::string& c) override { return p_.examiner(c); }
    int creer(const std::string& c, std::string_view contenu, const Proprietes& p) override {
        const int r = p_.creer(c, contenu, p);
        if (c == fatal_) throw ProcessusTue{};
        return r;
    }
    int ecrireA(const std::string& c, std::uint64_t position, std::string_view contenu,
                const Proprietes& p) override {
        return p_.ecrireA(c, position, contenu, p);
    }
    int synchroniserFichier(const std::string& c) override { return p_.synchroniserFichier(c); }
    int lier(const std::string& a, const std::string& b) override { return p_.lier(a, b); }
    int renommer(const std::string& a, const std::string& b) override { return p_.renommer(a, b); }
    int synchroniserDossier(const std::string& d) override { return p_.synchroniserDossier(d); }
    int supprimer(const std::string& c) override { return p_.supprimer(c); }
    std::vector<std::string> lister(const std::string& d, int& e) override {
        return p_.lister(d, e);
    }
    int creerDossier(const std::string& d) override { return p_.creerDossier(d); }
    int allerDans(const std::string& d) override { return p_.allerDans(d); }
    Verrouillage verrouiller(const std::string& d, std::chrono::milliseconds a) override {
        return p_.verrouiller(d, a);
    }
    Verrouillage verrouillerOctet(const std::string& f, std::uint64_t o) override {
        return p_.verrouillerOctet(f, o);
    }
    void deverrouiller(int jeton) override { p_.deverrouiller(jeton); }
    mode_t modeParDefaut() override { return p_.modeParDefaut(); }

  private:
    DisquePosix p_;
    std::string fatal_;
};

TEST_F(DurcissementRoot, LeCompteDuMagasinFinitUneSauvegardeDeRoot) {
    // A manager session of root's killed once its journal is written, on the files of the shop's
    // account: what it left is that account's, whose own session then finishes the save.
    m.dossier.ecrire("donnee/client.txt", CLIENTS + "3 oups 0\n");  // keeps a backup too
    ASSERT_EQ(chmod(m.dossier.chemin().c_str(), 0755), 0);
    for (const auto& entree : fs::directory_iterator(m.dossier.chemin() / "donnee"))
        ASSERT_EQ(chown(entree.path().c_str(), PERSONNE, PERSONNE), 0);
    {
        DisqueTue disque("donnee/.journal");
        EntrepotFichiers entrepot(disque, caisseDeTest());
        Console c("3\n7\n14\n");
        int statut = 0;
        EXPECT_THROW(global_resp(c.t, entrepot, statut), ProcessusTue);
    }
    for (const auto& entree : fs::directory_iterator(m.dossier.chemin() / "donnee")) {
        const std::string nom = entree.path().filename();
        struct stat etat {};
        ASSERT_EQ(lstat(entree.path().c_str(), &etat), 0);
        EXPECT_EQ(etat.st_uid, PERSONNE) << nom;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgid(PERSONNE) != 0 || setuid(PERSONNE) != 0) _exit(2);
        DisquePosix disque;
        EntrepotFichiers entrepot(disque, caisseDeTest());
        _exit(entrepot.ouvrir(SorteSession::client).accorde() ? 0 : 1);
    }
    int statut = 0;
    waitpid(pid, &statut, 0);
    EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0);
    EXPECT_EQ(m.dossier.lire("donnee/client.txt"), CLIENTS + "7 0.00 0\n");
    EXPECT_FALSE(m.dossier.existe("donnee/.journal"));
}

}  // namespace
