#pragma once

#include <cstdint>
#include <optional>

#include "app/plateforme/terminal.hpp"
#include "app/stockage/entrepot_postgresql.hpp"

// Asks for the manager's password, then frees the place of `client`, or the manager's when none
// is given, that a till which will not come back still holds, and says what it freed. The exit
// status.
[[nodiscard]] int liberer(Terminal& t, EntrepotPostgresql& base, std::optional<int32_t> client);
