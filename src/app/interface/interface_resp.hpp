#pragma once

#include <cstdint>

#include "app/core_logic/responsable.hpp"
#include "app/core_logic/textes_lignes.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/tables.hpp"

// ---- login and session ----

// Asks for the manager password: 0 when right, -1 when the stored password cannot be read, -2
// otherwise, -3 when the store cannot be reached at all, each after its message.
int32_t affichageConnexion(Terminal& t, Entrepot& entrepot);
// Loads the three tables, runs the manager menu until its quit choice, then saves them all or
// nothing. `statut` becomes 1 when the session could not reach its data or a save failed.
void global_resp(Terminal& t, Entrepot& entrepot, int& statut);
// An accepted menu choice, from 0 to 14.
[[nodiscard]] int32_t menu_resp(Terminal& t);
void affiche_resp(Terminal& t);

// The listings' rows, kept from one listing to the next: a number, a kitty and a state; a ref and
// three values. Each fits whole while its values stay below a billion.
using TextesClients = TextesLignes<3, 48>;
using TextesArticles = TextesLignes<4, 64>;

// ---- clients ----

void affichUnClient(Terminal& t, const TableClients& clients, TextesClients& textes);
void affichClients(Terminal& t, const TableClients& clients, TextesClients& textes);
// Each change to the client rows is made on `clients` and recorded in `faites`.
// Refuses when the table is full; otherwise asks for a number that no client holds, and adds
// the client.
void affichAjoutClient(Terminal& t, TableClients& clients, OperationsClients& faites);
void suppressionClient(Terminal& t, TableClients& clients, OperationsClients& faites);
// Suspends or reactivates a client's kitty.
void affichModifClient(Terminal& t, TableClients& clients, OperationsClients& faites);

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
void affichArticles(Terminal& t, const TableArticles& articles, TextesArticles& textes);
void affichUnArticle(Terminal& t, const TableArticles& articles);
// Asks for a reference that no article holds, then the weight, volume and price, and adds the
// article; a full table is refused only once everything was asked.
void affichAjoutArticle(Terminal& t, TableArticles& articles, int32_t capacite);
void affichSupprimerArticle(Terminal& t, TableArticles& articles, TableReductions& reductions);
// Asks for a reference and the three new values, all before any lookup, then changes the article.
void affichModifierArticle(Terminal& t, TableArticles& articles);

// ---- reductions ----

void creerReduc(Terminal& t, TableReductions& reductions, int32_t capacite,
                TableArticles& articles);
// Refuses when there is no reduction; otherwise asks for a reference that has one and removes
// its first reduction.
void affichSuprReduc(Terminal& t, TableReductions& reductions, TableArticles& articles);

// ---- password ----

// 1 when a new password could not be stored, 0 otherwise.
[[nodiscard]] int affichModifMDP(Terminal& t, Entrepot& entrepot);
