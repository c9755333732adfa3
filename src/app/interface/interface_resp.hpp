#pragma once

#include <cstdint>

#include "app/core_logic/responsable.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/tables.hpp"

// ---- login and session ----

// Asks for the manager password: 0 when right, -1 when donnee/mdp.txt cannot be opened, -2
// otherwise, each after its message.
int32_t affichageConnexion(Terminal& t, Stockage& stockage);
// Loads the three tables, runs the manager menu until its quit choice, then saves them all or
// nothing.
void global_resp(Terminal& t, Stockage& stockage);
// An accepted menu choice, from 0 to 14.
[[nodiscard]] int32_t menu_resp(Terminal& t);
void affiche_resp(Terminal& t);

// ---- clients ----

void affichUnClient(Terminal& t, const TableClients& clients);
void affichClients(Terminal& t, const TableClients& clients);
// A client number that none of rows 0 to nb - 1 holds.
[[nodiscard]] int32_t affichAjoutClient(Terminal& t, const Colonne<int32_t>& numClient, int32_t nb);
void suppressionClient(Terminal& t, TableClients& clients);
// Suspends or reactivates a client's kitty.
void affichModifClient(Terminal& t, TableClients& clients);

// ---- articles ----

// The frame that opens and closes the menus of both interfaces.
inline constexpr const char* ENTETE_MENU =
    "\n"
    "+-------------+\n"
    "|| Bonjour ! ||\n"
    "+-------------+\n"
    "\n"
    "+----------------------------------------------------------------+\n"
    "|| Que voulez-vous faire ?\t\t\t\t\t||\n";
inline constexpr const char* PIED_MENU =
    "+----------------------------------------------------------------+\n";

// The catalogue listing, shown by both interfaces.
void affichArticles(Terminal& t, const TableArticles& articles);
void affichUnArticle(Terminal& t, const TableArticles& articles);
// A reference that none of rows 0 to nb - 1 holds, then the weight, volume and price.
[[nodiscard]] Article affichAjoutArticle(Terminal& t, const Colonne<int32_t>& refs, int32_t nb);
[[nodiscard]] int32_t affichSupprimerArticle(Terminal& t);
// A reference and the three new values, all asked before any lookup.
[[nodiscard]] Article affichModifierArticle(Terminal& t);

// ---- reductions ----

void creerReduc(Terminal& t, TableReductions& reductions, int32_t capacite,
                TableArticles& articles);
struct ReductionChoisie {
    int32_t ref = 0;
    int32_t ligne = 0;  // the first reduction row of that reference
};
// A reference that has a reduction; the table must not be empty.
[[nodiscard]] ReductionChoisie affichSuprReduc(Terminal& t, const TableReductions& reductions);

// ---- password ----

void affichModifMDP(Terminal& t, Stockage& stockage);
