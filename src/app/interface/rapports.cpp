/*
 * Turns the results that the store hands back into French messages on standard error: access
 * refusals, loads, saves, and the client changes that a save turned down. The reporting functions
 * switch on an outcome and print its cause first, then what became of the data. signalerEcriture
 * relies on signalerAcces when a save was refused access, and the two signalerSauvegarde functions
 * build on signalerEcriture. Nothing here retries or keeps state, so the order of the calls is the
 * order in which the user reads. signalerSynchro stands apart so that a caller can print its
 * success lines before it.
 */
#include "app/interface/rapports.hpp"

#include <cstring>
#include <string>

namespace {

constexpr std::string_view AUCUNE_MODIFICATION =
    "Aucune modification n'a été enregistrée : les fichiers de donnee/ sont restés tels "
    "qu'ils étaient.\n";

// "fopen: <the system's text>\n", as perror prints it.
void signalerFopen(Terminal& t, int erreur) {
    // The error number is passed in rather than read from errno, which another call may have
    // overwritten by the time the message is printed.
    t.signaler("fopen: " + std::string(std::strerror(erreur)) + "\n");
}

// What a file that could not be written says, in its own words or the system's.
void signalerFichier(Terminal& t, Donnee donnee, int erreur) {
    // A null echecEcriture means that the file has no wording of its own. When it has one, that
    // text replaces the system's and is printed as it is, with no line end added.
    const char* message = description(donnee).echecEcriture;
    if (message == nullptr) {
        signalerFopen(t, erreur);
    } else {
        t.signaler(message);
    }
}

}  // namespace

void AttenteSignalee::attendreDonnees() {
    // Prints and returns at once; it does no waiting itself. The ten seconds are fixed text, so a
    // change to the length of the wait has to be carried over here.
    t_.signaler(
        "Les données sont en cours d'utilisation par une autre session ; attente (10 secondes "
        "au plus)…\n");
}

void signalerAcces(Terminal& t, const Acces& acces) {
    // Copied at once, since strerror may reuse its buffer on a later call.
    const std::string systeme = std::strerror(acces.erreur);
    switch (acces.refus) {
        case Acces::Refus::aucun:
            return;
        case Acces::Refus::donneesOccupees:
            t.signaler("Les données sont utilisées par une autre session. Réessayez plus tard.\n");
            return;
        case Acces::Refus::responsableOccupe:
            t.signaler("Une autre session responsable est en cours. Réessayez plus tard.\n");
            return;
        case Acces::Refus::verrou:
            t.signaler("Impossible de verrouiller donnee/ : " + systeme + ".\n");
            return;
        case Acces::Refus::reprise:
            t.signaler("Impossible de terminer l'enregistrement interrompu de donnee/ : " +
                       systeme + ".\n");
            return;
        case Acces::Refus::journalIllisible:
            t.signaler(
                "Impossible de terminer l'enregistrement interrompu de donnee/ : journal "
                "illisible.\n");
            return;
        case Acces::Refus::lecture:
            signalerFopen(t, acces.erreur);
            return;
        case Acces::Refus::base:
            t.signaler("Impossible de joindre la base : " + acces.message + "\n");
            return;
    }
}

void signalerChargement(Terminal& t, Donnee donnee, const Chargement& chargement, bool enLignes) {
    const std::string fin = enLignes ? "\n" : "";
    // A negative nb marks a load that failed; otherwise it counts the records read, and nothing is
    // printed unless the table is full. signalerFopen ends its own line, so `fin` goes only on the
    // fixed texts.
    if (chargement.nb < 0) {
        if (const char* message = description(donnee).echecLecture) {
            t.signaler(message + fin);
        } else {
            signalerFopen(t, chargement.erreur);
        }
    }
    if (chargement.plein) t.signaler("Tableau plein" + fin);
}

void signalerEcriture(Terminal& t, const Ecriture& ecriture, bool plusieurs) {
    // Only `reussie` leaves this switch by a break and reaches the backup warnings below; the
    // other outcomes return after their own messages.
    switch (ecriture.issue) {
        case Ecriture::Issue::reussie:
            break;
        case Ecriture::Issue::refusee:
            signalerAcces(t, ecriture.acces);
            if (plusieurs) t.signaler(AUCUNE_MODIFICATION);
            return;
        case Ecriture::Issue::lecture:
            signalerFopen(t, ecriture.erreur);
            if (plusieurs) t.signaler(AUCUNE_MODIFICATION);
            return;
        // A preparation failure reports the file it stopped on, then shares the ending of the
        // journal case. With `plusieurs` false, a journal failure prints nothing here and leaves
        // the conclusion to the caller.
        case Ecriture::Issue::preparation:
            signalerFichier(t, ecriture.enEchec, ecriture.erreur);
            [[fallthrough]];
        case Ecriture::Issue::journal:
            if (plusieurs) t.signaler(AUCUNE_MODIFICATION);
            return;
        // Must not say that nothing was saved, even with `plusieurs`: the next session will
        // complete this save.
        case Ecriture::Issue::interrompue:
            signalerFichier(t, ecriture.enEchec, ecriture.erreur);
            t.signaler("L'enregistrement sera terminé à l'ouverture de la prochaine session.\n");
            return;
        case Ecriture::Issue::base:
            t.signaler("Impossible d'enregistrer dans la base : " + ecriture.message + "\n");
            if (plusieurs) {
                t.signaler(
                    "Aucune modification n'a été enregistrée : la base est restée telle "
                    "qu'elle était.\n");
            }
            return;
        case Ecriture::Issue::incertaine:
            t.signaler("Impossible de savoir si l'enregistrement a été fait dans la base : " +
                       ecriture.message + "\n");
            t.signaler(
                "Il a été fait en entier ou pas du tout ; la prochaine session le montrera.\n");
            return;
    }
    for (std::size_t i = 0; i < NB_DONNEES; ++i) {
        // `ancienConserve` is read with the same index as DESCRIPTIONS, so both must keep the same
        // order.
        if (!ecriture.ancienConserve[i]) continue;
        const std::string nom = DESCRIPTIONS[i].fichier;
        t.signaler("Attention : des enregistrements de " + nom +
                   " n'ont pas pu être lus ; l'ancien fichier est conservé dans " + nom +
                   ".bak.\n");
    }
}

void signalerSynchro(Terminal& t, const Ecriture& ecriture) {
    // Silent after a failed save, whose own message is enough, so callers need not test the
    // outcome first.
    if (!ecriture.reussie() || ecriture.erreurSynchro == 0) return;
    t.signaler("Attention : l'écriture de donnee/ sur le disque n'est pas confirmée (" +
               std::string(std::strerror(ecriture.erreurSynchro)) + ").\n");
}

namespace {

// Whether nothing of a save was applied, for sure: an interrupted save that the next session
// finishes, or a commit whose answer was lost, may have been.
bool nonAppliquee(const Ecriture& ecriture) {
    switch (ecriture.issue) {
        case Ecriture::Issue::reussie:
        case Ecriture::Issue::interrompue:
        case Ecriture::Issue::incertaine:
            return false;
        case Ecriture::Issue::refusee:
        case Ecriture::Issue::lecture:
        case Ecriture::Issue::preparation:
        case Ecriture::Issue::journal:
        case Ecriture::Issue::base:
            break;
    }
    return true;
}

void signalerRefus(Terminal& t, const OperationRefusee& refusee) {
    switch (refusee.refus) {
        case RefusOperation::aucun:
            return;
        case RefusOperation::client_absent:
            t.signalerF(
                "Attention : le client %d n'existe plus ; son changement n'a pas été "
                "enregistré.\n",
                refusee.numClient);
            return;
        case RefusOperation::client_present:
            t.signalerF(
                "Attention : le client %d existe déjà ; son ajout n'a pas été enregistré.\n",
                refusee.numClient);
            return;
        case RefusOperation::table_pleine:
            t.signalerF(
                "Attention : la table des clients est pleine ; le client %d n'a pas été "
                "ajouté.\n",
                refusee.numClient);
            return;
    }
}

}  // namespace

void signalerSauvegardeCagnotte(Terminal& t, const SauvegardeCagnotte& sauvegarde,
                                int32_t numClient) {
    const Ecriture& ecriture = sauvegarde.ecriture;
    // `plusieurs` is false because the closing message below says what became of the kitty, in
    // place of the general sentence about files.
    signalerEcriture(t, ecriture, false);
    signalerSynchro(t, ecriture);
    // Last, and once: what the kitty became, after whatever cost it.
    if (sauvegarde.cagnotte == IssueCagnotte::client_absent) {
        t.signalerF(
            "Attention : le client %d n'existe plus ; sa cagnotte n'a pas été enregistrée.\n",
            numClient);
    } else if (sauvegarde.cagnotte != IssueCagnotte::enregistree || nonAppliquee(ecriture)) {
        // Reached when the kitty was not recorded, or when it was but the save carrying it failed.
        // With `enregistree` and the issue `base`, nonAppliquee() is true and this prints; with
        // `enregistree` and `interrompue` it stays silent, since the next session finishes that
        // save.
        t.signalerF("Attention : la cagnotte du client %d n'a pas été enregistrée.\n", numClient);
    }
}

void signalerSauvegardeResponsable(Terminal& t, const SauvegardeResponsable& sauvegarde) {
    // Refused changes are told one by one, before and apart from the outcome of the write. An
    // unconfirmed disk is not mentioned here: that is left to signalerSynchro, after the success
    // lines.
    for (const OperationRefusee& refusee : sauvegarde.refusees)
        signalerRefus(t, refusee);
    signalerEcriture(t, sauvegarde.ecriture, true);
}
