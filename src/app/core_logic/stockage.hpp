#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/core_logic/enregistrement.hpp"
#include "app/plateforme/disque.hpp"
#include "app/plateforme/terminal.hpp"

// A data file to save, with the message its failure prints (empty for the "fopen" report of
// the failing step).
struct Sauvegarde {
    Remplacement fichier;
    std::string_view echec;
};

// "fopen: <the system's text>\n", as perror prints it.
[[nodiscard]] std::string rapportFopen(int erreur);

// The session's way to its files: the disk, the data folder's lock, and whether everything the
// session saved was saved, which becomes the exit status.
class Stockage {
  public:
    explicit Stockage(Disque& disque) : disque_(disque) {}
    Stockage(const Stockage&) = delete;
    Stockage& operator=(const Stockage&) = delete;

    [[nodiscard]] Disque& disque() { return disque_; }

    // Takes the data folder's lock and finishes or undoes a save that a kill interrupted; false
    // after saying why when the session must not go on. A missing folder takes no lock.
    [[nodiscard]] bool ouvrirSession(Terminal& t);

    // Saves the files, all or nothing when there are several; false after the messages of a
    // failure. A file not loaded whole keeps its former version as NAME.bak, with a warning.
    [[nodiscard]] bool enregistrer(Terminal& t, std::span<const Sauvegarde> fichiers);
    [[nodiscard]] bool enregistrer(Terminal& t, const Sauvegarde& fichier) {
        return enregistrer(t, std::span<const Sauvegarde>(&fichier, 1));
    }
    // Says, after the success lines of a save, that the disk did not confirm it.
    void signalerEnAttente(Terminal& t);

    void noterEchec() { echec_ = true; }
    // 0 when every save succeeded and no session was refused, 1 otherwise.
    [[nodiscard]] int statut() const { return echec_ ? 1 : 0; }

  private:
    Disque& disque_;
    bool echec_ = false;
    int erreurSynchro_ = 0;
};
