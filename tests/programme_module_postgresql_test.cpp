// The PostgreSQL engine is a module that the program opens only when a base is asked for: a
// session on the files maps neither it nor libpq, and a program without it still works on them.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "outils.hpp"

namespace fs = std::filesystem;

namespace {

// Runs the built program as a child process and judges from outside when the PostgreSQL module is
// loaded. One test searches the child's memory map for the module and libpq, first in a session on
// files, then in one held waiting by a mute server. The others run a copy of the program made by
// programmeSeul, so that the test decides whether a module can be found, and tell a module that
// cannot be opened (status 2) from a base that cannot be reached (status 1).
const std::string INVITE = "Vous choisissez l'interface n°: ";
// libpq takes a host that begins with a slash as the folder of a Unix socket, so the attempt fails
// locally, with no name lookup or network.
const std::string NULLE_PART = "host=/nulle/part port=1";
const std::string INDISPONIBLE = "boutique : le moteur PostgreSQL n'est pas disponible : ";

// Gives an empty text when the process is gone, in which every search for a library fails; a
// caller that expects an absence must first find something that has to be there.
std::string cartesMemoire(pid_t pid) {
    std::ifstream cartes("/proc/" + std::to_string(pid) + "/maps");
    std::ostringstream texte;
    texte << cartes.rdbuf();
    return texte.str();
}

// A server that never answers: a program that asks for a base waits on it, the engine loaded.
class ServeurMuet {
  public:
    explicit ServeurMuet(const fs::path& dossier) {
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        // The name libpq builds from a socket folder and port 5432; the connection string below
        // must name the same port.
        const std::string chemin = (dossier / ".s.PGSQL.5432").string();
        // copy() writes no final zero: the zeroed structure supplies it, one byte being held back.
        chemin.copy(adresse.sun_path, sizeof adresse.sun_path - 1);
        fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
        // Nothing ever calls accept: the kernel completes the connection from the queue of 4, and
        // the client then waits for a reply that does not come.
        ecoute_ = fd_ >= 0 &&
                  bind(fd_, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) == 0 &&
                  listen(fd_, 4) == 0;
    }
    ~ServeurMuet() { close(fd_); }
    ServeurMuet(const ServeurMuet&) = delete;
    ServeurMuet& operator=(const ServeurMuet&) = delete;
    [[nodiscard]] bool ecoute() const { return ecoute_; }

  private:
    int fd_ = -1;
    bool ecoute_ = false;
};

TEST(ModulePostgresql, SeulUneBaseLeChargeAvecLibpq) {
    DossierDeTravail dossier;
    fs::copy(BOUTIQUE_EXEMPLE, dossier.chemin() / "donnee",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ProgrammeEnCours fichiers(dossier.chemin());
    // Reaching the first prompt shows that start-up is over; maps read earlier could lack the
    // module merely because it was too soon.
    ASSERT_TRUE(fichiers.attendre(INVITE));
    const std::string cartes = cartesMemoire(fichiers.pid());
    EXPECT_NE(cartes.find("/libc.so"), std::string::npos);  // the maps were read
    EXPECT_EQ(cartes.find("/libpq.so"), std::string::npos);
    EXPECT_EQ(cartes.find("/boutique-postgresql.so"), std::string::npos);
    (void)fichiers.terminer();

    const ServeurMuet serveur(dossier.chemin());
    ASSERT_TRUE(serveur.ecoute());
    ProgrammeEnCours base(dossier.chemin(),
                          {.arguments = {"-B", "host=" + dossier.chemin().string() +
                                                   " port=5432 connect_timeout=10"}});
    bool charge = false;
    // The module is opened some time after the start, so the maps are read again up to 200 times,
    // 10 ms apart: about 2 s, well inside the 10 s of connect_timeout during which the program
    // stays waiting.
    for (int essai = 0; essai < 200 && !charge; ++essai) {
        const std::string vues = cartesMemoire(base.pid());
        charge = vues.find("/libpq.so") != std::string::npos &&
                 vues.find("/boutique-postgresql.so") != std::string::npos;
        if (!charge) usleep(10'000);
    }
    EXPECT_TRUE(charge);
    (void)base.tuer();
}

// A copy of the program in a folder of its own, with `module` beside it when given.
fs::path programmeSeul(const fs::path& dossier, const fs::path& module) {
    fs::create_directories(dossier / "bin");
    // copy_file throws when the target exists, so each call needs a folder not used before.
    fs::copy_file(BOUTIQUE_BINAIRE, dossier / "bin/boutique");
    if (!module.empty()) {
        fs::create_directories(module.parent_path());
        fs::copy_file(BOUTIQUE_MODULE, module);
    }
    return dossier / "bin/boutique";
}

TEST(ModulePostgresql, SansLuiLaBaseEstRefuseeEtLesFichiersMarchent) {
    DossierDeTravail dossier;
    fs::copy(BOUTIQUE_EXEMPLE, dossier.chemin() / "donnee",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path programme = programmeSeul(dossier.chemin() / "seul", {});
    const Execution fichiers =
        lancerProgramme(dossier.chemin(), "1\nboutique\n14\n", {.binaire = programme});
    EXPECT_EQ(fichiers.statut, 0);
    EXPECT_TRUE(fichiers.sortie.ends_with("Au revoir !\n"));

    const fs::path module = programme.parent_path() / "boutique-postgresql.so";
    struct Cas {
        const char* nom;
        std::string contenu;  // of the module file; none when empty
        std::vector<std::string> arguments;
        std::string raison;
    };
    // The third file is 4096 bytes long, enough to hold an ELF header but without its magic
    // number; the loader would call a much shorter file too short instead.
    for (const Cas& cas : {
             Cas{"absent",
                 "",
                 {"-B", NULLE_PART},
                 "le module boutique-postgresql.so est introuvable"},
             Cas{"absent, pour un import",
                 "",
                 {"-B", NULLE_PART, "--importer", dossier.chemin().string()},
                 "le module boutique-postgresql.so est introuvable"},
             Cas{"illisible",
                 std::string(4096, 'x'),
                 {"-B", NULLE_PART},
                 module.string() + ": invalid ELF header"},
         }) {
        SCOPED_TRACE(cas.nom);
        // Clears what an earlier case left; removing a file that does not exist is no error.
        fs::remove(module);
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before the program starts.
        if (!cas.contenu.empty()) std::ofstream(module) << cas.contenu;
        const Execution e = lancerProgramme(dossier.chemin(), "2\n",
                                            {.arguments = cas.arguments, .binaire = programme});
        EXPECT_EQ(e.statut, 2);
        EXPECT_EQ(e.erreurs, INDISPONIBLE + cas.raison + "\n");
        // Not even the first menu was printed: the refusal comes before any question.
        EXPECT_EQ(e.sortie, "");
    }
    // BOUTIQUE_BASE asks for a base too.
    fs::remove(module);
    const Execution variable = lancerProgramme(
        dossier.chemin(), "2\n", {.environnement = {{"BOUTIQUE_BASE", ""}}, .binaire = programme});
    EXPECT_EQ(variable.statut, 2);
    EXPECT_TRUE(variable.erreurs.starts_with(INDISPONIBLE)) << variable.erreurs;
}

// Installed, the program finds the module under the installation's lib/.
TEST(ModulePostgresql, InstalleIlLeTrouveSousLib) {
    DossierDeTravail dossier;
    const fs::path prefixe = dossier.chemin() / "prefixe";
    const fs::path programme =
        programmeSeul(prefixe, prefixe / BOUTIQUE_DOSSIER_MODULE / "boutique-postgresql.so");
    const Execution e = lancerProgramme(dossier.chemin(), "2\n",
                                        {.arguments = {"-B", NULLE_PART}, .binaire = programme});
    // Status 1, not 2: the module was found and opened, and it is the connection that failed.
    EXPECT_EQ(e.statut, 1);
    EXPECT_TRUE(e.erreurs.starts_with("Impossible de joindre la base : ")) << e.erreurs;
}

}  // namespace
