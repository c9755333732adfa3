#pragma once

#include <cstdint>

#include "app/core_logic/catalogue.hpp"
#include "app/core_logic/client.hpp"
#include "app/core_logic/textes_lignes.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/tables.hpp"

// The client interface: identification and settings, the menu loop, then the checkout and the
// save of the kitty balances.
// `statut` becomes 1 when the session could not reach its data or its save failed.
void global_client(Terminal& t, Entrepot& entrepot, int& statut);

// Asks for the client and the settings. With a store, the client's number is reserved for the
// rest of the session and `compte` receives the client's row as it stands then; false when it
// could not be, after saying why, and the session must end.
bool configurer_session_client(Terminal& t, const TableClients& clients, ParametresSession& session,
                               Entrepot* entrepot = nullptr, CompteClient* compte = nullptr);
[[nodiscard]] int32_t menu_client(Terminal& t);
void affiche_client(Terminal& t);

// The texts of the session's cart lines, kept from one display to the next: each line's
// reference in the cart's contents, and its recap row (a reference, a quantity and six values,
// which fits whole while the values stay below a billion).
struct TextesPanier {
    TextesLignes<1, 12> references;
    TextesLignes<8, 128> recap;
};

// ---- the cart dialogues ----

// They change the cart alone: the kitty they show follows from it, and the client's row keeps
// the starting balance.
void ajouter_article_au_panier(Terminal& t, int32_t numClient, const Catalogue& catalogue,
                               const TableClients& clients, const LimitesPanier& limites,
                               Panier& panier, TextesPanier& textes);
void supprimer_article_du_panier(Terminal& t, Panier& panier);
void modifier_quantite_article_panier(Terminal& t, Panier& panier, const TableClients& clients,
                                      int32_t numClient, const Catalogue& catalogue);
void reinitialiser_panier(Terminal& t, Panier& panier);

void affiche_recap_panier(Terminal& t, const Panier& panier, const TableClients& clients,
                          const LimitesPanier& limites, int32_t numClient, TextesPanier& textes);

// ---- the checkout ----

// Shows the checkout, asks for the deduction its case offers, and says what it came to: the
// kitty to save is the outcome's, the client's row is left as it was.
[[nodiscard]] IssueCaisse quitter_application(Terminal& t, const Panier& panier,
                                              const TableClients& clients,
                                              const LimitesPanier& limites, int32_t numClient);
// What became of the deduction the client chose.
void deduire_cagnotte(Terminal& t, const IssueCaisse& issue);
