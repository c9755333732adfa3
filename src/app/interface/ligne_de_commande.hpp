#pragma once

#include <optional>

// Reads the options before any dialogue starts. Returns the exit status when the program stops
// here (help, version, a mistake on the command line); otherwise nothing, and the session runs
// in the folder that -C chose, if any.
[[nodiscard]] std::optional<int> lireLigneDeCommande(int argc, char* argv[]);
