// The console readers on arbitrary input: every sequence of reads ends, at the end of input
// at the latest, and every value handed out is one its question may accept.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/core_logic/client.hpp"
#include "app/plateforme/octets.hpp"
#include "app/plateforme/terminal.hpp"
#include "verifier.hpp"

namespace {

bool sansBlanc(const std::string& texte) {
    return texte.find_first_of(" \t\n\v\f\r") == std::string::npos;
}

// One read of the kind `code` names; a refused conversion drops its line, as every question does.
void lireUneFois(Terminal& t, uint8_t code) {
    switch (code % 7) {
        case 0:
            if (!t.lireEntier()) t.ignorerLigne();
            break;
        case 1: {
            const auto valeur = t.lireFloat();
            if (valeur)
                VERIFIER(std::isfinite(*valeur));
            else
                t.ignorerLigne();
            break;
        }
        case 2: {
            const auto valeur = t.lireDouble();
            if (valeur)
                VERIFIER(std::isfinite(*valeur));
            else
                t.ignorerLigne();
            break;
        }
        case 3: {
            const std::string mot = t.lireMot();
            VERIFIER(!mot.empty() && mot.size() <= LONGUEUR_MOT_GARDEE && sansBlanc(mot));
            break;
        }
        case 4: {
            const std::string ligne = t.lireLigneSecrete();
            VERIFIER(ligne.size() <= LONGUEUR_MOT_GARDEE && ligne.find('\n') == std::string::npos);
            break;
        }
        case 5:
            VERIFIER(verifInt(t) >= 0);
            break;
        default: {
            const float valeur = verifFloat(t);
            VERIFIER(valeur >= 0 && std::isfinite(valeur));
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
    if (taille == 0) return 0;
    // The first byte says how many of the next bytes choose the reads; the rest is the input.
    const std::size_t nbCodes = std::min<std::size_t>(donnees[0] % 8 + 1, taille - 1);
    const uint8_t* codes = donnees + 1;
    SourceMemoire entree(
        std::string_view(reinterpret_cast<const char*>(codes + nbCodes), taille - 1 - nbCodes));
    PuitsMemoire sortie;
    PuitsMemoire erreurs;
    Terminal t(entree, sortie, erreurs);
    try {
        for (std::size_t i = 0;; i = (i + 1) % std::max<std::size_t>(nbCodes, 1)) {
            lireUneFois(t, nbCodes == 0 ? 0 : codes[i]);
        }
    } catch (const FinDeSaisie&) {
    }
    VERIFIER(sortie.texte().empty() && t.enAttente().empty());
    return 0;
}
