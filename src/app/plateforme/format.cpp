#include "app/plateforme/format.hpp"

#include <array>
#include <cstdio>

std::string formater(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string texte = vformater(format, arguments);
    va_end(arguments);
    return texte;
}

std::string vformater(const char* format, std::va_list arguments) {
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
