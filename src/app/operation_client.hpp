#pragma once

#include <cstdint>
#include <vector>

#include "app/tables.hpp"

// The changes a manager makes to the client rows, recorded as the dialogues make them, and the
// one function that makes one: on the session's own table as the manager works, then again by
// the store on the rows as they stand when the session saves, since other sessions may have
// saved them in between.

struct OperationClient {
    enum class Sorte { ajout, suppression, etat };
    Sorte sorte = Sorte::ajout;
    int32_t numClient = 0;
    int32_t etat = 0;  // the state set, for Sorte::etat
};
using OperationsClients = std::vector<OperationClient>;

// Why a change does not apply to the rows as they stand.
enum class RefusOperation { aucun, client_absent, client_present, table_pleine };
struct OperationRefusee {
    RefusOperation refus = RefusOperation::aucun;
    int32_t numClient = 0;
};

// Makes `operation` on the first row holding its client; a new client is appended with an
// empty, active kitty. Changes nothing when refused.
[[nodiscard]] RefusOperation appliquer(TableClients& clients, const OperationClient& operation);
