#pragma once

#include <cstdint>
#include <optional>

#include "app/entrepot.hpp"
#include "app/tables.hpp"

// How a session's changes meet the client file as it stands when the session saves, since
// other sessions may have saved it after this one loaded it. A client session changes only its
// client's kitty; a manager session only adds, removes, suspends and reactivates rows.

// The change one manager choice made to the client table, read off the table before and after
// it; none when it changed nothing. No choice changes more than one row.
[[nodiscard]] std::optional<OperationClient> changementClients(const TableClients& avant,
                                                               const TableClients& apres);

// Makes the change on `clients` as the manager's dialogue made it on the manager's own table.
[[nodiscard]] RefusOperation rejouer(TableClients& clients, const OperationClient& operation);

// Puts a client session's kitty in `clients`: its final balance when the row still holds the
// balance the session started from, the row's plus the session's difference otherwise. Refused
// when that would take the row lower and below zero.
[[nodiscard]] IssueCagnotte fusionnerCagnotte(TableClients& clients, int32_t numClient,
                                              float depart, float final);
