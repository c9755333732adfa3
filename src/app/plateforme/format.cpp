#include "app/plateforme/format.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// "00" to "99": two digits per division halve the work of writing a number.
constexpr std::array<char, 200> PAIRES = [] {
    std::array<char, 200> paires{};
    for (std::size_t i = 0; i < 100; ++i) {
        paires[2 * i] = static_cast<char>('0' + i / 10);
        paires[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return paires;
}();

// 10 to the powers 0 to 19: a number's count of digits is found by comparisons.
constexpr std::array<uint64_t, 20> PUISSANCES = [] {
    std::array<uint64_t, 20> puissances{};
    uint64_t p = 1;
    for (uint64_t& puissance : puissances) {
        puissance = p;
        p *= 10;
    }
    return puissances;
}();

// The most a "%d" writes: a sign and ten digits. A "%.2f" done here: a sign, twelve digits
// (its value is below 10^12), the point and two decimals.
constexpr std::size_t LONGUEUR_MAX_ENTIER = 11;
constexpr std::size_t LONGUEUR_MAX_DEUX_DECIMALES = 16;

// Writes at `p`, within the room it was given up to `fin`; every write is preceded by a check
// that it fits.
struct Curseur {
    char* p;
    char* fin;

    [[nodiscard]] bool place(std::size_t taille) const {
        return taille <= static_cast<std::size_t>(fin - p);
    }
    void copier(const char* octets, std::size_t taille) {
        std::memcpy(p, octets, taille);
        p += taille;
    }
    void entier(bool negatif, uint64_t valeur) {
        if (negatif) *p++ = '-';
        std::size_t chiffres = 1;
        while (chiffres < PUISSANCES.size() && valeur >= PUISSANCES[chiffres])
            ++chiffres;
        p += chiffres;
        char* chiffre = p;
        while (valeur >= 100) {
            const auto paire = static_cast<std::size_t>(valeur % 100) * 2;
            valeur /= 100;
            *--chiffre = PAIRES[paire + 1];
            *--chiffre = PAIRES[paire];
        }
        if (valeur >= 10) {
            const auto paire = static_cast<std::size_t>(valeur) * 2;
            *--chiffre = PAIRES[paire + 1];
            *--chiffre = PAIRES[paire];
        } else {
            *--chiffre = static_cast<char>('0' + valeur);
        }
    }
};

// Whether "%.2f" of `valeur` is computed here. For a value that a float holds, valeur * 100 is
// exact in double precision, so rounding it to the nearest integer, ties to even, is the
// rounding printf makes of the exact value. std::to_chars(..., std::chars_format::fixed, 2)
// would do every value, but it took a line of the catalogue from about 75 ns to about 200, and
// its tables added some 200 KB to the program's resident memory.
[[nodiscard]] bool deuxDecimalesExactes(double valeur) {
    return std::fabs(valeur) < 1e12 && static_cast<double>(static_cast<float>(valeur)) == valeur;
}

void ecrireDeuxDecimales(Curseur& curseur, double valeur) {
    const auto centiemes = static_cast<uint64_t>(std::nearbyint(std::fabs(valeur) * 100.0));
    curseur.entier(std::signbit(valeur), centiemes / 100);
    const auto paire = static_cast<std::size_t>(centiemes % 100) * 2;
    *curseur.p++ = '.';
    *curseur.p++ = PAIRES[paire];
    *curseur.p++ = PAIRES[paire + 1];
}

enum class Resultat { ecrit, tropLong, autreFormat };

// The program formats money, weights and volumes all the time, and "%.2f" through vsnprintf
// is slow. The conversions the program uses ("%d", "%.2f", "%s", "%%") are done here with the
// very same result; any other, or a "%.2f" that cannot be done here, is left to vsnprintf.
[[nodiscard]] Resultat formaterSimple(Curseur& curseur, const char* format,
                                      std::va_list arguments) {
    for (const char* p = format;;) {
        const char* litteral = p;
        while (*p != '%' && *p != '\0')
            ++p;
        const auto longueur = static_cast<std::size_t>(p - litteral);
        if (!curseur.place(longueur)) return Resultat::tropLong;
        curseur.copier(litteral, longueur);
        if (*p == '\0') return Resultat::ecrit;
        ++p;
        if (*p == 'd') {
            if (!curseur.place(LONGUEUR_MAX_ENTIER)) return Resultat::tropLong;
            const auto valeur = static_cast<int64_t>(va_arg(arguments, int));
            curseur.entier(valeur < 0, static_cast<uint64_t>(valeur < 0 ? -valeur : valeur));
            p += 1;
        } else if (*p == 's') {
            const char* texte = va_arg(arguments, const char*);
            const std::size_t taille = std::strlen(texte);
            if (!curseur.place(taille)) return Resultat::tropLong;
            curseur.copier(texte, taille);
            p += 1;
        } else if (*p == '%') {
            if (!curseur.place(1)) return Resultat::tropLong;
            *curseur.p++ = '%';
            p += 1;
        } else if (p[0] == '.' && p[1] == '2' && p[2] == 'f') {
            const double valeur = va_arg(arguments, double);
            if (!deuxDecimalesExactes(valeur)) return Resultat::autreFormat;
            if (!curseur.place(LONGUEUR_MAX_DEUX_DECIMALES)) return Resultat::tropLong;
            ecrireDeuxDecimales(curseur, valeur);
            p += 3;
        } else {
            return Resultat::autreFormat;
        }
    }
}

// Hands `texte` over in as many pieces as the destination needs.
void copierParMorceaux(Destination& destination, std::string_view texte) {
    while (!texte.empty()) {
        if (destination.libre == destination.fin && !destination.liberer(1)) return;
        const std::size_t morceau =
            std::min(texte.size(), static_cast<std::size_t>(destination.fin - destination.libre));
        std::memcpy(destination.libre, texte.data(), morceau);
        destination.libre += morceau;
        texte.remove_prefix(morceau);
    }
}

void formaterGeneral(Destination& destination, const char* format, std::va_list arguments) {
    std::va_list copie;
    va_copy(copie, arguments);
    const int mesure = std::vsnprintf(nullptr, 0, format, copie);
    va_end(copie);
    if (mesure <= 0) return;
    const auto longueur = static_cast<std::size_t>(mesure);
    if (destination.liberer(longueur + 1)) {  // vsnprintf ends its text with a '\0'
        std::vsnprintf(destination.libre, longueur + 1, format, arguments);
        destination.libre += longueur;
        return;
    }
    // More than the destination holds at once: only a huge "%s" comes here.
    std::string texte(longueur + 1, '\0');
    std::vsnprintf(texte.data(), texte.size(), format, arguments);
    copierParMorceaux(destination, std::string_view(texte.data(), longueur));
}

// A string that doubles whenever the helper runs out of room, so that a text is formatted a
// few times at most.
class DestinationTexte final : public Destination {
  public:
    DestinationTexte() : texte_(64, '\0') {
        libre = texte_.data();
        fin = libre + texte_.size();
    }
    [[nodiscard]] bool liberer(std::size_t taille) override {
        if (taille <= static_cast<std::size_t>(fin - libre)) return true;
        const auto ecrits = static_cast<std::size_t>(libre - texte_.data());
        texte_.resize(std::max(ecrits + taille, 2 * texte_.size()));
        libre = texte_.data() + ecrits;
        fin = texte_.data() + texte_.size();
        return true;
    }
    [[nodiscard]] std::string texte() && {
        texte_.resize(static_cast<std::size_t>(libre - texte_.data()));
        return std::move(texte_);
    }

  private:
    std::string texte_;
};

}  // namespace

void vformaterDans(Destination& destination, const char* format, std::va_list arguments) {
    // The cursor only moves once the whole text is written, so that an attempt that ran out of
    // room leaves nothing behind: the destination makes room and the text is written again.
    for (;;) {
        Curseur curseur{destination.libre, destination.fin};
        std::va_list copie;
        va_copy(copie, arguments);
        const Resultat resultat = formaterSimple(curseur, format, copie);
        va_end(copie);
        if (resultat == Resultat::ecrit) {
            destination.libre = curseur.p;
            return;
        }
        if (resultat == Resultat::autreFormat) break;
        const auto libres = static_cast<std::size_t>(destination.fin - destination.libre);
        if (!destination.liberer(libres + 1)) break;
    }
    formaterGeneral(destination, format, arguments);
}

void formaterDans(Destination& destination, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    vformaterDans(destination, format, arguments);
    va_end(arguments);
}

bool DestinationFixe::liberer(std::size_t taille) {
    if (taille <= static_cast<std::size_t>(fin - libre)) return true;
    deborde_ = true;
    return false;
}

std::string vformater(const char* format, std::va_list arguments) {
    DestinationTexte destination;
    vformaterDans(destination, format, arguments);
    return std::move(destination).texte();
}

std::string formater(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string texte = vformater(format, arguments);
    va_end(arguments);
    return texte;
}
