// The built program, run on the manager's side in a temporary folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "outils.hpp"

namespace {

namespace fs = std::filesystem;

// Drives the built program through the manager's menu and checks its status, its output and the
// data files it leaves. The fixture writes the same four files before each test; most tests then
// feed a whole session through standard input and compare the files with the expected text or with
// their starting contents. The last three need a terminal: Pseudoterminal starts the program on
// one, types keys, waits for prompts in the order they appear and reads the echo setting, which a
// pipe cannot show.
const std::string DEBUT =
    "Choix de l'interface: \n1. Interface 'responsable': Pour les responsables\n"
    "2. Interface 'Client'     : Pour les clients\nVous choisissez l'interface n°: "
    "Vous avez choisi l'interface responsable.\nEntrer le mot de passe responsable : ";
const std::string BIENVENUE =
    "+--------------------------------------------+\n"
    "|| Mot de passe correct, bienvenue patron ! ||\n"
    "+--------------------------------------------+\n";
// Three saves are announced, not four: the password is written by choice 13 itself, not on
// leaving.
const std::string AU_REVOIR =
    "Sauvegarde des articles effectuée.\nSauvegarde des clients effectuée.\n"
    "Sauvegarde des réductions effectuée.\nAu revoir !\n";

// The four data files, with the password "Hello".
class ProgrammeResponsable : public testing::Test {
  protected:
    ProgrammeResponsable() {
        for (const auto& [nom, contenu] : depart)
            dossier.ecrire(nom, contenu);
    }

    // The count catches a file left beside the four, such as an unfinished save, which comparing
    // contents alone would miss.
    void verifierIntacts() const {
        for (const auto& [nom, contenu] : depart)
            EXPECT_EQ(dossier.lire(nom), contenu) << nom;
        EXPECT_EQ(nomsSansVerrous(dossier.chemin() / "donnee").size(), 4u);
    }

    // The password is stored shifted, followed by its shift: "Hello" moved by 3 letters gives
    // "Khoor". A price is stored with its reduction already taken: article 1 costs 12.50, and 20 %
    // off makes the 10.00 written here.
    const std::vector<std::pair<std::string, std::string>> depart = {
        {"donnee/articles.txt", "\t 1\t  2.50\t 3.00\t 10.00\n\t 2\t  1.00\t 0.50\t 4.00\n"},
        {"donnee/client.txt", "1 12.50 0\n2 0.00 1\n"},
        {"donnee/promotion.txt", "1\t20\n"},
        {"donnee/mdp.txt", "Khoor 3"},
    };
    DossierDeTravail dossier;
};

TEST_F(ProgrammeResponsable, UneSessionQuiChangeChaqueTable) {
    const Execution e = lancerProgramme(dossier.chemin(),
                                        "1\nHello\n"
                                        "3\n7\n"                  // client 7 added
                                        "4\n1\n1\n"               // client 1 deleted
                                        "5\n2\n1\n"               // client 2's kitty reactivated
                                        "8\n3\n1.5 2\n6.5\n"      // article 3 added
                                        "9\n1\n"                  // article 1 deleted
                                        "10\n2\n2 0.25 5\n"       // article 2 modified
                                        "11\n3\n20\n11\n2\n10\n"  // 20 % on 3, 10 % on 2
                                        "12\n2\n"                 // 2's (1's went with it)
                                        "13\n1\nZebre Zebre 1\n"
                                        "14\n");
    EXPECT_EQ(e.statut, 0);
    EXPECT_EQ(e.erreurs, "");
    EXPECT_EQ(e.sortie.substr(0, DEBUT.size() + BIENVENUE.size()), DEBUT + BIENVENUE);
    EXPECT_TRUE(e.sortie.ends_with("Vous choisissez: " + AU_REVOIR));
    // Article 3, added at 6.50, is at 5.20 under its 20 %. Article 2, modified to 5.00, went down
    // to 4.50 under 10 % and is back at 5.00 once that reduction is deleted.
    EXPECT_EQ(dossier.lire("donnee/articles.txt"),
              "\t 2\t  2.00\t 0.25\t 5.00\n\t 3\t  1.50\t 2.00\t 5.20\n");
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "2 0.00 0\n7 0.00 0\n");
    EXPECT_EQ(dossier.lire("donnee/promotion.txt"), "3\t20\n");
    // The shift wraps round the alphabet: by 1, Z becomes A, and "Zebre" gives "Afcsf".
    EXPECT_EQ(dossier.lire("donnee/mdp.txt"), "Afcsf 1");

    // A second run has only the files to go by, so it shows that the new password can be read back
    // and that loading and saving again leaves the reductions as they were.
    const Execution suivante = lancerProgramme(dossier.chemin(), "1\nZebre\n14\n");
    EXPECT_EQ(suivante.sortie.substr(0, DEBUT.size() + BIENVENUE.size()), DEBUT + BIENVENUE);
    EXPECT_EQ(dossier.lire("donnee/promotion.txt"), "3\t20\n");
}

TEST_F(ProgrammeResponsable, UnArticleSupprimeEmporteSesReductions) {
    // Article 1, at 10.00 under 20 %, deleted and added again at 10.00: no reduction is left that
    // would raise the new price to 12.50.
    const Execution e =
        lancerProgramme(dossier.chemin(), "1\nHello\n9\n1\n8\n1\n2.5 3\n10\n12\n14\n");
    EXPECT_EQ(e.statut, 0);
    // Choice 12 with no reduction left reports an error and returns to the menu; the session still
    // saves and ends with status 0.
    EXPECT_EQ(e.erreurs, "\033[31mERREUR : Aucune réduction enregistrée.\033[0m\n");
    EXPECT_TRUE(e.sortie.ends_with(AU_REVOIR));
    // An added article goes to the end of the catalogue: the file keeps the order of insertion,
    // not of numbers.
    EXPECT_EQ(dossier.lire("donnee/articles.txt"),
              "\t 2\t  1.00\t 0.50\t 4.00\n\t 1\t  2.50\t 3.00\t 10.00\n");
    EXPECT_EQ(dossier.lire("donnee/promotion.txt"), "");
}

TEST_F(ProgrammeResponsable, UneConnexionRefuseeNeToucheAucunFichier) {
    struct Cas {
        const char* saisie;
        std::string sortie;
    };
    const std::string incorrect =
        "+--------------------------------------------------+\n"
        "|| \tMot de passe incorrect, Au revoir ! \t||\n"
        "+--------------------------------------------------+\n";
    // In the first case the rest of the line after the choice must be dropped: were "Hello" taken
    // from it, the login would succeed. The password read is "hello", refused for its case. The
    // others try an empty word and one that is too long.
    for (const Cas& cas :
         {Cas{"1 Hello\nhello\n14\n", DEBUT + incorrect}, Cas{"1\n\n14\n", DEBUT + incorrect},
          Cas{"1\nHellooooooooooooooooo\n14\n", DEBUT + incorrect}}) {
        const Execution e = lancerProgramme(dossier.chemin(), cas.saisie);
        EXPECT_EQ(e.statut, 0);
        EXPECT_EQ(e.sortie, cas.sortie) << cas.saisie;
        EXPECT_EQ(e.erreurs, "");
    }
    verifierIntacts();

    // Comes after verifierIntacts, which needs all four files. The password is still asked for
    // before the missing file is reported.
    fs::remove(dossier.chemin() / "donnee/mdp.txt");
    const Execution e = lancerProgramme(dossier.chemin(), "1\nHello\n14\n");
    EXPECT_EQ(e.sortie, DEBUT + "\t Problème ouverture fichier !\n");
    EXPECT_EQ(e.statut, 0);
}

TEST_F(ProgrammeResponsable, LeMotDePasseEstEcritDesLeChoixTreize) {
    // The session then ends with its input, which saves nothing else.
    const Execution e = lancerProgramme(dossier.chemin(), "1\nHello\n3\n7\n13\n1\nZebre Zebre 1\n");
    EXPECT_EQ(e.statut, 0);
    EXPECT_EQ(dossier.lire("donnee/mdp.txt"), "Afcsf 1");
    // Client 7 was added in memory only: without choice 14 the tables are not saved, while the
    // password already is.
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 12.50 0\n2 0.00 1\n");
}

TEST_F(ProgrammeResponsable, LaFinDeSaisieTermineSansRienEnregistrer) {
    struct Cas {
        const char* saisie;
        const char* fin;
    };
    // Each input stops at a different question, and the program closes the pending prompt with a
    // newline. In the last case "Zebre" has no newline but still counts as the first entry; the
    // end is met when the word is asked for again.
    for (const Cas& cas :
         {Cas{"1", "responsable : \n"}, Cas{"1\n", "responsable : \n"},
          Cas{"1\nHello\n", "Vous choisissez: \n"}, Cas{"1\nHello\n3\n", "nouveau client : \n"},
          Cas{"1\nHello\n13\n1\nZebre", "mot de passe.\n\t\n"}}) {
        const Execution e = lancerProgramme(dossier.chemin(), cas.saisie);
        EXPECT_EQ(e.statut, 0) << cas.saisie;
        EXPECT_TRUE(e.sortie.ends_with(cas.fin)) << cas.saisie;
        EXPECT_EQ(e.erreurs, "") << cas.saisie;
    }
    verifierIntacts();
}

TEST_F(ProgrammeResponsable, UneSauvegardeEchoueeNEstPasAnnoncee) {
    // Room for the client and reduction files, not for the catalogue: none is replaced.
    const Execution e = lancerProgramme(dossier.chemin(), "1\nHello\n14\n",
                                        OptionsExecution{.limiteTailleFichier = 30});
    // The client file takes 19 bytes and the reductions 5, under the limit of 30, but the
    // catalogue takes 47. One failure holds back all three files and their announcements.
    EXPECT_EQ(e.statut, 1);
    EXPECT_TRUE(e.sortie.ends_with("Vous choisissez: Au revoir !\n"));
    EXPECT_EQ(e.erreurs, std::string("\n Problème ouverture ficher\n") + AUCUNE_MODIFICATION);
    verifierIntacts();
}

// ---- in a real terminal ----

// The program on the slave side of a fresh pseudo-terminal, as its controlling terminal; started
// with the signal `ignore` ignored when it is not 0, as `trap '' INT` or nohup would.
class Pseudoterminal {
  public:
    explicit Pseudoterminal(const fs::path& dossier, int ignore = 0) {
        // O_NOCTTY keeps the test process from taking this terminal as its own. Any failure here
        // leaves pid_ at -1, which pret() reports.
        maitre_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (maitre_ < 0 || grantpt(maitre_) != 0 || unlockpt(maitre_) != 0) return;
        const std::string nom = ptsname(maitre_);
        esclave_ = open(nom.c_str(), O_RDWR | O_NOCTTY);  // kept to read its settings
        if (esclave_ < 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // TIOCSCTTY is granted only to a session leader without a terminal; without it, Ctrl-C
            // typed on the master would send the program no signal.
            setsid();
            const int tty = open(nom.c_str(), O_RDWR);
            if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(126);
            for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
                dup2(tty, fd);
            close(tty);
            close(maitre_);
            close(esclave_);
            if (chdir(dossier.c_str()) != 0) _exit(127);
            // An ignored signal stays ignored across exec, whereas a handler would be reset to the
            // default.
            if (ignore != 0) std::signal(ignore, SIG_IGN);
            execl(BOUTIQUE_BINAIRE, BOUTIQUE_BINAIRE, static_cast<char*>(nullptr));
            // _exit, not exit: the child must not run the test program's exit handlers or flush
            // its copied buffers.
            _exit(127);
        }
    }
    ~Pseudoterminal() {
        // Once fin() has collected the child, its number may belong to another process and must
        // not be signalled. SIGKILL is used because it cannot be ignored.
        if (pid_ > 0 && !termine_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (esclave_ >= 0) close(esclave_);
        if (maitre_ >= 0) close(maitre_);
    }
    Pseudoterminal(const Pseudoterminal&) = delete;
    Pseudoterminal& operator=(const Pseudoterminal&) = delete;

    [[nodiscard]] bool pret() const { return pid_ > 0; }

    // The assertion leaves only this function: a failed write marks the test as failed, but the
    // caller goes on.
    void taper(std::string_view touches) {
        ASSERT_EQ(write(maitre_, touches.data(), touches.size()),
                  static_cast<ssize_t>(touches.size()));
    }

    // Whether `texte` appears on the screen after what earlier waits found, within a few seconds.
    [[nodiscard]] bool attendre(std::string_view texte) {
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            // The search restarts from curseur_ after each read, since a prompt may arrive in
            // pieces. Moving past each match lets the same menu prompt be awaited twice; an empty
            // text matches at once.
            const std::size_t trouve = ecran_.find(texte, curseur_);
            if (trouve != std::string::npos) {
                curseur_ = trouve + texte.size();
                return true;
            }
            if (std::chrono::steady_clock::now() > limite || !lire(100)) return false;
        }
    }

    // The settings belong to the terminal, not to a descriptor, so the test's own slave end shows
    // what the program changed, even after it has ended.
    [[nodiscard]] bool echoActif() const {
        struct termios reglages {};
        tcgetattr(esclave_, &reglages);
        return (reglages.c_lflag & ECHO) != 0;
    }

    // The wait status once the program has ended, what it printed last being read.
    [[nodiscard]] int fin() {
        int statut = 0;
        const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Reading goes on while waiting: a program blocked on a full terminal buffer would never
        // end. After 10 s the result is -1, and the child is left for the destructor to kill.
        while (waitpid(pid_, &statut, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > limite) return -1;
            lire(50);
        }
        termine_ = true;
        // The wait must be 0 here: with a longer one lire returns true on silence, and the loop
        // would not stop.
        while (lire(0)) {
        }
        return statut;
    }

    [[nodiscard]] const std::string& ecran() const { return ecran_; }

    void envoyer(int signal) const { kill(pid_, signal); }
    // Whether the program still runs a moment after what was just done to it.
    [[nodiscard]] bool enCours() {
        // Gives the signal up to 200 ms to take effect, less if output arrives first.
        lire(200);
        return waitpid(pid_, nullptr, WNOHANG) == 0;
    }

  private:
    // True means that it is worth calling again: something was read, or a non-zero wait ran out.
    // With a wait of 0, silence gives false.
    bool lire(int attente) {
        pollfd p{maitre_, POLLIN, 0};
        if (poll(&p, 1, attente) <= 0) return attente > 0;
        char tampon[4096];
        const ssize_t n = read(maitre_, tampon, sizeof tampon);
        if (n <= 0) return false;
        ecran_.append(tampon, static_cast<std::size_t>(n));
        return true;
    }

    int maitre_ = -1;
    int esclave_ = -1;
    pid_t pid_ = -1;
    bool termine_ = false;
    std::string ecran_;
    std::size_t curseur_ = 0;
};

TEST_F(ProgrammeResponsable, LesSecretsNeSAffichentPas) {
    Pseudoterminal pt(dossier.chemin());
    ASSERT_TRUE(pt.pret());
    pt.taper("1\n");
    ASSERT_TRUE(pt.attendre("Entrer le mot de passe responsable : "));
    // Checked as soon as the prompt is visible: the echo has to be off by then, or a quick
    // typist's first letters would show.
    EXPECT_FALSE(pt.echoActif());
    pt.taper("Hello\n");
    ASSERT_TRUE(pt.attendre("bienvenue patron"));
    // With the echo off the user's Enter is not shown, so the program prints the line break
    // itself; the terminal turns its \n into \r\n.
    EXPECT_NE(pt.ecran().find("responsable : \r\n+---"), std::string::npos) << pt.ecran();
    ASSERT_TRUE(pt.attendre("Vous choisissez: "));
    EXPECT_TRUE(pt.echoActif());
    pt.taper("13\n");
    ASSERT_TRUE(pt.attendre("sinon entrez 0"));
    pt.taper("1\n");
    ASSERT_TRUE(pt.attendre("SEULEMENT DES LETTRES\r\n\t"));
    EXPECT_FALSE(pt.echoActif());
    pt.taper("Zebre\n");
    ASSERT_TRUE(pt.attendre("\r\nVeuillez entrer à nouveau le mot de passe.\r\n\t"));
    EXPECT_FALSE(pt.echoActif());
    pt.taper("Zebre\n");
    ASSERT_TRUE(pt.attendre("\r\n\t Veuillez entrer le nouveau décalage\r\n"));
    // Only the two words are secret; the shift is typed with the echo on.
    EXPECT_TRUE(pt.echoActif());
    pt.taper("1\n");
    ASSERT_TRUE(pt.attendre("Mot de passe modifié avec succès!"));
    ASSERT_TRUE(pt.attendre("Vous choisissez: "));
    pt.taper("14\n");
    const int statut = pt.fin();
    EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << pt.ecran();
    EXPECT_TRUE(pt.echoActif());
    // The screen holds all that was echoed or printed since the start, so one search covers every
    // entry.
    EXPECT_EQ(pt.ecran().find("Hello"), std::string::npos) << pt.ecran();
    EXPECT_EQ(pt.ecran().find("Zebre"), std::string::npos) << pt.ecran();
    EXPECT_EQ(dossier.lire("donnee/mdp.txt"), "Afcsf 1");
}

TEST_F(ProgrammeResponsable, LEchoRevientApresCtrlCCtrlBarreOuCtrlD) {
    // What to wait for and type, in turn, to reach each of the three secret entries.
    const std::vector<std::vector<std::pair<const char*, const char*>>> chemins = {
        {{"", "1\n"}},
        {{"", "1\n"},
         {"responsable : ", "Hello\n"},
         {"Vous choisissez: ", "13\n"},
         {"sinon entrez 0", "1\n"}},
        {{"", "1\n"},
         {"responsable : ", "Hello\n"},
         {"Vous choisissez: ", "13\n"},
         {"sinon entrez 0", "1\n"},
         {"DES LETTRES", "Zebre\n"}},
    };
    // invites[i] is the secret prompt that chemins[i] leads to; the two lists must keep the same
    // order and length.
    const char* invites[] = {"responsable : ", "DES LETTRES\r\n\t",
                             "nouveau le mot de passe.\r\n\t"};
    for (std::size_t i = 0; i < chemins.size(); ++i) {
        // Ctrl-C and Ctrl-\ end the program by their signal, Ctrl-D by the end of input.
        for (const auto& [touche, signal] :
             {std::pair{"\x03", SIGINT}, std::pair{"\x1c", SIGQUIT}, std::pair{"\x04", 0}}) {
            // A new terminal for each of the 9 runs, so that an echo left off by one cannot affect
            // the next.
            Pseudoterminal pt(dossier.chemin());
            ASSERT_TRUE(pt.pret());
            for (const auto& [attente, frappe] : chemins[i]) {
                ASSERT_TRUE(pt.attendre(attente)) << pt.ecran();
                pt.taper(frappe);
            }
            ASSERT_TRUE(pt.attendre(invites[i])) << pt.ecran();
            EXPECT_FALSE(pt.echoActif()) << i;
            pt.taper(touche);
            const int statut = pt.fin();
            if (signal != 0) {
                // The program must die of the signal itself, so that whoever started it sees an
                // interruption and not an ordinary exit code.
                EXPECT_TRUE(WIFSIGNALED(statut) && WTERMSIG(statut) == signal) << i;
            } else {
                EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << i;
            }
            EXPECT_TRUE(pt.echoActif()) << i << " " << static_cast<int>(touche[0]);
        }
    }
    verifierIntacts();
}

// A signal ignored by whoever started the program stays ignored at the password prompt, where
// the echo is off, and after it; the echo is off until the password has been typed.
TEST_F(ProgrammeResponsable, UnSignalIgnoreLeResteAuxQuestionsSecretes) {
    // Ctrl-C typed on the terminal, and a hang-up sent to the program.
    struct Cas {
        int signal;
        const char* touche;  // empty: the signal is sent with kill
    };
    for (const Cas c : {Cas{SIGINT, "\x03"}, Cas{SIGHUP, ""}}) {
        Pseudoterminal pt(dossier.chemin(), c.signal);
        ASSERT_TRUE(pt.pret());
        pt.taper("1\n");
        ASSERT_TRUE(pt.attendre("Entrer le mot de passe responsable : ")) << pt.ecran();
        // Used twice, at the password prompt and again at the menu: the second time shows that
        // leaving the prompt put back the ignored state and not the default action, which would
        // end the program.
        const auto frapper = [&] {
            if (*c.touche != '\0') {
                pt.taper(c.touche);
            } else {
                pt.envoyer(c.signal);
            }
        };
        frapper();
        ASSERT_TRUE(pt.enCours()) << c.signal;
        EXPECT_FALSE(pt.echoActif()) << c.signal;
        // The terminal consumes the Ctrl-C byte even when the signal is ignored, so the password
        // read is just "Hello".
        pt.taper("Hello\n");
        ASSERT_TRUE(pt.attendre("bienvenue patron")) << pt.ecran();
        ASSERT_TRUE(pt.attendre("Vous choisissez: "));
        EXPECT_TRUE(pt.echoActif()) << c.signal;
        frapper();
        ASSERT_TRUE(pt.enCours()) << c.signal;
        pt.taper("14\n");
        const int statut = pt.fin();
        EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << c.signal << pt.ecran();
    }
}

}  // namespace
