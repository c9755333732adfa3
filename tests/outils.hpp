#pragma once

#include <sys/types.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/interface/programme.hpp"
#include "app/plateforme/disque_posix.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/stockage/entrepot_fichiers.hpp"

// A dialogue driven in memory: the typed text in, both output streams captured whole.
struct Console {
    explicit Console(const std::string& texte)
        : saisie(texte), entree(saisie), t(entree, sortie, erreurs) {}
    // Also what the terminal still buffers, so that no flush is needed to see it.
    [[nodiscard]] std::string out() const { return sortie.texte() + std::string(t.enAttente()); }
    [[nodiscard]] std::string err() const { return erreurs.texte(); }
    std::string saisie;
    SourceMemoire entree;
    PuitsMemoire sortie;
    PuitsMemoire erreurs;
    Terminal t;
};

// A whole run of the program in this process, as main runs it once it has its store: the
// interface chosen, the manager's login, the session, the end of input met anywhere; the exit
// status.
[[nodiscard]] inline int programmeEnProcessus(Terminal& t, Entrepot& entrepot) {
    return terminer(t, programme(t, entrepot));
}

// What a save of several files prints when it replaced none of them.
inline const std::string AUCUNE_MODIFICATION =
    "Aucune modification n'a été enregistrée : les fichiers de donnee/ sont restés tels qu'ils "
    "étaient.\n";

// The till of the tests: its name, its session, and a clock stopped at 2027-01-03T15:00:00Z, so
// that a record's bytes are the same at every run.
inline constexpr std::time_t INSTANT_DE_TEST = 1798988400;
[[nodiscard]] inline Caisse caisseDeTest() {
    return {"essai", "s1", [] { return INSTANT_DE_TEST; }};
}

// The real disk, as the program uses it, for dialogues run in a DossierDeTravail.
struct StockageReel {
    DisquePosix disque;
    EntrepotFichiers entrepot{disque, caisseDeTest()};
    int statut = 0;  // what the program would exit with after the sessions run so far
};

// A fresh working folder with an empty donnee/ inside, made the current directory for the
// lifetime of the object.
class DossierDeTravail {
  public:
    DossierDeTravail();
    ~DossierDeTravail();
    DossierDeTravail(const DossierDeTravail&) = delete;
    DossierDeTravail& operator=(const DossierDeTravail&) = delete;

    [[nodiscard]] const std::filesystem::path& chemin() const { return chemin_; }
    void ecrire(const std::string& relatif, const std::string& contenu) const;
    [[nodiscard]] std::string lire(const std::string& relatif) const;
    [[nodiscard]] bool existe(const std::string& relatif) const;

  private:
    std::filesystem::path chemin_;
    std::filesystem::path ancien_;
};

// The names in `dossier`, but the lock file that the sessions leave in donnee/ for good.
[[nodiscard]] std::vector<std::string> nomsSansVerrous(const std::filesystem::path& dossier);

// The built program run in `dossier` with `saisie` on its standard input.
struct Execution {
    std::string sortie;
    std::string erreurs;
    int statut = -1;        // exit status, or -1 when it did not exit normally
    long memoireMaxKo = 0;  // peak resident memory
};
struct OptionsExecution {
    long limiteTailleFichier = -1;         // RLIMIT_FSIZE in bytes, -1 for none
    std::vector<std::string> arguments{};  // after the program's name
    std::string fichierSortie{};           // standard output goes there when given, not to a pipe
    // Set in the program's environment. BOUTIQUE_BASE is never passed on otherwise: a developer's
    // own must not turn the tests of the files toward a database.
    std::map<std::string, std::string> environnement{};
    std::string binaire{};  // a copy of the program to run instead of the built one
};
[[nodiscard]] Execution lancerProgramme(const std::filesystem::path& dossier,
                                        const std::string& saisie, OptionsExecution options = {});

// The built program running in `dossier`, typed to a piece at a time while other programs run.
class ProgrammeEnCours {
  public:
    explicit ProgrammeEnCours(const std::filesystem::path& dossier,
                              const OptionsExecution& options = {});
    // A forked copy of the test that runs `corps` with the pipes as its standard streams and
    // exits with what it returns: a till of the test's own making, killed as a program is.
    explicit ProgrammeEnCours(const std::function<int()>& corps);
    ~ProgrammeEnCours();
    ProgrammeEnCours(const ProgrammeEnCours&) = delete;
    ProgrammeEnCours& operator=(const ProgrammeEnCours&) = delete;

    void taper(const std::string& texte);
    // Reads standard output until it shows `fragment` after what earlier waits found; false when
    // the program ends or `delai` passes first.
    [[nodiscard]] bool attendre(const std::string& fragment,
                                std::chrono::milliseconds delai = std::chrono::seconds(20));
    // Closes standard input, reads both outputs to their end and waits for the exit.
    [[nodiscard]] Execution terminer();
    // SIGKILL, then what terminer() gives: whatever it had written, and no exit status.
    [[nodiscard]] Execution tuer();
    [[nodiscard]] const std::string& sortie() const { return resultat_.sortie; }
    [[nodiscard]] pid_t pid() const { return pid_; }

  private:
    // Takes what both outputs have, waiting up to `delai` for something; false once both ended.
    bool lire(std::chrono::milliseconds delai);

    pid_t pid_ = -1;
    int entree_ = -1;
    int sortie_ = -1;
    int erreurs_ = -1;
    std::size_t vu_ = 0;  // how much of standard output the waits have gone past
    Execution resultat_;
};
