#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/plateforme/disque.hpp"
#include "app/plateforme/terminal.hpp"

// What the command line asks for, read before any dialogue starts.
struct LigneDeCommande {
    enum class Action { session, importer, exporter, ventes, cagnotte, liberer };
    // The exit status when the program stops here (help, version, a mistake on the command
    // line); otherwise the session, or the copy, runs in the folder that -C chose, if any.
    std::optional<int> statut;
    // libpq's conninfo when the data is in a database, from -B or BOUTIQUE_BASE; it may be
    // empty, for libpq's own variables.
    std::optional<std::string> base;
    Action action = Action::session;
    std::string dossier;  // the folder of an import or an export, as given
    // The till's name, from --caisse or BOUTIQUE_CAISSE, the host name otherwise: one word.
    std::string caisse;
    std::string periode;    // the days of --ventes, as given; empty for today
    int32_t numClient = 0;  // the client of --cagnotte
    // What --liberer frees: this client's place, or the manager's when none.
    std::optional<int32_t> client;
    bool csv = false;  // --format=csv
};

// Whether `nom` can name a till in the record: one word of printable bytes, 64 at most.
[[nodiscard]] bool nomDeCaisseValide(const std::string& nom);

// The help, the version and every mistake are said on `t`; -C and the folder of a copy are
// reached, and that folder made for an export, through `disque`.
[[nodiscard]] LigneDeCommande lireLigneDeCommande(int argc, char* argv[], Terminal& t,
                                                  Disque& disque);
