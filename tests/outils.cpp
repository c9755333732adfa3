/*
 * Gives tests a throwaway working folder and runs programs in child processes over three pipes.
 * Every start goes through demarrer, which makes the pipes, forks and hands back the parent's
 * ends. lancerProgramme then feeds the whole input and collects both outputs in one poll loop,
 * while ProgrammeEnCours keeps the descriptors so that a test can type and wait in turns.
 * ProgrammeEnCours::lire does the reading for attendre and terminer, which work on the text
 * gathered in resultat_. In that class -1 marks a closed descriptor, or a child already reaped.
 */
#include "outils.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

DossierDeTravail::DossierDeTravail() : ancien_(fs::current_path()) {
    std::string modele = (fs::temp_directory_path() / "boutique-XXXXXX").string();
    // mkdtemp writes the final name over the X's, so it needs a writable buffer ending in a null
    // character.
    std::vector<char> nom(modele.begin(), modele.end());
    nom.push_back('\0');
    if (mkdtemp(nom.data()) == nullptr) throw std::runtime_error("mkdtemp");
    chemin_ = nom.data();
    fs::create_directory(chemin_ / "donnee");
    // The current folder belongs to the whole process, so nested objects must be destroyed in
    // reverse order of creation.
    fs::current_path(chemin_);
}

DossierDeTravail::~DossierDeTravail() {
    // The error_code overloads report failures here instead of throwing out of a destructor.
    std::error_code ignore;
    fs::current_path(ancien_, ignore);
    // A test may have taken rights away from donnee; without them its contents could not be
    // removed.
    fs::permissions(chemin_ / "donnee", fs::perms::owner_all, fs::perm_options::add, ignore);
    fs::remove_all(chemin_, ignore);
}

void DossierDeTravail::ecrire(const std::string& relatif, const std::string& contenu) const {
    std::ofstream fichier(chemin_ / relatif, std::ios::binary | std::ios::trunc);
    fichier << contenu;
}

std::string DossierDeTravail::lire(const std::string& relatif) const {
    // A missing file reads as an empty string; existe tells the two cases apart.
    std::ifstream fichier(chemin_ / relatif, std::ios::binary);
    std::ostringstream contenu;
    contenu << fichier.rdbuf();
    return contenu.str();
}

bool DossierDeTravail::existe(const std::string& relatif) const {
    return fs::exists(chemin_ / relatif);
}

// The order is whatever the directory gives, so sort before comparing with a fixed list.
// Subfolders are named but not entered.
std::vector<std::string> nomsSansVerrous(const fs::path& dossier) {
    std::vector<std::string> noms;
    for (const auto& entree : fs::directory_iterator(dossier)) {
        if (entree.path().filename() != ".verrous") noms.push_back(entree.path().filename());
    }
    return noms;
}

namespace {

// A program started in `dossier`, and the parent's ends of its three pipes.
struct Tubes {
    pid_t pid = -1;
    int entree = -1;
    int sortie = -1;
    int erreurs = -1;
};

// Programs started later must not hold this one's pipes open: its end of input, and the end of
// its output, would never come. Hence close-on-exec on every end. The child runs `enfant` with the
// pipes as its standard streams, and never returns from it.
Tubes demarrer(const std::function<void()>& enfant) {
    std::array<int, 2> entree{}, sortie{}, erreurs{};
    if (pipe2(entree.data(), O_CLOEXEC) != 0 || pipe2(sortie.data(), O_CLOEXEC) != 0 ||
        pipe2(erreurs.data(), O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe");
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // The copies made by dup2 do not inherit close-on-exec: these three survive an exec while
        // the original ends close.
        dup2(entree[0], STDIN_FILENO);
        dup2(sortie[1], STDOUT_FILENO);
        dup2(erreurs[1], STDERR_FILENO);
        enfant();
        _exit(127);
    }
    // While the parent held a write end of an output pipe, reading that pipe would never reach its
    // end.
    close(entree[0]);
    close(sortie[1]);
    close(erreurs[1]);
    return {pid, entree[1], sortie[0], erreurs[0]};
}

Tubes demarrer(const fs::path& dossier, const OptionsExecution& options) {
    // argv points into the strings of options without copying them, so options must outlive this
    // call.
    const char* binaire = options.binaire.empty() ? BOUTIQUE_BINAIRE : options.binaire.c_str();
    std::vector<char*> argv = {const_cast<char*>(binaire)};
    for (const std::string& argument : options.arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Made before the fork: the child of a process with threads may only exec. The tests' own
    // base never reaches the programs they start, unless a test gives it.
    std::vector<std::string> variables;
    // An inherited variable is dropped when the options set the same name: with LANG=C given, an
    // inherited LANG=fr is skipped and LANG=C is added below, so the name appears once.
    for (char** v = environ; *v != nullptr; ++v) {
        const std::string variable = *v;
        const std::string nom = variable.substr(0, variable.find('='));
        if (nom != "BOUTIQUE_BASE" && !options.environnement.contains(nom)) {
            variables.push_back(variable);
        }
    }
    for (const auto& [nom, valeur] : options.environnement)
        variables.push_back(nom + "=" + valeur);
    // Pointers are taken only once variables is complete, since a later push_back could move the
    // strings.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    return demarrer([&] {
        if (!options.fichierSortie.empty()) {
            // Opened before chdir, so a relative path starts from the test's current folder. The
            // file must already exist, as there is no O_CREAT.
            const int fichier = open(options.fichierSortie.c_str(), O_WRONLY | O_CLOEXEC);
            if (fichier < 0 || dup2(fichier, STDOUT_FILENO) < 0) _exit(127);
        }
        if (chdir(dossier.c_str()) != 0) _exit(127);
        // Set in the child, so the limit binds the program and not the test; it stays in force
        // across exec.
        if (options.limiteTailleFichier >= 0) {
            const auto limite = static_cast<rlim_t>(options.limiteTailleFichier);
            struct rlimit borne {
                limite, limite
            };
            setrlimit(RLIMIT_FSIZE, &borne);
        }
        // Returns only on failure, and demarrer then ends the child with status 127.
        execve(binaire, argv.data(), envp.data());
    });
}

}  // namespace

Execution lancerProgramme(const fs::path& dossier, const std::string& saisie,
                          OptionsExecution options) {
    std::signal(SIGPIPE, SIG_IGN);  // a program that ends early must not kill the test
    const Tubes tubes = demarrer(dossier, options);
    const pid_t pid = tubes.pid;
    // The parent's ends, where the loop below expects them.
    std::array<int, 2> entree{-1, tubes.entree}, sortie{tubes.sortie, -1},
        erreurs{tubes.erreurs, -1};
    // A blocking write larger than the room in the pipe could stall the parent while the program
    // waits for its own output to be read.
    fcntl(entree[1], F_SETFL, O_NONBLOCK);

    // Feed the input and drain both outputs together, so that no pipe fills up and blocks.
    Execution resultat;
    std::size_t envoye = 0;
    bool entreeOuverte = true;
    if (saisie.empty()) {
        close(entree[1]);
        entreeOuverte = false;
    }
    // Counts the outputs still open. The loop ends with them, even if some input was never taken.
    int ouverts = 2;
    std::array<char, 1 << 16> tampon{};
    while (ouverts > 0) {
        std::vector<pollfd> attente;
        attente.push_back({sortie[0], POLLIN, 0});
        attente.push_back({erreurs[0], POLLIN, 0});
        if (entreeOuverte) attente.push_back({entree[1], POLLOUT, 0});
        poll(attente.data(), attente.size(), -1);
        for (const pollfd& p : attente) {
            if (p.revents == 0) continue;
            if (p.fd == entree[1]) {
                // A write may take only part: of 100000 bytes, if 65536 go first, envoye makes the
                // next round start there and send the other 34464.
                const ssize_t n = write(entree[1], saisie.data() + envoye, saisie.size() - envoye);
                if (n > 0) envoye += static_cast<std::size_t>(n);
                if (n < 0 || envoye == saisie.size()) {
                    close(entree[1]);
                    entreeOuverte = false;
                }
                continue;
            }
            // A hang-up also sets revents, so the remaining bytes are read first and a result of 0
            // then marks the end.
            const ssize_t n = read(p.fd, tampon.data(), tampon.size());
            if (n > 0) {
                (p.fd == sortie[0] ? resultat.sortie : resultat.erreurs)
                    .append(tampon.data(), static_cast<std::size_t>(n));
            } else {
                close(p.fd);  // poll skips the -1 left in its place
                (p.fd == sortie[0] ? sortie[0] : erreurs[0]) = -1;
                --ouverts;
            }
        }
    }
    if (entreeOuverte) close(entree[1]);
    int statut = 0;
    struct rusage usage {};
    // wait4 gives the usage of this child alone, where getrusage would mix in the other children
    // already waited for.
    wait4(pid, &statut, 0, &usage);
    resultat.statut = WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
    resultat.memoireMaxKo = usage.ru_maxrss;
    return resultat;
}

ProgrammeEnCours::ProgrammeEnCours(const fs::path& dossier, const OptionsExecution& options) {
    // Ignoring SIGPIPE lasts for the whole process and passes through exec, so the started program
    // begins with it ignored too.
    std::signal(SIGPIPE, SIG_IGN);
    const Tubes tubes = demarrer(dossier, options);
    pid_ = tubes.pid;
    entree_ = tubes.entree;
    sortie_ = tubes.sortie;
    erreurs_ = tubes.erreurs;
}

// The child works on a copy of the test's memory: corps sees its captured variables as they were
// at the fork, and its changes never reach the parent.
ProgrammeEnCours::ProgrammeEnCours(const std::function<int()>& corps) {
    std::signal(SIGPIPE, SIG_IGN);
    const Tubes tubes = demarrer([&] {
        // Close-on-exec does nothing without an exec: the pipes of the tills started before,
        // and the test's own connections, would stay open in this one.
        close_range(3, ~0U, 0);
        // _exit: the test framework's exit handlers and buffers are the parent's.
        _exit(corps());
    });
    pid_ = tubes.pid;
    entree_ = tubes.entree;
    sortie_ = tubes.sortie;
    erreurs_ = tubes.erreurs;
}

ProgrammeEnCours::~ProgrammeEnCours() {
    // After terminer pid_ is -1, and kill(-1, ...) would signal every process this user may
    // signal.
    if (pid_ < 0) return;
    // A test that failed half-way must not leave a program behind, nor hang on one.
    kill(pid_, SIGKILL);
    for (int fd : {entree_, sortie_, erreurs_}) {
        if (fd >= 0) close(fd);
    }
    waitpid(pid_, nullptr, 0);
}

// The descriptor is blocking here, so a text longer than the room in the pipe waits for the
// program to read. Once the input is closed, nothing is sent.
void ProgrammeEnCours::taper(const std::string& texte) {
    std::size_t envoye = 0;
    while (entree_ >= 0 && envoye < texte.size()) {
        const ssize_t n = write(entree_, texte.data() + envoye, texte.size() - envoye);
        if (n <= 0) break;
        envoye += static_cast<std::size_t>(n);
    }
}

bool ProgrammeEnCours::lire(std::chrono::milliseconds delai) {
    std::vector<pollfd> attente;
    for (int fd : {sortie_, erreurs_}) {
        if (fd >= 0) attente.push_back({fd, POLLIN, 0});
    }
    if (attente.empty()) return false;
    // True on a timeout means only that an output is still open; callers keep their own deadline.
    if (poll(attente.data(), attente.size(), static_cast<int>(delai.count())) <= 0) return true;
    std::array<char, 1 << 16> tampon{};
    for (const pollfd& p : attente) {
        if (p.revents == 0) continue;
        const ssize_t n = read(p.fd, tampon.data(), tampon.size());
        // Bound before the close, so that the member matching this descriptor is the one reset.
        int& fd = p.fd == sortie_ ? sortie_ : erreurs_;
        if (n > 0) {
            (p.fd == sortie_ ? resultat_.sortie : resultat_.erreurs)
                .append(tampon.data(), static_cast<std::size_t>(n));
        } else {
            close(fd);
            fd = -1;
        }
    }
    return true;
}

bool ProgrammeEnCours::attendre(const std::string& fragment, std::chrono::milliseconds delai) {
    const auto limite = std::chrono::steady_clock::now() + delai;
    for (;;) {
        // Searching before reading finds text an earlier read brought in. Starting at vu_ makes
        // each wait consume its match: in "> ok\n> ", a first wait for "> " leaves vu_ at 2, and a
        // second matches at 5 and leaves it at 7.
        const auto trouve = resultat_.sortie.find(fragment, vu_);
        if (trouve != std::string::npos) {
            vu_ = trouve + fragment.size();
            return true;
        }
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(
            limite - std::chrono::steady_clock::now());
        if (reste.count() <= 0 || !lire(reste)) return false;
    }
}

Execution ProgrammeEnCours::terminer() {
    if (entree_ >= 0) close(entree_);
    entree_ = -1;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Short waits let the overall limit be checked even when the program stays silent.
    while (std::chrono::steady_clock::now() < limite && lire(std::chrono::milliseconds(100))) {
    }
    if (sortie_ >= 0 || erreurs_ >= 0) kill(pid_, SIGKILL);  // it never ended: a failure
    for (int* fd : {&sortie_, &erreurs_}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    int statut = 0;
    waitpid(pid_, &statut, 0);
    pid_ = -1;
    resultat_.statut = WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
    return resultat_;
}

Execution ProgrammeEnCours::tuer() {
    // Bytes already in the pipes outlive the process, so terminer can still collect them.
    if (pid_ >= 0) kill(pid_, SIGKILL);
    return terminer();
}
