/*
 * Builds column-wise tables from rows written in braces, so that a test states its data in one
 * expression, and turns a reduction table back into rows. Each table starts value-initialised and
 * takes its rows in the order given, `nb` serving as next free index and final count. The basket
 * alone is filled through ajouter_ligne, against an index of the articles.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

#include "app/core_logic/client.hpp"
#include "app/core_logic/responsable.hpp"
#include "app/tables.hpp"

// Small tables written as lists of rows.

inline TableArticles catalogue(std::initializer_list<Article> lignes) {
    TableArticles table{};
    for (const Article& a : lignes) {
        // The old count is the row's index: the second row gets 1 and leaves `nb` at 2. Nothing
        // here grows the columns, so the list must fit in them.
        const auto i = static_cast<std::size_t>(table.nb++);
        table.ref[i] = a.ref;
        table.poids[i] = a.poids;
        table.volume[i] = a.volume;
        table.prix[i] = a.prix;
    }
    return table;
}

struct Client {
    int32_t numClient;
    float cagnotte;
    int32_t etat;
};
inline TableClients fichier_clients(std::initializer_list<Client> lignes) {
    TableClients table{};
    for (const Client& c : lignes) {
        const auto i = static_cast<std::size_t>(table.nb++);
        table.numClient[i] = c.numClient;
        table.cagnotte[i] = c.cagnotte;
        table.etat[i] = c.etat;
    }
    return table;
}

struct Reduction {
    int32_t ref;
    int32_t pourcentage;
    bool operator==(const Reduction&) const = default;
};
// GoogleTest finds this by the argument's type and shows a row as {3, 20} when a comparison fails.
inline void PrintTo(const Reduction& r, std::ostream* os) {
    *os << "{" << r.ref << ", " << r.pourcentage << "}";
}
inline TableReductions promotions(std::initializer_list<Reduction> lignes) {
    TableReductions table{};
    for (const Reduction& r : lignes) {
        const auto i = static_cast<std::size_t>(table.nb++);
        table.ref[i] = r.ref;
        table.pourcentage[i] = r.pourcentage;
    }
    return table;
}
inline std::vector<Reduction> lignes(const TableReductions& table) {
    std::vector<Reduction> resultat;
    // Stops at `nb`, so unused slots stay out and an empty table gives an empty vector.
    for (std::size_t i = 0; i < static_cast<std::size_t>(table.nb); ++i)
        resultat.push_back({table.ref[i], table.pourcentage[i]});
    return resultat;
}

struct Ligne {
    int32_t ref;
    int32_t quantite;
    bool operator==(const Ligne&) const = default;
};
inline void PrintTo(const Ligne& l, std::ostream* os) {
    *os << "{" << l.ref << ", " << l.quantite << "}";
}
inline Panier panier_de(const TableArticles& articles, std::initializer_list<Ligne> lignes) {
    const Catalogue index(articles);
    Panier panier{};
    // No row is written to the basket directly: a repeated or unknown `ref` gets whatever
    // treatment ajouter_ligne gives it.
    for (const Ligne& l : lignes)
        ajouter_ligne(panier, index, l.ref, l.quantite);
    return panier;
}
