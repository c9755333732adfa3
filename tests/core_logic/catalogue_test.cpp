#include "app/core_logic/catalogue.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "app/core_logic/client.hpp"

namespace {

TableArticles references(const std::vector<int32_t>& refs, int32_t nb) {
    TableArticles table{};
    for (std::size_t i = 0; i < refs.size(); ++i)
        table.ref[i] = refs[i];
    table.nb = nb;
    return table;
}

// The index finds what the linear search finds, for every key present or absent: the first row
// of a reference held several times, nothing beyond the count, full tables of references alike
// or spread.
TEST(Catalogue, TrouveLaMemeLigneQueLaRechercheLineaire) {
    std::mt19937 hasard(11);
    std::vector<int32_t> peu;     // 100 references among 40 values: many held several times
    std::vector<int32_t> loin;    // 100 references spread over the whole 32-bit range
    std::vector<int32_t> serres;  // 100 references that differ only in their top byte
    for (int32_t i = 0; i < CAPACITE_TABLE; ++i) {
        peu.push_back(static_cast<int32_t>(hasard() % 40) - 5);
        loin.push_back(static_cast<int32_t>(hasard()));
        serres.push_back(i * (1 << 24));
    }
    const std::vector<TableArticles> tables = {
        references({}, 0),
        references({7, 0, 7, -3}, 4),
        references({7, 0, 7, -3}, 2),
        references({5, 6}, -1),
        references(peu, CAPACITE_TABLE),
        references(peu, 37),
        references(loin, CAPACITE_TABLE),
        references(serres, CAPACITE_TABLE),
    };
    std::vector<int32_t> cles = {INT32_MIN, INT32_MAX};
    for (int32_t cle = -10; cle <= 50; ++cle)
        cles.push_back(cle);
    cles.insert(cles.end(), loin.begin(), loin.end());
    cles.insert(cles.end(), serres.begin(), serres.end());
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const TableArticles& table = tables[t];
        const Catalogue catalogue(table);
        for (const int32_t cle : cles) {
            ASSERT_EQ(catalogue.ligne(cle), trouver_index_article(cle, table.ref, table.nb))
                << "table " << t << ", clé " << cle;
        }
    }
}

}  // namespace
