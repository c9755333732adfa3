#include "app/plateforme/format.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Fills a fixed buffer from its start; every write is preceded by a check that it fits.
struct Tampon {
    std::array<char, 256> octets;
    std::size_t taille = 0;

    [[nodiscard]] bool place(std::size_t longueur) const {
        return longueur <= octets.size() - taille;
    }
    void mettre(char c) { octets[taille++] = c; }
};

// "00" to "99": two digits per division halve the work of writing a number.
constexpr std::array<char, 200> PAIRES = [] {
    std::array<char, 200> paires{};
    for (std::size_t i = 0; i < 100; ++i) {
        paires[2 * i] = static_cast<char>('0' + i / 10);
        paires[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return paires;
}();

[[nodiscard]] bool ajouterEntier(Tampon& tampon, bool negatif, uint64_t valeur) {
    if (!tampon.place(21)) return false;
    std::array<char, 20> chiffres;
    std::size_t debut = chiffres.size();
    while (valeur >= 100) {
        const auto paire = static_cast<std::size_t>(valeur % 100) * 2;
        valeur /= 100;
        chiffres[--debut] = PAIRES[paire + 1];
        chiffres[--debut] = PAIRES[paire];
    }
    if (valeur >= 10) {
        const auto paire = static_cast<std::size_t>(valeur) * 2;
        chiffres[--debut] = PAIRES[paire + 1];
        chiffres[--debut] = PAIRES[paire];
    } else {
        chiffres[--debut] = static_cast<char>('0' + valeur);
    }
    if (negatif) tampon.mettre('-');
    const std::size_t longueur = chiffres.size() - debut;
    std::memcpy(tampon.octets.data() + tampon.taille, chiffres.data() + debut, longueur);
    tampon.taille += longueur;
    return true;
}

// False when "%.2f" of `valeur` cannot be computed here. For a value that a float holds,
// valeur * 100 is exact in double precision, so rounding it to the nearest integer, ties to
// even, is the rounding printf makes of the exact value.
[[nodiscard]] bool ajouterDeuxDecimales(Tampon& tampon, double valeur) {
    if (!(std::fabs(valeur) < 1e12) || static_cast<double>(static_cast<float>(valeur)) != valeur) {
        return false;
    }
    const auto centiemes = static_cast<uint64_t>(std::nearbyint(std::fabs(valeur) * 100.0));
    if (!ajouterEntier(tampon, std::signbit(valeur), centiemes / 100) || !tampon.place(3)) {
        return false;
    }
    tampon.mettre('.');
    tampon.mettre(static_cast<char>('0' + centiemes / 10 % 10));
    tampon.mettre(static_cast<char>('0' + centiemes % 10));
    return true;
}

// The program formats money, weights and volumes all the time, and "%.2f" through vsnprintf
// is slow. The conversions the program uses ("%d", "%.2f", "%s", "%%") are done here with the
// very same result, when the line fits the buffer; false otherwise, and vsnprintf does it.
[[nodiscard]] bool formaterSimple(Tampon& tampon, const char* format, std::va_list arguments) {
    for (const char* p = format;; ++p) {
        // Literal runs are a few bytes long: copied one by one, they cost less than a call.
        for (; *p != '%'; ++p) {
            if (*p == '\0') return true;
            if (!tampon.place(1)) return false;
            tampon.mettre(*p);
        }
        ++p;
        bool ecrit = false;
        if (*p == 'd') {
            const auto valeur = static_cast<int64_t>(va_arg(arguments, int));
            ecrit = ajouterEntier(tampon, valeur < 0,
                                  static_cast<uint64_t>(valeur < 0 ? -valeur : valeur));
        } else if (*p == 's') {
            const char* texte = va_arg(arguments, const char*);
            const std::size_t longueur = std::strlen(texte);
            ecrit = tampon.place(longueur);
            if (ecrit) {
                std::memcpy(tampon.octets.data() + tampon.taille, texte, longueur);
                tampon.taille += longueur;
            }
        } else if (*p == '%') {
            ecrit = tampon.place(1);
            if (ecrit) tampon.mettre('%');
        } else if (p[0] == '.' && p[1] == '2' && p[2] == 'f') {
            ecrit = ajouterDeuxDecimales(tampon, va_arg(arguments, double));
            p += 2;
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
