#pragma once

#include <cstdint>

#include "app/core_logic/catalogue.hpp"
#include "app/core_logic/client.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/tables.hpp"

// The client interface: identification and settings, the menu loop, then the checkout and the
// save of the kitty balances.
void global_client(Terminal& t, Stockage& stockage);

void configurer_session_client(Terminal& t, const TableClients& clients,
                               ParametresSession& session);
[[nodiscard]] int32_t menu_client(Terminal& t);
void affiche_client(Terminal& t);

// ---- the cart dialogues ----

void ajouter_article_au_panier(Terminal& t, int32_t numClient, const Catalogue& catalogue,
                               TableClients& clients, const LimitesPanier& limites, Panier& panier);
void supprimer_article_du_panier(Terminal& t, Panier& panier, TableClients& clients,
                                 int32_t numClient, const Catalogue& catalogue);
void modifier_quantite_article_panier(Terminal& t, Panier& panier, TableClients& clients,
                                      int32_t numClient, const Catalogue& catalogue);
void reinitialiser_panier(Terminal& t, Panier& panier, TableClients& clients, int32_t numClient,
                          const Catalogue& catalogue);

void affiche_recap_panier(Terminal& t, const Panier& panier, const Catalogue& catalogue,
                          const TableClients& clients, const LimitesPanier& limites,
                          int32_t numClient);

// ---- the checkout ----

// True when the checkout ends with the payment made.
[[nodiscard]] bool quitter_application(Terminal& t, const Panier& panier,
                                       const Catalogue& catalogue, TableClients& clients,
                                       const LimitesPanier& limites, int32_t numClient);
void deduire_cagnotte(Terminal& t, int32_t numClient, TableClients& clients, float montant);
