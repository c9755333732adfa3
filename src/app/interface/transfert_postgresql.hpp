#pragma once

#include <string>

#include "app/entrepot.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/stockage/entrepot_fichiers.hpp"
#include "app/stockage/entrepot_postgresql.hpp"

// The copies between the text files of the working folder's donnee/ and a database, that a shop
// makes once to move onto the database, and then for its backups. Each returns the program's
// exit status, after its messages.

// Loads the files as a session loads them, with the same messages, and puts them into the base,
// which must hold no row. A table that a file could not give whole is imported as far as it was
// read, with a warning; a password the files do not give stops the import.
[[nodiscard]] int importer(Terminal& t, Entrepot& fichiers, EntrepotPostgresql& base);

// Writes the whole base into the files, all or nothing, or nothing when a table of the base
// holds more than its file would give back. `dossier` is the working folder as the user named
// it, for the messages.
[[nodiscard]] int exporter(Terminal& t, EntrepotPostgresql& base, EntrepotFichiers& fichiers,
                           const std::string& dossier);
