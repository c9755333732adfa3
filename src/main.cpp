#include <unistd.h>

#include <csignal>

#include "app/interface/ligne_de_commande.hpp"
#include "app/interface/programme.hpp"
#include "app/plateforme/disque_posix.hpp"
#include "app/plateforme/octets.hpp"
#include "app/plateforme/terminal.hpp"

int main(int argc, char* argv[]) {
    occuperFluxFermes();
    SourceFd entree(STDIN_FILENO);
    PuitsFd sortie(STDOUT_FILENO);
    PuitsFd erreurs(STDERR_FILENO);
    Terminal terminal(entree, sortie, erreurs, isatty(STDIN_FILENO) == 1);
    DisquePosix disque;
    const LigneDeCommande ligne = lireLigneDeCommande(argc, argv, terminal, disque);
    if (ligne.statut) return terminer(terminal, *ligne.statut);
    // A file-size limit must make a save fail like a full disk, not kill the program mid-save.
    std::signal(SIGXFSZ, SIG_IGN);
    return terminer(terminal, executer(terminal, disque, ligne));
}
