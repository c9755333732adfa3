#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/plateforme/terminal.hpp"

inline constexpr const char* DOSSIER_DONNEES = "donnee";
inline constexpr const char* MESSAGE_DONNEES_OCCUPEES =
    "Les données sont utilisées par une autre session. Réessayez plus tard.\n";

// False, after saying so, when another session holds the data folder's lock.
[[nodiscard]] bool donneesLibres(Terminal& t, bool verrouLibre);

// What a loader found in its file.
struct Chargement {
    int32_t nb = -1;       // rows read, or -1 when the file could not be opened
    bool complet = false;  // every byte after the rows taken is white space
    bool plein = false;    // a complete record followed the first `capacite` ones
    [[nodiscard]] int32_t lignes() const { return nb < 0 ? 0 : nb; }
};

// Reads records until the input ends or one cannot be read whole. `lire` reads one record into
// its own variables and says whether it got every field; `ranger` stores it in a row.
// `capaciteAvant` stops at the capacity before reading on, silently; otherwise the record is
// read first, so that a full table is reported only when a complete record did not fit.
template <typename Lire, typename Ranger>
[[nodiscard]] Chargement lireEnregistrements(Lecteur& lecteur, int32_t capacite, bool capaciteAvant,
                                             Lire lire, Ranger ranger) {
    Chargement resultat{0, false, false};
    for (;;) {
        if (capaciteAvant && resultat.nb >= capacite) {
            resultat.complet = !lecteur.sauterBlancs();
            return resultat;
        }
        if (!lecteur.sauterBlancs()) {
            resultat.complet = true;
            return resultat;
        }
        if (!lire(lecteur)) return resultat;
        if (resultat.nb >= capacite) {
            resultat.plein = true;
            return resultat;
        }
        ranger(resultat.nb);
        ++resultat.nb;
    }
}

// One field of a record, with the same number grammar as the console.
[[nodiscard]] bool lireChamp(Lecteur& lecteur, int32_t& champ);
[[nodiscard]] bool lireChamp(Lecteur& lecteur, float& champ);

// Saves a data file atomically. On failure prints `echec` on standard error (or the "fopen"
// report of the failing step when `echec` is empty) and returns false. When the file was not
// loaded whole, the former one is kept as NAME.bak and a warning says so.
[[nodiscard]] bool enregistrerDonnees(Terminal& t, const std::string& chemin,
                                      std::string_view contenu, bool garderAncien,
                                      std::string_view echec);
