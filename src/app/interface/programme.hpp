#pragma once

#include <cstdint>

#include "app/entrepot.hpp"
#include "app/interface/ligne_de_commande.hpp"
#include "app/plateforme/terminal.hpp"

// 1 for the manager interface, 2 for the client interface.
[[nodiscard]] int32_t choixInterface(Terminal& t);

// A whole run of the program on `entrepot`, from the choice of interface to the end of the
// session or of the input, and the status it ends with: 0 when everything it tried to save was
// saved, 1 otherwise.
[[nodiscard]] int programme(Terminal& t, Entrepot& entrepot);

// The program's last word: its output sent, and `statut` unless that output could not be
// written, which it then says on standard error, with status 1.
[[nodiscard]] int terminer(Terminal& t, int statut);

// The session, or the figures, that the command line asks of `entrepot`, and the status it ends
// with.
[[nodiscard]] int executerDemande(Terminal& t, Entrepot& entrepot, const LigneDeCommande& ligne);

// What the command line asked for, on the engine it chose, and the status it ends with.
[[nodiscard]] int executer(Terminal& t, Disque& disque, const LigneDeCommande& ligne);
