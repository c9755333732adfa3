#include "app/plateforme/format.hpp"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The program formats money, weights and volumes all the time; "%.2f" through vsnprintf is by
// far the slowest part of a long session. The conversions the program uses ("%d", "%.2f",
// "%s", "%%") are done here with the very same result; any other format goes to vsnprintf.
bool conversionsSimples(const char* format) {
    for (const char* p = std::strchr(format, '%'); p != nullptr; p = std::strchr(p, '%')) {
        if (p[1] == 'd' || p[1] == 's' || p[1] == '%') {
            p += 2;
        } else if (std::strncmp(p, "%.2f", 4) == 0) {
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

void ajouterEntier(std::string& texte, uint64_t valeur) {
    std::array<char, 20> chiffres;
    std::size_t n = 0;
    do {
        chiffres[n++] = static_cast<char>('0' + valeur % 10);
        valeur /= 10;
    } while (valeur != 0);
    while (n > 0)
        texte.push_back(chiffres[--n]);
}

// True when it could write `valeur` exactly as "%.2f" would. For a value that a float holds
// and of moderate size, valeur * 100 is exact in double precision, so rounding it to the
// nearest integer, ties to even, is the rounding printf makes of the exact value.
bool ajouterDeuxDecimales(std::string& texte, double valeur) {
    if (!(std::fabs(valeur) < 1e12) || static_cast<double>(static_cast<float>(valeur)) != valeur) {
        return false;
    }
    const double centiemes = std::nearbyint(std::fabs(valeur) * 100.0);
    const auto entier = static_cast<uint64_t>(centiemes);
    if (std::signbit(valeur)) texte.push_back('-');
    ajouterEntier(texte, entier / 100);
    texte.push_back('.');
    texte.push_back(static_cast<char>('0' + entier / 10 % 10));
    texte.push_back(static_cast<char>('0' + entier % 10));
    return true;
}

void ajouterConversion(std::string& texte, const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::array<char, 512> tampon;
    const int longueur = std::vsnprintf(tampon.data(), tampon.size(), format, arguments);
    va_end(arguments);
    if (longueur > 0) texte.append(tampon.data(), static_cast<std::size_t>(longueur));
}

std::string formaterSimple(const char* format, std::va_list arguments) {
    std::string texte;
    texte.reserve(128);
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            texte.push_back(*p);
            continue;
        }
        ++p;
        if (*p == 'd') {
            const int valeur = va_arg(arguments, int);
            if (valeur < 0) texte.push_back('-');
            ajouterEntier(texte, valeur < 0
                                     ? 0 - static_cast<uint64_t>(static_cast<int64_t>(valeur))
                                     : static_cast<uint64_t>(valeur));
        } else if (*p == 's') {
            texte += va_arg(arguments, const char*);
        } else if (*p == '%') {
            texte.push_back('%');
        } else {  // "%.2f": step onto its "f"
            p += 2;
            const double valeur = va_arg(arguments, double);
            if (!ajouterDeuxDecimales(texte, valeur)) ajouterConversion(texte, "%.2f", valeur);
        }
    }
    return texte;
}

std::string formaterGeneral(const char* format, std::va_list arguments) {
    std::array<char, 256> court;
    std::va_list copie;
    va_copy(copie, arguments);
    const int longueur = std::vsnprintf(court.data(), court.size(), format, copie);
    va_end(copie);
    if (longueur < 0) return {};
    const auto taille = static_cast<std::size_t>(longueur);
    if (taille < court.size()) return std::string(court.data(), taille);
    std::string long_(taille + 1, '\0');
    std::vsnprintf(long_.data(), long_.size(), format, arguments);
    long_.resize(taille);
    return long_;
}

}  // namespace

std::string formater(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string texte = vformater(format, arguments);
    va_end(arguments);
    return texte;
}

std::string vformater(const char* format, std::va_list arguments) {
    return conversionsSimples(format) ? formaterSimple(format, arguments)
                                      : formaterGeneral(format, arguments);
}
