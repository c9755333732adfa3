#include "outils.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

DossierDeTravail::DossierDeTravail() : ancien_(fs::current_path()) {
    std::string modele = (fs::temp_directory_path() / "boutique-XXXXXX").string();
    std::vector<char> nom(modele.begin(), modele.end());
    nom.push_back('\0');
    if (mkdtemp(nom.data()) == nullptr) throw std::runtime_error("mkdtemp");
    chemin_ = nom.data();
    fs::create_directory(chemin_ / "donnee");
    fs::current_path(chemin_);
}

DossierDeTravail::~DossierDeTravail() {
    std::error_code ignore;
    fs::current_path(ancien_, ignore);
    fs::permissions(chemin_ / "donnee", fs::perms::owner_all, fs::perm_options::add, ignore);
    fs::remove_all(chemin_, ignore);
}

void DossierDeTravail::ecrire(const std::string& relatif, const std::string& contenu) const {
    std::ofstream fichier(chemin_ / relatif, std::ios::binary | std::ios::trunc);
    fichier << contenu;
}

std::string DossierDeTravail::lire(const std::string& relatif) const {
    std::ifstream fichier(chemin_ / relatif, std::ios::binary);
    std::ostringstream contenu;
    contenu << fichier.rdbuf();
    return contenu.str();
}

bool DossierDeTravail::existe(const std::string& relatif) const {
    return fs::exists(chemin_ / relatif);
}

std::vector<std::string> nomsSansVerrous(const fs::path& dossier) {
    std::vector<std::string> noms;
    for (const auto& entree : fs::directory_iterator(dossier)) {
        if (entree.path().filename() != ".verrous") noms.push_back(entree.path().filename());
    }
    return noms;
}

Execution lancerProgramme(const fs::path& dossier, const std::string& saisie,
                          OptionsExecution options) {
    std::signal(SIGPIPE, SIG_IGN);  // a program that ends early must not kill the test
    std::array<int, 2> entree{}, sortie{}, erreurs{};
    if (pipe(entree.data()) != 0 || pipe(sortie.data()) != 0 || pipe(erreurs.data()) != 0) {
        throw std::runtime_error("pipe");
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(entree[0], STDIN_FILENO);
        dup2(sortie[1], STDOUT_FILENO);
        dup2(erreurs[1], STDERR_FILENO);
        for (int fd : {entree[0], entree[1], sortie[0], sortie[1], erreurs[0], erreurs[1]})
            close(fd);
        if (chdir(dossier.c_str()) != 0) _exit(127);
        if (options.limiteTailleFichier >= 0) {
            const auto limite = static_cast<rlim_t>(options.limiteTailleFichier);
            struct rlimit borne {
                limite, limite
            };
            setrlimit(RLIMIT_FSIZE, &borne);
        }
        execl(BOUTIQUE_BINAIRE, BOUTIQUE_BINAIRE, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(entree[0]);
    close(sortie[1]);
    close(erreurs[1]);
    fcntl(entree[1], F_SETFL, O_NONBLOCK);

    // Feed the input and drain both outputs together, so that no pipe fills up and blocks.
    Execution resultat;
    std::size_t envoye = 0;
    bool entreeOuverte = true;
    if (saisie.empty()) {
        close(entree[1]);
        entreeOuverte = false;
    }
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
                const ssize_t n = write(entree[1], saisie.data() + envoye, saisie.size() - envoye);
                if (n > 0) envoye += static_cast<std::size_t>(n);
                if (n < 0 || envoye == saisie.size()) {
                    close(entree[1]);
                    entreeOuverte = false;
                }
                continue;
            }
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
    wait4(pid, &statut, 0, &usage);
    resultat.statut = WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
    resultat.memoireMaxKo = usage.ru_maxrss;
    return resultat;
}

