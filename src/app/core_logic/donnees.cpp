/*
 * Turns a data file into text, and text into numeric fields. Both text readers share one
 * whole-file read: one reports a failed opening on the terminal, the other leaves the error in its
 * result for the caller.
 */
#include "app/core_logic/donnees.hpp"

#include <cstdint>
#include <cstring>
#include <utility>

// A failed read leaves `champ` with its former value, whether the input ended or no number could
// be read.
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

TexteDonnees lireDonnees(Terminal& t, Stockage& stockage, const char* chemin,
                         std::string_view echec) {
    TexteDonnees donnees = texteDonnees(stockage.disque(), chemin);
    if (!donnees.ouvert) {
        t.signaler(echec.empty() ? rapportFopen(donnees.erreur) : std::string(echec));
    }
    return donnees;
}

TexteDonnees texteDonnees(Disque& disque, const char* chemin) {
    Lecture lecture = disque.lire(chemin, SIZE_MAX);
    if (lecture.erreur != 0) return {false, false, {}, lecture.erreur};
    TexteDonnees donnees{true, lecture.erreurLecture != 0, std::move(lecture.contenu), 0};
    if (donnees.coupe) {
        // Text cut at "12 3.5 4" is kept as "12 3.5 ", since the 4 may be the start of a longer
        // number. Without a single blank, nothing is kept.
        const auto blanc = donnees.texte.find_last_of(" \t\n\v\f\r");
        donnees.texte.resize(blanc == std::string::npos ? 0 : blanc + 1);
    }
    return donnees;
}
