#pragma once

#include <cstdint>

#include "app/tables.hpp"

// The merge rules of core_logic/fusion.hpp, which the file engine applies, for the database
// engine to apply the same. That header still declares its change types under the names that
// entrepot.hpp gives them, so no file can include both: these names carry the same values across.
namespace fusion_postgresql {

enum class Sorte { ajout, suppression, etat };
enum class Refus { aucun, client_absent, client_present, table_pleine };
enum class Cagnotte { enregistree, client_absent, non_finie, negative };

[[nodiscard]] Refus rejouer(TableClients& clients, Sorte sorte, int32_t numClient, int32_t etat);
[[nodiscard]] Cagnotte fusionnerCagnotte(TableClients& clients, int32_t numClient, float depart,
                                         float final);

}  // namespace fusion_postgresql
