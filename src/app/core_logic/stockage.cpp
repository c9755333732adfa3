#include "app/core_logic/stockage.hpp"

#include <cstring>
#include <vector>

#include "app/core_logic/chemins.hpp"

namespace {

std::string texteSysteme(int erreur) {
    return std::strerror(erreur);
}

void signalerEchecFichier(Terminal& t, const Sauvegarde& sauvegarde, int erreur) {
    if (sauvegarde.echec.empty()) {
        t.signaler(rapportFopen(erreur));
    } else {
        t.signaler(sauvegarde.echec);
    }
}

}  // namespace

std::string rapportFopen(int erreur) {
    return "fopen: " + texteSysteme(erreur) + "\n";
}

bool Stockage::ouvrirSession(Terminal& t) {
    const Verrouillage verrou = disque_.verrouiller(DOSSIER_DONNEES);
    switch (verrou.etat) {
        case EtatVerrou::absent:
            return true;
        case EtatVerrou::occupe:
            t.signaler("Les données sont utilisées par une autre session. Réessayez plus tard.\n");
            noterEchec();
            return false;
        case EtatVerrou::impossible:
            t.signaler("Impossible de verrouiller donnee/ : " + texteSysteme(verrou.erreur) +
                       ".\n");
            noterEchec();
            return false;
        case EtatVerrou::pris:
            break;
    }
    const BilanReprise reprise = reprendreEnregistrement(disque_);
    if (reprise.issue != IssueReprise::echec) return true;
    t.signaler("Impossible de terminer l'enregistrement interrompu de donnee/ : " +
               texteSysteme(reprise.erreur) + ".\n");
    disque_.deverrouiller();
    noterEchec();
    return false;
}

bool Stockage::enregistrer(Terminal& t, std::span<const Sauvegarde> fichiers) {
    std::vector<Remplacement> remplacements;
    for (const Sauvegarde& s : fichiers)
        remplacements.push_back(s.fichier);
    const bool journal = fichiers.size() > 1;
    const BilanEnregistrement bilan = ::enregistrer(disque_, remplacements, journal);
    switch (bilan.issue) {
        case IssueEnregistrement::reussi:
            break;
        case IssueEnregistrement::echec_preparation:
            signalerEchecFichier(t, fichiers[bilan.enEchec], bilan.erreur);
            [[fallthrough]];
        case IssueEnregistrement::echec_journal:
            if (journal) {
                t.signaler(
                    "Aucune modification n'a été enregistrée : les fichiers de donnee/ sont "
                    "restés tels qu'ils étaient.\n");
            }
            noterEchec();
            return false;
        case IssueEnregistrement::echec_validation:
            signalerEchecFichier(t, fichiers[bilan.enEchec], bilan.erreur);
            t.signaler("L'enregistrement sera terminé à l'ouverture de la prochaine session.\n");
            noterEchec();
            return false;
    }
    for (std::size_t i = 0; i < fichiers.size(); ++i) {
        if (!bilan.ancienConserve[i]) continue;
        const std::string& chemin = fichiers[i].fichier.chemin;
        t.signaler("Attention : des enregistrements de " + chemin +
                   " n'ont pas pu être lus ; l'ancien fichier est conservé dans " + chemin +
                   ".bak.\n");
    }
    if (bilan.erreurSynchro != 0) erreurSynchro_ = bilan.erreurSynchro;
    return true;
}

void Stockage::signalerEnAttente(Terminal& t) {
    if (erreurSynchro_ == 0) return;
    t.signaler("Attention : l'écriture de donnee/ sur le disque n'est pas confirmée (" +
               texteSysteme(erreurSynchro_) + ").\n");
    erreurSynchro_ = 0;
    noterEchec();
}
