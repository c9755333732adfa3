#pragma once

#include <optional>
#include <string>

// What the command line asks for, read before any dialogue starts.
struct LigneDeCommande {
    enum class Action { session, importer, exporter };
    // The exit status when the program stops here (help, version, a mistake on the command
    // line); otherwise the session, or the copy, runs in the folder that -C chose, if any.
    std::optional<int> statut;
    // libpq's conninfo when the data is in a database, from -B or BOUTIQUE_BASE; it may be
    // empty, for libpq's own variables.
    std::optional<std::string> base;
    Action action = Action::session;
    std::string dossier;  // the folder of an import or an export, as given
};

[[nodiscard]] LigneDeCommande lireLigneDeCommande(int argc, char* argv[]);
