#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "app/tables.hpp"

// The catalogue as a client session reads it. It does not change while the session runs, so
// the session indexes its references once, and every lookup of an article then takes a few
// steps whatever the number of articles.
class Catalogue {
  public:
    // Implicit, so that an operation handed the table alone indexes it for that one call; a
    // session builds its catalogue once and hands it on.
    Catalogue(const TableArticles& articles);  // NOLINT(google-explicit-constructor)

    // What trouver_index_article finds: the first row among 0 to nb - 1 holding `ref`, or -1.
    [[nodiscard]] int32_t ligne(int32_t ref) const;
    [[nodiscard]] const TableArticles& articles() const { return articles_; }

    // More than twice the rows, so that a probe meets an empty slot within a few steps.
    static constexpr std::size_t NB_CASES = 256;
    static_assert(CAPACITE_TABLE <= 127 && 2 * CAPACITE_TABLE < NB_CASES);

  private:
    const TableArticles& articles_;
    std::array<int8_t, NB_CASES> cases_;  // a row, or -1 for an empty slot
};
