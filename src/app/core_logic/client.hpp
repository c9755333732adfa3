#pragma once

#include <cstdint>
#include <streambuf>
#include <string>

#include "app/core_logic/donnees.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/tables.hpp"

inline constexpr const char* CHEMIN_CLIENTS = "donnee/client.txt";

// ---- validated readers ----

// An integer of 0 or more; the rest of its line is dropped.
[[nodiscard]] int32_t verifInt(Terminal& t);
// A finite real of 0 or more; the rest of its line stays for the next read.
[[nodiscard]] float verifFloat(Terminal& t);

// ---- lookups: the first row holding the key among rows 0 to nb - 1, or -1 ----

[[nodiscard]] int32_t trouver_index_article(int32_t ref, const Colonne<int32_t>& refs, int32_t nb);
[[nodiscard]] int32_t trouver_index_client(int32_t numClient, const Colonne<int32_t>& numeros,
                                           int32_t nb);

// ---- the client file ----

[[nodiscard]] Chargement lireClients(std::streambuf& source, TableClients& table, int32_t capacite);
[[nodiscard]] std::string texteClients(const TableClients& table);

// Fills rows 0 onwards from donnee/client.txt; the table's count is left to the caller.
[[nodiscard]] Chargement charger_clients(Terminal& t, TableClients& table, int32_t capacite);
// Writes rows 0 to nb - 1; false (after its message) when the file could not be replaced.
[[nodiscard]] bool sauvegarde_clients(Terminal& t, const TableClients& table, bool garderAncien);

// The catalogue row of `ref`, or -1 after "\t Article non trouvé.\n" on standard error.
[[nodiscard]] int32_t rechercheRefArticle(Terminal& t, const TableArticles& articles, int32_t ref);
