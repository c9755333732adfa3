#pragma once

#include <cstdlib>
#include <iostream>
#include <random>
#include <string>

// What a randomised test draws from: a seed taken from BOUTIQUE_GRAINE or made afresh, and
// printed, so that a failing run can be played again.

// A count or a seed given by the environment, or `defaut`.
inline unsigned long variable(const char* nom, unsigned long defaut) {
    const char* valeur = std::getenv(nom);
    return valeur != nullptr ? std::stoul(valeur) : defaut;
}

class Tirage {
  public:
    // `quoi`: what the count counts, for the line printed ("tours", "séances").
    Tirage(const char* nomDuCompte, unsigned long compteParDefaut, const char* quoi)
        : compte(variable(nomDuCompte, compteParDefaut)),
          graine(variable("BOUTIQUE_GRAINE", std::random_device{}())),
          hasard(static_cast<std::mt19937::result_type>(graine)) {
        std::cout << compte << " " << quoi << ", graine " << graine << "\n";
    }
    // From `min` to `max`, both included.
    [[nodiscard]] int operator()(int min, int max) {
        return std::uniform_int_distribution<int>(min, max)(hasard);
    }
    [[nodiscard]] std::string trace() const { return "graine " + std::to_string(graine); }

    const unsigned long compte;
    const unsigned long graine;
    std::mt19937 hasard;
};

// A row of the client and article files of the several-terminals tests, in whole euros.
inline std::string ligneClient(int numero, int cagnotte, int etat) {
    return std::to_string(numero) + " " + std::to_string(cagnotte) + ".00 " + std::to_string(etat) +
           "\n";
}
inline std::string ligneArticle(int ref, const char* prix) {
    return "\t " + std::to_string(ref) + "\t  1.00\t 1.00\t " + prix + "\n";
}
