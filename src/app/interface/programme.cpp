/*
 * Runs what the command line asked for and settles the exit status. executer builds the file
 * store, then hands it to the PostgreSQL module when a base is named or to executerDemande
 * otherwise; that one shows the figures or falls through to programme, the interactive session.
 * terminer has the last word on the status, so it belongs after all output.
 */
#include "app/interface/programme.hpp"

#include <cstring>
#include <ctime>

#include "app/core_logic/question.hpp"
#include "app/interface/interface_client.hpp"
#include "app/interface/interface_resp.hpp"
#include "app/interface/interface_ventes.hpp"
#include "app/interface/rapports.hpp"
#include "app/plateforme/machine.hpp"
#include "app/stockage/entrepot_fichiers.hpp"
#ifdef BOUTIQUE_AVEC_POSTGRESQL
#include "app/interface/chargeur_moteur.hpp"
#endif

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

int programme(Terminal& t, Entrepot& entrepot) {
    int statut = 0;
    try {
        if (choixInterface(t) == 1) {
            // Only 0 opens the manager's interface. Of the other results, -3 alone makes the
            // status 1; the rest end the session with 0.
            const int32_t connexion = affichageConnexion(t, entrepot);
            if (connexion == 0) global_resp(t, entrepot, statut);
            if (connexion == -3) statut = 1;  // the store could not be reached
        } else {
            global_client(t, entrepot, statut);
        }
    } catch (const FinDeSaisie&) {
        // End of input is a normal way to leave. statut is declared outside the try so that a
        // failure already recorded there is still returned, and the store is closed on this path
        // too.
        t.ecrire("\n");
    }
    entrepot.fermer();
    return statut;
}

int terminer(Terminal& t, int statut) {
    // Flushing first lets a failure in writing the last of the text be seen by erreurSortie. Such
    // a failure replaces any status, even 0, by 1.
    t.vider();
    if (const int erreur = t.erreurSortie(); erreur != 0) {
        t.signalerF("boutique : erreur d'écriture : %s\n", std::strerror(erreur));
        return 1;
    }
    return statut;
}

int executerDemande(Terminal& t, Entrepot& entrepot, const LigneDeCommande& ligne) {
    const FormeChiffres forme{ligne.csv, heureDeLaMachine};
    switch (ligne.action) {
        case LigneDeCommande::Action::ventes: {
            const Jour aujourdhui = jourDe(heureDeLaMachine(std::time(nullptr)));
            // Without days the period starts and ends today, by the machine's own time zone. The
            // dereference relies on lireLigneDeCommande having refused days that periodeLue cannot
            // read.
            const Periode periode = ligne.periode.empty() ? Periode{aujourdhui, aujourdhui}
                                                          : *periodeLue(ligne.periode);
            return afficherVentes(t, entrepot, periode, forme);
        }
        case LigneDeCommande::Action::cagnotte:
            return afficherCagnotte(t, entrepot, ligne.numClient, forme);
        case LigneDeCommande::Action::session:
        case LigneDeCommande::Action::importer:
        case LigneDeCommande::Action::exporter:
        case LigneDeCommande::Action::liberer:
            // Copies and --liberer are refused without a base, and executer sends a line with a
            // base to the module, so from there only a session gets past this switch.
            break;
    }
    return programme(t, entrepot);
}

// The base when the command line names one, the files of donnee/ otherwise.
int executer(Terminal& t, Disque& disque, const LigneDeCommande& ligne) {
    AttenteSignalee attente(t);
    const Caisse caisse{ligne.caisse, identifiantAleatoire(), nullptr};
    // Declared after attente, whose address it receives, so that it is destroyed first. It is
    // built even when a base is used, because the module takes it as an argument.
    EntrepotFichiers fichiers(disque, caisse, &attente);
#ifdef BOUTIQUE_AVEC_POSTGRESQL
    // The command line has checked that the module loads.
    if (ligne.base) return chargerMoteurBase().executer(t, fichiers, ligne);
#endif
    return executerDemande(t, fichiers, ligne);
}
