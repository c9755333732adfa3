#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "app/plateforme/format.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/tables.hpp"

// The values a row's text shows, bit for bit: 0 and -0 are written differently.
template <std::size_t NB_VALEURS>
using ValeursMontrees = std::array<uint32_t, NB_VALEURS>;

template <typename... Valeurs>
[[nodiscard]] constexpr ValeursMontrees<sizeof...(Valeurs)> valeurs_montrees(Valeurs... valeurs) {
    static_assert(((sizeof(Valeurs) == sizeof(uint32_t)) && ...), "32-bit integers and floats");
    return {std::bit_cast<uint32_t>(valeurs)...};
}

// The formatted text of each row of one table, kept in fixed storage beside the table. A row's
// text is kept with the values it shows and is formatted again only when the row is shown with
// other values, whatever changed them: an operation on the row, or a removal that moved another
// row into its place. A text longer than TAILLE bytes is not kept, and is formatted every time.
template <std::size_t NB_VALEURS, std::size_t TAILLE>
class TextesLignes {
  public:
    // Writes row `ligne`, which shows `valeurs`; `formater(Destination&)` formats it with the
    // formatting helper when the kept text does not show these values.
    template <typename Formater>
    void ecrire(Terminal& t, std::size_t ligne, const ValeursMontrees<NB_VALEURS>& valeurs,
                Formater&& formater) {
        Texte& texte = textes_[ligne];
        if (!montre(texte, valeurs)) {
            // A removal moves every later row one place down: the row may have been shown
            // one slot further on.
            if (ligne + 1 < textes_.size() && montre(textes_[ligne + 1], valeurs)) {
                texte = textes_[ligne + 1];
            } else {
                DestinationFixe destination(texte.octets.data(), texte.octets.size());
                formater(destination);
                texte.valeurs = valeurs;
                texte.etat = destination.deborde() ? Etat::tropLong : Etat::garde;
                texte.longueur = static_cast<uint16_t>(destination.libre - texte.octets.data());
            }
        }
        if (texte.etat == Etat::garde) {
            t.ecrire({texte.octets.data(), texte.longueur});
        } else {
            t.afficherAvec(formater);
        }
    }

  private:
    static_assert(TAILLE <= std::numeric_limits<uint16_t>::max());
    enum class Etat : uint8_t { vide, garde, tropLong };
    struct Texte {
        ValeursMontrees<NB_VALEURS> valeurs;
        std::array<char, TAILLE> octets;
        uint16_t longueur = 0;
        Etat etat = Etat::vide;
    };

    [[nodiscard]] static bool montre(const Texte& texte,
                                     const ValeursMontrees<NB_VALEURS>& valeurs) {
        return texte.etat != Etat::vide && texte.valeurs == valeurs;
    }

    std::array<Texte, CAPACITE_TABLE> textes_;
};
