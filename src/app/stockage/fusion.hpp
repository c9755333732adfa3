#pragma once

#include <cstdint>

#include "app/entrepot.hpp"
#include "app/tables.hpp"

// How a client session's kitty meets the client rows as they stand when the session saves,
// since other sessions may have saved them after this one loaded them. A manager's changes are
// operations, replayed with `appliquer`.

// Puts a client session's kitty in `clients`: its final balance when the row still holds the
// balance the session started from, the row's plus the session's difference otherwise. Refused
// when that would take the row lower and below zero.
// A client's kitty in the rows, 0 when they do not hold the client: what the record says of it.
[[nodiscard]] inline float cagnotteDe(const TableClients& clients, int32_t numClient) {
    const int32_t ligne = premiereLigneAvec(clients.numClient, clients.nb, numClient);
    return ligne < 0 ? 0.0F : clients.cagnotte[rang(ligne)];
}

[[nodiscard]] IssueCagnotte fusionnerCagnotte(TableClients& clients, int32_t numClient,
                                              float depart, float final);
