#include "app/core_logic/donnees.hpp"

#include "app/plateforme/fichier.hpp"

bool donneesLibres(Terminal& t, bool verrouLibre) {
    if (!verrouLibre) t.signaler(MESSAGE_DONNEES_OCCUPEES);
    return verrouLibre;
}

bool lireChamp(Lecteur& lecteur, int32_t& champ) {
    if (!lecteur.sauterBlancs()) return false;
    const auto valeur = lecteur.entier();
    if (valeur) champ = *valeur;
    return valeur.has_value();
}

bool lireChamp(Lecteur& lecteur, float& champ) {
    if (!lecteur.sauterBlancs()) return false;
    const auto valeur = lecteur.reelSimple();
    if (valeur) champ = *valeur;
    return valeur.has_value();
}

bool enregistrerDonnees(Terminal& t, const std::string& chemin, std::string_view contenu,
                        bool garderAncien, std::string_view echec) {
    const ResultatEcriture resultat =
        ecrireFichierAtomique(chemin, contenu, std::nullopt, garderAncien);
    if (!resultat.reussi) {
        if (echec.empty()) {
            t.signaler(rapportFopen(resultat.erreur));
        } else {
            t.signaler(echec);
        }
        return false;
    }
    if (resultat.ancienConserve) {
        t.signaler("Attention : des enregistrements de " + chemin +
                   " n'ont pas pu être lus ; l'ancien fichier est conservé dans " + chemin +
                   ".bak.\n");
    }
    return true;
}
