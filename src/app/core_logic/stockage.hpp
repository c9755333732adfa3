#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core_logic/enregistrement.hpp"
#include "app/core_logic/fusion.hpp"
#include "app/plateforme/disque.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/tables.hpp"

// A data file to save, with the message its failure prints (empty for the "fopen" report of
// the failing step).
struct Sauvegarde {
    Remplacement fichier;
    std::string_view echec;
};

// "fopen: <the system's text>\n", as perror prints it.
[[nodiscard]] std::string rapportFopen(int erreur);

class SessionStockage;

// Whether a client session may take a client number.
enum class Reservation { accordee, occupee, impossible };

// The session's way to its files: the disk, the locks that let several sessions share the data
// folder, and whether everything the session saved was saved, which becomes the exit status.
// The data folder's lock is held only while a session loads and while it saves.
class Stockage {
  public:
    explicit Stockage(Disque& disque) : disque_(disque) {}
    Stockage(const Stockage&) = delete;
    Stockage& operator=(const Stockage&) = delete;

    [[nodiscard]] Disque& disque() { return disque_; }

    // A session's start: takes the data folder's lock, waiting while another session loads or
    // saves, and finishes or undoes a save that a kill interrupted; the lock stays held until
    // SessionStockage::finirChargement(). A manager session also holds the manager lock until it
    // ends. False after saying why when the session must not go on. A missing folder takes no
    // lock.
    [[nodiscard]] SessionStockage ouvrirSession(Terminal& t);
    [[nodiscard]] SessionStockage ouvrirSessionResponsable(Terminal& t);

    // Saves the files under the data folder's lock, all or nothing when there are several; false
    // after the messages of a failure. A file not loaded whole keeps its former version as
    // NAME.bak, with a warning.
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
    friend class SessionStockage;

    [[nodiscard]] SessionStockage ouvrir(Terminal& t, bool responsable);
    // The data folder's lock (holding nothing when the folder is missing), or none after saying
    // why it could not be had.
    [[nodiscard]] std::optional<VerrouTenu> verrouillerDonnees(Terminal& t);
    // Finishes or undoes an interrupted save; false after saying why it could not.
    [[nodiscard]] bool reprendre(Terminal& t);
    // Both, as every load and every save begins.
    [[nodiscard]] std::optional<VerrouTenu> prendreDonnees(Terminal& t);
    [[nodiscard]] bool enregistrerSousVerrou(Terminal& t, std::span<const Sauvegarde> fichiers);
    void signalerVerrouImpossible(Terminal& t, int erreur);

    Disque& disque_;
    bool echec_ = false;
    int erreurSynchro_ = 0;
};

// What a session holds from its start to its end: its locks, released however it ends, and
// the changes it made to the client rows, which its save applies to the client file as it
// stands by then.
class SessionStockage {
  public:
    SessionStockage(SessionStockage&&) noexcept = default;
    SessionStockage& operator=(SessionStockage&&) noexcept = default;
    SessionStockage(const SessionStockage&) = delete;
    SessionStockage& operator=(const SessionStockage&) = delete;
    ~SessionStockage() = default;

    explicit operator bool() const { return ouverte_; }

    // The tables are loaded: other sessions may load and save again.
    void finirChargement() { donnees_.liberer(); }

    // ---- a client session ----

    // Locks client `numClient` for the rest of the session; occupied while another session has
    // it. Impossible after its message, when the lock fails otherwise: the session must end.
    [[nodiscard]] Reservation reserverClient(Terminal& t, int32_t numClient);
    // Puts the client's kitty, which went from `depart` to `final`, into the client file as it
    // stands; false after the messages of a failure.
    [[nodiscard]] bool enregistrerCagnotte(Terminal& t, int32_t numClient, float depart,
                                           float final);

    // ---- a manager session ----

    // Keeps what one menu choice changed in the client table, to be replayed at the save.
    void noterChangement(const TableClients& avant, const TableClients& apres);
    void noter(const OperationClient& operation) { operations_.push_back(operation); }
    // Saves the articles and reductions whole and the client file as it stands with the
    // manager's changes replayed in order, all or nothing; false after the messages of a failure.
    [[nodiscard]] bool enregistrerResponsable(Terminal& t, const Sauvegarde& articles,
                                              const Sauvegarde& reductions);

  private:
    friend class Stockage;
    explicit SessionStockage(Stockage& stockage) : stockage_(&stockage) {}

    struct ClientsCourants {
        TableClients table{};
        bool complet = false;
    };
    // The client file as it stands, or none after its message when it cannot be read.
    [[nodiscard]] std::optional<ClientsCourants> clientsCourants(Terminal& t);

    Stockage* stockage_;
    bool ouverte_ = false;
    VerrouTenu donnees_;  // the data folder's, while the session loads
    VerrouTenu session_;  // the manager's, or the session client's
    std::vector<OperationClient> operations_;
};
