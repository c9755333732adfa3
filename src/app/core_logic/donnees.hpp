#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/core_logic/chemins.hpp"
#include "app/core_logic/stockage.hpp"
#include "app/plateforme/terminal.hpp"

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

// The text of a data file, read whole through the storage; empty with the message printed when
// it cannot be opened (`echec`, or the "fopen" report when empty). A read that fails part-way
// keeps only the bytes up to the last blank, so that no number cut by the failure is taken.
struct TexteDonnees {
    bool ouvert = false;
    bool coupe = false;  // a read failed part-way: the file was not read whole
    std::string texte;
    int erreur = 0;  // why it could not be opened
};
[[nodiscard]] TexteDonnees lireDonnees(Terminal& t, Stockage& stockage, const char* chemin,
                                       std::string_view echec);
// The same without a word, for a save that applies its changes to the file as it stands.
[[nodiscard]] TexteDonnees texteDonnees(Disque& disque, const char* chemin);

// The one loader: reads the file, parses it with `lire` (text, table, capacity) and reports a
// complete record beyond the capacity with "Tableau plein".
template <typename Table, typename Lire>
[[nodiscard]] Chargement chargerDonnees(Terminal& t, Stockage& stockage, const char* chemin,
                                        std::string_view echec, Table& table, int32_t capacite,
                                        Lire lire) {
    const TexteDonnees donnees = lireDonnees(t, stockage, chemin, echec);
    if (!donnees.ouvert) return {};
    Chargement resultat = lire(donnees.texte, table, capacite);
    if (resultat.plein) t.signaler("Tableau plein");
    if (donnees.coupe) resultat.complet = false;
    return resultat;
}
