#include "app/plateforme/format.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Fills a fixed buffer from its start; every write first checks that it fits.
struct Tampon {
    std::array<char, 256> octets;
    std::size_t taille = 0;

    [[nodiscard]] bool ajouter(const char* texte, std::size_t longueur) {
        if (longueur > octets.size() - taille) return false;
        std::memcpy(octets.data() + taille, texte, longueur);
        taille += longueur;
        return true;
    }
};

[[nodiscard]] bool ajouterEntier(Tampon& tampon, bool negatif, uint64_t valeur) {
    std::array<char, 21> chiffres;
    std::size_t n = chiffres.size();
    do {
        chiffres[--n] = static_cast<char>('0' + valeur % 10);
        valeur /= 10;
    } while (valeur != 0);
    if (negatif) chiffres[--n] = '-';
    return tampon.ajouter(chiffres.data() + n, chiffres.size() - n);
}

// False when "%.2f" of `valeur` cannot be computed here. For a value that a float holds,
// valeur * 100 is exact in double precision, so rounding it to the nearest integer, ties to
// even, is the rounding printf makes of the exact value.
[[nodiscard]] bool ajouterDeuxDecimales(Tampon& tampon, double valeur) {
    if (!(std::fabs(valeur) < 1e12) || static_cast<double>(static_cast<float>(valeur)) != valeur) {
        return false;
    }
    const auto centiemes = static_cast<uint64_t>(std::nearbyint(std::fabs(valeur) * 100.0));
    const std::array<char, 3> decimales = {'.', static_cast<char>('0' + centiemes / 10 % 10),
                                           static_cast<char>('0' + centiemes % 10)};
    return ajouterEntier(tampon, std::signbit(valeur), centiemes / 100) &&
           tampon.ajouter(decimales.data(), decimales.size());
}

// The program formats money, weights and volumes all the time, and "%.2f" through vsnprintf
// is slow. The conversions the program uses ("%d", "%.2f", "%s", "%%") are done here with the
// very same result, when the line fits the buffer; false otherwise, and vsnprintf does it.
[[nodiscard]] bool formaterSimple(Tampon& tampon, const char* format, std::va_list arguments) {
    for (const char* p = format;;) {
        const char* pourcent = std::strchr(p, '%');
        if (pourcent == nullptr) return tampon.ajouter(p, std::strlen(p));
        if (!tampon.ajouter(p, static_cast<std::size_t>(pourcent - p))) return false;
        p = pourcent + 1;
        bool ecrit = false;
        if (*p == 'd') {
            const auto valeur = static_cast<int64_t>(va_arg(arguments, int));
            ecrit = ajouterEntier(tampon, valeur < 0,
                                  static_cast<uint64_t>(valeur < 0 ? -valeur : valeur));
            p += 1;
        } else if (*p == 's') {
            const char* texte = va_arg(arguments, const char*);
            ecrit = tampon.ajouter(texte, std::strlen(texte));
            p += 1;
        } else if (*p == '%') {
            ecrit = tampon.ajouter("%", 1);
            p += 1;
        } else if (p[0] == '.' && p[1] == '2' && p[2] == 'f') {
            ecrit = ajouterDeuxDecimales(tampon, va_arg(arguments, double));
            p += 3;
        }
        if (!ecrit) return false;
    }
}

void ajouterGeneral(std::string& texte, const char* format, std::va_list arguments) {
    std::va_list copie;
    va_copy(copie, arguments);
    const int longueur = std::vsnprintf(nullptr, 0, format, copie);
    va_end(copie);
    if (longueur <= 0) return;
    const std::size_t debut = texte.size();
    texte.resize(debut + static_cast<std::size_t>(longueur) + 1);
    std::vsnprintf(texte.data() + debut, static_cast<std::size_t>(longueur) + 1, format, arguments);
    texte.resize(debut + static_cast<std::size_t>(longueur));
}

}  // namespace

std::string formater(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string texte;
    vformaterDans(texte, format, arguments);
    va_end(arguments);
    return texte;
}

void vformaterDans(std::string& texte, const char* format, std::va_list arguments) {
    Tampon tampon;
    std::va_list copie;
    va_copy(copie, arguments);
    const bool simple = formaterSimple(tampon, format, copie);
    va_end(copie);
    if (simple) {
        texte.append(tampon.octets.data(), tampon.taille);
    } else {
        ajouterGeneral(texte, format, arguments);
    }
}
