#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>

#include "app/core_logic/question.hpp"
#include "app/interface/interface_client.hpp"
#include "app/interface/interface_resp.hpp"
#include "app/interface/ligne_de_commande.hpp"
#include "app/interface/rapports.hpp"
#include "app/plateforme/disque_posix.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/stockage/entrepot_fichiers.hpp"
#ifdef BOUTIQUE_AVEC_POSTGRESQL
#include "app/interface/transfert_postgresql.hpp"
#include "app/stockage/entrepot_postgresql.hpp"
#endif

namespace {

// 1 for the manager interface, 2 for the client interface.
int32_t choixInterface(Terminal& t) {
    t.ecrire("Choix de l'interface: \n");
    t.ecrire("1. Interface 'responsable': Pour les responsables\n");
    t.ecrire("2. Interface 'Client'     : Pour les clients\n");
    const char* invite = "Vous choisissez l'interface n°: ";
    t.ecrire(invite);
    const int32_t choix = demander(
        t, [](Terminal& terminal) { return terminal.lireEntier(); },
        [](int32_t v) { return v == 1 || v == 2; },
        [&] {
            t.ecrire("ERREUR : Veuillez entrer un choix valide (1 ou 2) : ");
            t.ecrire(invite);
        });
    t.ecrire(choix == 1 ? "Vous avez choisi l'interface responsable.\n"
                        : "Vous avez choisi l'interface client.\n");
    return choix;
}

// The exit status: 0 when the session ended normally and every save it tried succeeded.
int programme(Terminal& t, Entrepot& entrepot) {
    int statut = 0;
    try {
        const int32_t choix = choixInterface(t);
        if (choix == 1) {
            const int32_t connexion = affichageConnexion(t, entrepot);
            if (connexion == 0) global_resp(t, entrepot, statut);
            if (connexion == -3) statut = 1;  // the store could not be reached
        }
        if (choix == 2) global_client(t, entrepot, statut);
    } catch (const FinDeSaisie&) {
        t.ecrire("\n");
    }
    entrepot.fermer();
    return statut;
}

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
    const int statut = executer(terminal, ligne);
    terminal.vider();
    if (const int erreur = terminal.erreurSortie(); erreur != 0) {
        terminal.signalerF("boutique : erreur d'écriture : %s\n", std::strerror(erreur));
        return 1;
    }
    return statut;
}
