#pragma once

#include <string>

#include "app/plateforme/terminal.hpp"
#include "app/stockage/entrepot_fichiers.hpp"

// Declared only: the command line asks this file whether the module loads.
struct LigneDeCommande;

// The PostgreSQL engine is a module beside the program, opened only when the command line asks
// for a base: a session on the files then maps neither it nor libpq and its libraries.

// What the command line asked of its base (a session, an import or an export), run by the
// module; the program's exit status.
using ExecuterSurBase = int(Terminal& t, EntrepotFichiers& fichiers, const LigneDeCommande& ligne);
// The module's one entry, found by this name.
extern "C" ExecuterSurBase boutique_executer_sur_base;

struct MoteurBase {
    ExecuterSurBase* executer = nullptr;
    std::string raison;  // why there is none: the module or a library it needs is missing
};
// The module next to the program (its build folder), or where the installation puts it.
[[nodiscard]] MoteurBase chargerMoteurBase();
