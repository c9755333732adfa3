#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The shop's tables: parallel columns of one fixed capacity plus a row count. Rows 0 to nb - 1
// hold data in order; the rows beyond the count are never read.

inline constexpr int32_t CAPACITE_TABLE = 100;

template <typename T>
using Colonne = std::array<T, CAPACITE_TABLE>;

// A row index, which the tables count in 32 bits, as the columns index it.
[[nodiscard]] constexpr std::size_t rang(int32_t ligne) {
    return static_cast<std::size_t>(ligne);
}

struct TableArticles {
    Colonne<int32_t> ref;
    Colonne<float> poids;   // kg
    Colonne<float> volume;  // litres
    Colonne<float> prix;    // euros, reductions included
    int32_t nb = 0;
};

struct TableClients {
    Colonne<int32_t> numClient;
    Colonne<float> cagnotte;  // euros
    Colonne<int32_t> etat;    // 0 active, 1 suspended
    int32_t nb = 0;
};

struct TableReductions {
    Colonne<int32_t> ref;
    Colonne<int32_t> pourcentage;
    int32_t nb = 0;
};

struct Panier {
    Colonne<int32_t> ref;
    Colonne<int32_t> quantite;
    int32_t nb = 0;
};

struct ParametresSession {
    int32_t numClient = 0;
    double budget = -1;  // -1 when the client set none
    float tailleVehicule = 0;
    float chargeMax = 0;
};
