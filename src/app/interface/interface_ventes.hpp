#pragma once

#include <cstdint>
#include <ctime>

#include "app/core_logic/chiffres_ventes.hpp"
#include "app/entrepot.hpp"
#include "app/plateforme/terminal.hpp"

// The figures of the record, asked from the command line once the manager's password is given:
// on standard output the figures alone, as text aligned like the recap or as CSV for a French
// spreadsheet; everything else on standard error. Each returns the exit status: 1 when the
// password was refused, the record could not be read whole or held unreadable lines.

struct FormeChiffres {
    bool csv = false;
    HeureLocale heure = nullptr;
};

// Per day and till, the checkouts of `periode`, then the articles their paid carts sold.
[[nodiscard]] int afficherVentes(Terminal& t, Entrepot& entrepot, Periode periode,
                                 const FormeChiffres& forme);
// Client `numClient`'s history, one line per record, ending with the kitty as stored.
[[nodiscard]] int afficherCagnotte(Terminal& t, Entrepot& entrepot, int32_t numClient,
                                   const FormeChiffres& forme);

// The machine's own time zone.
[[nodiscard]] std::tm heureDeLaMachine(std::time_t instant);
