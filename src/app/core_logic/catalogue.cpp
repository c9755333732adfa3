#include "app/core_logic/catalogue.hpp"

namespace {

static_assert(Catalogue::NB_CASES == 256, "a slot is the top byte of a 32-bit product");

// Fibonacci hashing: the reference times 2^32 divided by the golden ratio spreads any set of
// references, consecutive ones included, over the slots.
std::size_t case_de(int32_t ref) {
    return (static_cast<uint32_t>(ref) * 2654435769u) >> 24;
}

std::size_t suivante(std::size_t c) {
    return (c + 1) % Catalogue::NB_CASES;
}

}  // namespace

Catalogue::Catalogue(const TableArticles& articles) : articles_(articles) {
    cases_.fill(-1);
    for (int32_t i = 0; i < articles.nb && i < CAPACITE_TABLE; ++i) {
        const int32_t ref = articles.ref[rang(i)];
        std::size_t c = case_de(ref);
        while (cases_[c] >= 0 && articles.ref[rang(cases_[c])] != ref)
            c = suivante(c);
        // A reference already indexed keeps its first row.
        if (cases_[c] < 0) cases_[c] = static_cast<int8_t>(i);
    }
}

int32_t Catalogue::ligne(int32_t ref) const {
    for (std::size_t c = case_de(ref); cases_[c] >= 0; c = suivante(c)) {
        if (articles_.ref[rang(cases_[c])] == ref) return cases_[c];
    }
    return -1;
}
