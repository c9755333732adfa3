#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core_logic/catalogue.hpp"
#include "app/entrepot.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/tables.hpp"
#include "app/vente.hpp"

// ---- validated readers ----

inline constexpr std::string_view ERREUR_ENTIER_POSITIF =
    "\033[31mERREUR : Veuillez entrer une valeur valide (entier positif) :\033[0m ";

// An integer of 0 or more; the rest of its line is dropped.
[[nodiscard]] int32_t verifInt(Terminal& t);
// A finite real of 0 or more; the rest of its line stays for the next read.
[[nodiscard]] float verifFloat(Terminal& t);

// ---- lookups: the first row holding the key among rows 0 to nb - 1, or -1 ----

// One search behind both. trouver_index_article serves the columns of article references that
// the manager's dialogues and the cart search: the catalogue's, the reductions' and the cart's.
// A client session finds its articles through its Catalogue instead.
[[nodiscard]] int32_t trouver_index_article(int32_t ref, const Colonne<int32_t>& refs, int32_t nb);
[[nodiscard]] int32_t trouver_index_client(int32_t numClient, const Colonne<int32_t>& numeros,
                                           int32_t nb);

// ---- the client file ----

// Fills rows 0 onwards from the store; the table's count is left to the caller.
[[nodiscard]] Chargement charger_clients(Entrepot& entrepot, TableClients& table, int32_t capacite);
// A client session's save: the kitty that went from `depart` to `final`, put into the client
// rows as they stand, with the sale, if any, in the record.
[[nodiscard]] SauvegardeCagnotte sauvegarde_clients(Entrepot& entrepot, int32_t numClient,
                                                    float depart, float final,
                                                    const std::optional<Vente>& vente);

// ---- the session ----

// The budget is kept in double precision but handed on in single precision, where it must
// still be a finite amount above 0: otherwise it would show as "inf" or silently count as none.
[[nodiscard]] bool budget_valide(double budget);

// ---- the cart and the kitty ----

// The session's limits as the cart sees them, in single precision; a budget of 0 or less is none.
struct LimitesPanier {
    float tailleVehicule = 0;
    float chargeMax = 0;
    float budget = -1;
};
[[nodiscard]] LimitesPanier limites_session(const ParametresSession& session);

// A reference the catalogue does not hold counts as nothing.
[[nodiscard]] ValeursLigne valeurs_ligne(const Catalogue& catalogue, int32_t ref, int32_t quantite);

// Single precision throughout: the quantity is converted, the product rounded.
[[nodiscard]] float prix_ligne(float prixUnitaire, int32_t quantite);
// What a line adds to the kitty: a tenth of its price, in double precision.
[[nodiscard]] double part_cagnotte(float prixLigne);
// The session's kitty: the balance it started from plus the share of every cart line, added in
// cart order in double precision and stored single once. It follows the cart as it stands, so a
// line removed or changed takes back exactly what it brought, and a cart emptied again gives
// back the starting balance bit for bit, however large the lines were. The client's row keeps
// that starting balance; the checkout's outcome says what the session saves.
[[nodiscard]] float cagnotte_panier(float soldeDepart, const Panier& panier);

// Whether the cart with `quantite` units of `ref` appended keeps its price, weight and volume
// totals and the session client's kitty finite: an infinite bill cannot be paid, and an infinite
// kitty would be saved as a number no load reads back.
[[nodiscard]] bool ajout_possible(const Panier& panier, const Catalogue& catalogue,
                                  const TableClients& clients, int32_t numClient, int32_t ref,
                                  int32_t quantite);
// Appends the line, valued from the catalogue; a full cart is left as it is.
void ajouter_ligne(Panier& panier, const Catalogue& catalogue, int32_t ref, int32_t quantite);

// The same for a new quantity of cart line `ligne`.
[[nodiscard]] bool modification_possible(const Panier& panier, const Catalogue& catalogue,
                                         const TableClients& clients, int32_t numClient,
                                         int32_t ligne, int32_t quantite);
void modifier_quantite(Panier& panier, const Catalogue& catalogue, int32_t ligne, int32_t quantite);

// Removes the first line holding `ref`; no line holding `ref` changes nothing.
void supprimer_article(Panier& panier, int32_t ref);
void vider_panier(Panier& panier);

// ---- what the recap and the checkout show ----

// The session client's row: its balance and the state of its kitty. A session checks its client
// at the start; should one be absent, it has 0 and an active kitty.
struct CompteClient {
    float solde = 0;
    int32_t etat = 0;
};
[[nodiscard]] CompteClient compte_client(const TableClients& clients, int32_t numClient);

struct TotauxPanier {
    float poids = 0;
    float volume = 0;
    float prix = 0;
};

// A limit that the running totals passed at one line, and by how much, in single precision.
enum class Limite { charge, volume, budget };
struct Avertissement {
    Limite limite;
    float depassement;
    bool operator==(const Avertissement&) const = default;
};

enum class CasPaiement : int32_t {
    coffre_plein = 1,
    suspendu_hors_budget,
    suspendu,
    hors_budget_cagnotte_courte,
    hors_budget_cagnotte_suffisante,
    payable,
    // Checked before all the others: a total or a kitty that is not a finite amount.
    montants_infinis,
};
// The price total minus the budget, in single precision: what the kitty must cover.
[[nodiscard]] float depassement_budget(const TotauxPanier& totaux, const LimitesPanier& limites);
[[nodiscard]] CasPaiement cas_paiement(const TotauxPanier& totaux, const LimitesPanier& limites,
                                       float solde, int32_t etat);

// What the checkout lets the client take from the kitty: an amount from `minimum` to `maximum`.
// A deduction needed to pay must also stay within the balance, and declining it leaves the cart
// unpaid.
struct DeductionPermise {
    float minimum = 0;
    float maximum = 0;
    bool pourPayer = false;
};
// Why an amount is refused, checked in this order.
enum class RefusMontant { aucun, sous_le_minimum, au_dela_du_prix, au_dela_de_la_cagnotte };
[[nodiscard]] RefusMontant refus_deduction(float montant, const DeductionPermise& permise,
                                           float solde);

// Everything the recap and the checkout show, computed once.
struct BilanPanier {
    TotauxPanier totaux;
    // After every line, one warning for each limit its running totals pass: load, volume, budget.
    std::array<Avertissement, 3 * CAPACITE_TABLE> avertissements;
    int32_t nbAvertissements = 0;
    std::optional<float> budget;  // when the session set one
    bool clientConnu = false;     // the session client has a row
    float soldeDepart = 0;        // the row's balance, which the session started from
    CompteClient compte;          // its balance is the session's kitty, the cart's shares included
    CasPaiement cas = CasPaiement::payable;
    bool ligneCagnotte = false;  // whether the checkout shows the balance
    DeductionPermise deduction;  // for the two cases that offer one
};
[[nodiscard]] BilanPanier bilan_panier(const Panier& panier, const TableClients& clients,
                                       int32_t numClient, const LimitesPanier& limites);

// ---- the checkout ----

enum class Debit { fait, client_absent, cagnotte_insuffisante };

// What the checkout came to, as a sale keeps it. A cart left unpaid earns nothing: the kitty
// stays as the session found it.
struct IssueCaisse {
    bool paye = false;
    CasPaiement cas = CasPaiement::payable;
    std::optional<Debit> debit;  // what became of the deduction the client chose, if any
    float avant = 0;             // the kitty when the session started
    float gagnee = 0;            // what the paid cart added to it, in single precision
    float deduite = 0;
    float apres = 0;  // the kitty the client's row keeps
    TotauxPanier totaux;
    std::optional<float> budget;
};
// The checkout of `bilan` when the client chose to take `deduction` off the kitty: none when
// they declined or were not asked; an amount the checkout refuses (refus_deduction) must not be
// given. A deduction comes off the kitty the cart earned, in single precision, when it holds
// that much.
[[nodiscard]] IssueCaisse issue_caisse(const BilanPanier& bilan, std::optional<float> deduction);

// What the record keeps of the checkout `issue` of `panier`; none for an empty cart, which
// sold nothing.
[[nodiscard]] std::optional<Vente> vente_de(const Panier& panier, const Catalogue& catalogue,
                                            int32_t numClient, const IssueCaisse& issue);
