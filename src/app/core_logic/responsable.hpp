#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core_logic/donnees.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/tables.hpp"

// A password, like the word that stores it, has at most this many bytes.
inline constexpr std::size_t LONGUEUR_MAX_MDP = 20;

// ---- the catalogue and reduction files ----

[[nodiscard]] Chargement lireArticles(std::string_view texte, TableArticles& table,
                                      int32_t capacite);
[[nodiscard]] std::string texteArticles(const TableArticles& table);
[[nodiscard]] Chargement lireReductions(std::string_view texte, TableReductions& table,
                                        int32_t capacite);
[[nodiscard]] std::string texteReductions(const TableReductions& table);

// Loaders fill rows 0 onwards and leave the table's count to the caller. Savers give the file
// that holds rows 0 to nb - 1, for Stockage::enregistrer to write; `garderAncien` when the file
// was not loaded whole.
[[nodiscard]] Chargement chargementArticles(Terminal& t, Stockage& stockage, TableArticles& table,
                                            int32_t capacite);
[[nodiscard]] Sauvegarde sauvegardArticles(const TableArticles& table, bool garderAncien);
[[nodiscard]] Chargement chargementReduc(Terminal& t, Stockage& stockage, TableReductions& table,
                                         int32_t capacite);
[[nodiscard]] Sauvegarde sauvegardeReduc(const TableReductions& table, bool garderAncien);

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
[[nodiscard]] std::optional<MotDePasseStocke> lireMotDePasseStocke(std::string_view texte);

// 0 when `saisie` is the stored password, -1 when donnee/mdp.txt cannot be read (missing, not a
// regular file, larger than a password file can be), -2 otherwise.
[[nodiscard]] int32_t decodageMDP(Stockage& stockage, std::string& saisie);
// 0 when the two entries agree and the new password was stored, -1 otherwise (after a message).
[[nodiscard]] int32_t verifModifMDP(Terminal& t, Stockage& stockage, std::string& nouveau,
                                    const std::string& confirmation, int32_t decalage);
// 0 when stored (`mdp` is then left shifted), -1 after a message when it could not be.
[[nodiscard]] int32_t enregistrerMotDePasse(Terminal& t, Stockage& stockage, std::string& mdp,
                                            int32_t decalage);

// ---- the manager's operations on the tables ----

// Removes row `ligne`: every later row moves one place down, so the others keep their order.
void retirerLigne(TableArticles& table, int32_t ligne);
void retirerLigne(TableClients& table, int32_t ligne);
void retirerLigne(TableReductions& table, int32_t ligne);

// Appends the client with an empty, active kitty; a full table is left as it is. The number must
// be one that no row holds.
void ajouterClient(TableClients& clients, int32_t numero);

struct Article {
    int32_t ref = 0;
    float poids = 0;
    float volume = 0;
    float prix = 0;
};

// Why an article was or was not stored; a full table is checked first.
enum class AjoutArticle { ajoute, referencePresente, tablePleine };
// Stores `article` in row nb, unless the table holds `capacite` rows or already has its reference.
[[nodiscard]] AjoutArticle ajouterArticle(TableArticles& articles, int32_t capacite,
                                          const Article& article);
// Removes the first row holding `ref`; false, changing nothing, when no row holds it.
[[nodiscard]] bool supprimerArticle(TableArticles& articles, int32_t ref);
// Gives the first row holding `nouveau.ref` its weight, volume and price; false, changing
// nothing, when no row holds it.
[[nodiscard]] bool modifierArticle(TableArticles& articles, const Article& nouveau);

// The price under a reduction, in single precision: prix × (1 − pourcentage / 100).
[[nodiscard]] float prixReduit(float prix, int32_t pourcentage);
// The price before a reduction, computed in double precision and narrowed at the end; not
// finite when the reduction took the whole price.
[[nodiscard]] float retrouvePrix(int32_t pourcentage, float prix);
// Lowers the price of the article `ref` (which must be in the catalogue) and appends the
// reduction (the table must not be full).
void appliquerReduction(TableReductions& reductions, TableArticles& articles, int32_t ref,
                        int32_t pourcentage);
// What became of the article's price when its reduction was removed.
enum class RetraitReduction { prixRendu, articleAbsent, prixPerdu };
// Removes reduction row `ligne` (which must hold data) and gives its article, when the catalogue
// still holds it, its former price; a price that cannot be computed back is left as it is.
[[nodiscard]] RetraitReduction suppressionReduc(TableReductions& reductions,
                                                TableArticles& articles, int32_t ligne);
