#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/entrepot.hpp"
#include "app/plateforme/octets.hpp"
#include "app/tables.hpp"

// The text of the data files, as their descriptions give it: `decoder` reads a file's text into
// a table, `encoder` gives the text that holds a table's rows 0 to nb - 1. Whatever `encoder`
// writes, `decoder` reads back row for row.
//
// Reading follows the console's number grammar, with any white space before each number. It
// stops at the first record that cannot be read whole: the rows before it are the table, and
// `complet` says whether nothing but white space followed them. A complete record beyond the
// capacity is reported as `plein` where the description says so; elsewhere it is left unread.

// Read from `source` only as far as the table needs: the records it takes, and one more when it
// is full. `debutNonLu`, when given, gets where the first record not taken begins, in bytes from
// the start of `source`: past the white space that ends the last record taken.
[[nodiscard]] Chargement decoder(SourceOctets& source, TableArticles& table, int32_t capacite,
                                 std::size_t* debutNonLu = nullptr);
[[nodiscard]] Chargement decoder(SourceOctets& source, TableClients& table, int32_t capacite,
                                 std::size_t* debutNonLu = nullptr);
[[nodiscard]] Chargement decoder(SourceOctets& source, TableReductions& table, int32_t capacite,
                                 std::size_t* debutNonLu = nullptr);
[[nodiscard]] Chargement decoder(std::string_view texte, TableArticles& table, int32_t capacite);
[[nodiscard]] Chargement decoder(std::string_view texte, TableClients& table, int32_t capacite);
[[nodiscard]] Chargement decoder(std::string_view texte, TableReductions& table, int32_t capacite);
[[nodiscard]] std::string encoder(const TableArticles& table);
[[nodiscard]] std::string encoder(const TableClients& table);
[[nodiscard]] std::string encoder(const TableReductions& table);

// The password file: the shifted word, one blank, the shift. Empty when the text holds no word of
// at most LONGUEUR_MAX_MDP bytes followed by a 32-bit integer.
[[nodiscard]] std::optional<MotDePasseStocke> decoder(std::string_view texte);
[[nodiscard]] std::string encoder(const MotDePasseStocke& mdp);
// Whether `mot` can be the stored word of a password, which the file reads as one word.
[[nodiscard]] bool motStockable(std::string_view mot);

// ---- one field ----

// A field's text, as the files write it and the base keeps it.
[[nodiscard]] std::string texteChamp(int32_t valeur);
[[nodiscard]] std::string texteChamp(float valeur);
// A text that is one field and nothing else, read as a file's field is read; none otherwise.
// Defined for int32_t and float.
template <typename Valeur>
[[nodiscard]] std::optional<Valeur> champSeul(std::string_view texte);
