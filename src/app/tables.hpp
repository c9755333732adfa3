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

// What a cart line is worth: its article's unit values, and the line's own, unit value times
// quantity, in single precision.
struct ValeursLigne {
    float poidsUnitaire;
    float volumeUnitaire;
    float prixUnitaire;
    float poids;
    float volume;
    float prix;
};

struct Panier {
    Colonne<int32_t> ref;
    Colonne<int32_t> quantite;
    // Set when a line is added or its quantity changes: the catalogue does not change while a
    // session runs, so the recap, the checks and the checkout never look a line up again.
    Colonne<ValeursLigne> valeurs;
    int32_t nb = 0;
};

struct ParametresSession {
    int32_t numClient = 0;
    double budget = -1;  // -1 when the client set none
    float tailleVehicule = 0;
    float chargeMax = 0;
};

// ---- what every table does the same way ----

// The first row among 0 to nb - 1 whose column holds `cle`, or -1.
[[nodiscard]] constexpr int32_t premiereLigneAvec(const Colonne<int32_t>& colonne, int32_t nb,
                                                  int32_t cle) {
    for (int32_t i = 0; i < nb && i < CAPACITE_TABLE; ++i) {
        if (colonne[rang(i)] == cle) return i;
    }
    return -1;
}

// Removes row `ligne` of the columns: every later row moves one place down, so the others keep
// their order.
template <typename... Colonnes>
constexpr void decalerLignes(int32_t ligne, int32_t& nb, Colonnes&... colonnes) {
    for (std::size_t j = rang(ligne); j + 1 < rang(nb); ++j) {
        ((colonnes[j] = colonnes[j + 1]), ...);
    }
    --nb;
}

inline void retirerLigne(TableArticles& table, int32_t ligne) {
    decalerLignes(ligne, table.nb, table.ref, table.poids, table.volume, table.prix);
}
inline void retirerLigne(TableClients& table, int32_t ligne) {
    decalerLignes(ligne, table.nb, table.numClient, table.cagnotte, table.etat);
}
inline void retirerLigne(TableReductions& table, int32_t ligne) {
    decalerLignes(ligne, table.nb, table.ref, table.pourcentage);
}
inline void retirerLigne(Panier& panier, int32_t ligne) {
    decalerLignes(ligne, panier.nb, panier.ref, panier.quantite, panier.valeurs);
}
