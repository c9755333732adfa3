#pragma once

#include <string>

#include "app/entrepot.hpp"
#include "app/plateforme/terminal.hpp"

// The copies of a whole shop from one store into another, that a shop makes once to move from
// its text files onto a database, and then for its backups. Each returns the program's exit
// status, after its messages.

// Reads `source` as a session loads it, with the same messages, and puts it into `cible`. A
// table that the source could not give whole is copied as far as it was read, with a warning;
// a password the source does not give stops the copy.
[[nodiscard]] int importer(Terminal& t, Entrepot& source, Entrepot& cible);

// Puts the whole of `source` into `cible`, or nothing when a table of the source holds more than
// a file would give back. `dossier` is the working folder of `cible` as the user named it, for
// the messages.
[[nodiscard]] int exporter(Terminal& t, Entrepot& source, Entrepot& cible,
                           const std::string& dossier);
