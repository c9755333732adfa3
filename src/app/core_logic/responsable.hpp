#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/core_logic/donnees.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/tables.hpp"

inline constexpr const char* CHEMIN_ARTICLES = "donnee/articles.txt";
inline constexpr const char* CHEMIN_REDUCTIONS = "donnee/promotion.txt";
inline constexpr const char* CHEMIN_MDP = "donnee/mdp.txt";

// A password, like the word that stores it, has at most this many bytes.
inline constexpr std::size_t LONGUEUR_MAX_MDP = 20;

// ---- the catalogue and reduction files ----

[[nodiscard]] Chargement lireArticles(SourceOctets& source, TableArticles& table, int32_t capacite);
[[nodiscard]] std::string texteArticles(const TableArticles& table);
[[nodiscard]] Chargement lireReductions(SourceOctets& source, TableReductions& table,
                                        int32_t capacite);
[[nodiscard]] std::string texteReductions(const TableReductions& table);

// Loaders fill rows 0 onwards and leave the table's count to the caller; savers write rows
// 0 to nb - 1 and return false (after their message) when the file could not be replaced.
[[nodiscard]] Chargement chargementArticles(Terminal& t, TableArticles& table, int32_t capacite);
[[nodiscard]] bool sauvegardArticles(Terminal& t, const TableArticles& table, bool garderAncien);
[[nodiscard]] Chargement chargementReduc(Terminal& t, TableReductions& table, int32_t capacite);
[[nodiscard]] bool sauvegardeReduc(Terminal& t, const TableReductions& table, bool garderAncien);

// ---- the manager password ----

// Moves every ASCII letter `decalage` places forward in its alphabet, in place. Both names do
// the same: the login compares shifted forms and never shifts back.
void chiffrementCesar(std::string& texte, int32_t decalage);
void dechiffrerCesar(std::string& texte, int32_t decalage);

struct MotDePasseStocke {
    std::string mot;  // shifted
    int32_t decalage = 0;
};
// The word and shift of a password file; empty when it holds no word of at most 20 bytes
// followed by a 32-bit integer.
[[nodiscard]] std::optional<MotDePasseStocke> lireMotDePasseStocke(SourceOctets& source);

// 0 when `saisie` is the stored password, -1 when donnee/mdp.txt cannot be opened, -2 otherwise.
[[nodiscard]] int32_t decodageMDP(std::string& saisie);
// 0 when the two entries agree and the new password was stored, -1 otherwise (after a message).
[[nodiscard]] int32_t verifModifMDP(Terminal& t, std::string& nouveau,
                                    const std::string& confirmation, int32_t decalage);
// 0 when stored (`mdp` is then left shifted), -1 after a message when it could not be.
[[nodiscard]] int32_t enregistrerMotDePasse(Terminal& t, std::string& mdp, int32_t decalage);

// ---- the manager's operations on the tables ----

// Removes row `ligne`: every later row moves one place down, so the others keep their order.
void retirerLigne(TableArticles& table, int32_t ligne);
void retirerLigne(TableClients& table, int32_t ligne);
void retirerLigne(TableReductions& table, int32_t ligne);

// Refuses when the table is full; otherwise asks for a fresh number and appends the client
// with an empty, active kitty.
void ajouterClient(Terminal& t, TableClients& clients);

struct Article {
    int32_t ref = 0;
    float poids = 0;
    float volume = 0;
    float prix = 0;
};

// Stores `article` in row nb: 0, -1 when its reference is already there, -2 when the table is
// full (after its message on standard error).
[[nodiscard]] int32_t rangerArticle(Terminal& t, TableArticles& articles, int32_t capacite,
                                    const Article& article);
// Asks for the new article, then stores it as rangerArticle does, with the same results.
int32_t ajouterArticle(Terminal& t, TableArticles& articles, int32_t capacite);
void supprimerArticle(Terminal& t, TableArticles& articles);
void modifierArticle(Terminal& t, TableArticles& articles);

// The price under a reduction, in single precision: prix × (1 − pourcentage / 100).
[[nodiscard]] float prixReduit(float prix, int32_t pourcentage);
// The price before a reduction, computed in double precision and narrowed at the end; not
// finite when the reduction took the whole price.
[[nodiscard]] float retrouvePrix(int32_t pourcentage, float prix);
// Lowers the price of the article `ref` (which must be in the catalogue) and appends the
// reduction (the table must not be full).
void appliquerReduction(TableReductions& reductions, TableArticles& articles, int32_t ref,
                        int32_t pourcentage);
// Refuses when there is no reduction; otherwise asks which one, removes its row and gives the
// article back its former price where that price can be computed.
void suppressionReduc(Terminal& t, TableReductions& reductions, TableArticles& articles);
