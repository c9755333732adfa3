#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/entrepot.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/tables.hpp"

// ---- the catalogue and reduction data ----

// Loaders fill rows 0 onwards from the store and leave the table's count to the caller.
[[nodiscard]] Chargement chargementArticles(Entrepot& entrepot, TableArticles& table,
                                            int32_t capacite);
[[nodiscard]] Chargement chargementReduc(Entrepot& entrepot, TableReductions& table,
                                         int32_t capacite);
// Savers put rows 0 to nb - 1 into the manager's change set, which the session saves whole.
void sauvegardArticles(ChangementsResponsable& changements, const TableArticles& table);
void sauvegardeReduc(ChangementsResponsable& changements, const TableReductions& table);

// ---- the manager password ----

// Moves every ASCII letter `decalage` places forward in its alphabet, in place. The login
// compares shifted forms and never shifts back.
void chiffrementCesar(std::string& texte, int32_t decalage);

// 0 when `saisie` is the stored password, -1 when the stored one cannot be read, -2 otherwise
// (what is stored is no password, or another one); -3 when the store itself cannot be reached,
// with why in `acces`.
[[nodiscard]] int32_t decodageMDP(Entrepot& entrepot, std::string& saisie, Acces* acces = nullptr);
// 0 when the two entries agree and the new password was stored, -1 otherwise: after a message
// when they differ, with what the store did in `ecriture` when it could not store it.
[[nodiscard]] int32_t verifModifMDP(Terminal& t, Entrepot& entrepot, std::string& nouveau,
                                    const std::string& confirmation, int32_t decalage,
                                    Ecriture& ecriture);
// 0 when stored (`mdp` is then left shifted), -1 when not; what the store did in `ecriture`.
[[nodiscard]] int32_t enregistrerMotDePasse(Entrepot& entrepot, std::string& mdp, int32_t decalage,
                                            Ecriture& ecriture);

// ---- the manager's operations on the tables ----

// Makes `operation` on the session's client rows and records it in `faites` for the save,
// unless the rows refuse it.
void faireOperation(TableClients& clients, OperationsClients& faites,
                    const OperationClient& operation);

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
// Removes the first row holding `ref` and, once no row holds it, every reduction of it: a new
// article given that reference later must not inherit them. False, changing nothing, when no row
// holds it.
[[nodiscard]] bool supprimerArticle(TableArticles& articles, TableReductions& reductions,
                                    int32_t ref);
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
