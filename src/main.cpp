#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>

#include "app/interface/ligne_de_commande.hpp"
#include "app/interface/programme.hpp"
#include "app/interface/rapports.hpp"
#include "app/plateforme/disque_posix.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/stockage/entrepot_fichiers.hpp"
#ifdef BOUTIQUE_AVEC_POSTGRESQL
#include "app/interface/transfert_postgresql.hpp"
#include "app/stockage/entrepot_postgresql.hpp"
#endif

namespace {

// A standard stream the caller closed stays unusable, but its number is taken: otherwise the next
// file the program opens (a lock, a data file) would get it, and messages would go into it.
void occuperFluxFermes() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Opened the other way round, so that reading or writing it fails as on a closed stream.
        (void)open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    }
}

// What the command line asked for, on the engine it chose: the base when it names one, the
// files of donnee/ otherwise.
int executer(Terminal& t, [[maybe_unused]] const LigneDeCommande& ligne) {
    DisquePosix disque;
    AttenteSignalee attente(t);
    EntrepotFichiers fichiers(disque, &attente);
#ifdef BOUTIQUE_AVEC_POSTGRESQL
    if (ligne.base) {
        EntrepotPostgresql base(*ligne.base);
        switch (ligne.action) {
            case LigneDeCommande::Action::importer:
                return importer(t, fichiers, base);
            case LigneDeCommande::Action::exporter:
                return exporter(t, base, fichiers, ligne.dossier);
            case LigneDeCommande::Action::session:
                break;
        }
        return programme(t, base);
    }
#endif
    return programme(t, fichiers);
}

}  // namespace

int main(int argc, char* argv[]) {
    occuperFluxFermes();
    const LigneDeCommande ligne = lireLigneDeCommande(argc, argv);
    if (ligne.statut) return *ligne.statut;
    // A file-size limit must make a save fail like a full disk, not kill the program mid-save.
    std::signal(SIGXFSZ, SIG_IGN);
    SourceFd entree(STDIN_FILENO);
    PuitsFd sortie(STDOUT_FILENO);
    PuitsFd erreurs(STDERR_FILENO);
    Terminal terminal(entree, sortie, erreurs, isatty(STDIN_FILENO) == 1);
    return terminer(terminal, executer(terminal, ligne));
}
