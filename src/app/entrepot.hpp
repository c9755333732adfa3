#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/descriptions.hpp"
#include "app/operation_client.hpp"
#include "app/tables.hpp"
#include "app/vente.hpp"

// The shop's data as the sessions see it, whatever keeps it: the text files of donnee/, or a
// database shared by tills on several machines. A session opens, loads its tables, may reserve
// the manager's place or a client number, saves what it changed and ends. Every call says what
// happened and prints nothing: the dialogues tell the user.

// A password, like the word that stores it, has at most this many bytes.
inline constexpr std::size_t LONGUEUR_MAX_MDP = 20;

// What loading one table found.
struct Chargement {
    int32_t nb = -1;       // rows read, or -1 when the table could not be opened
    int erreur = 0;        // why it could not be opened
    bool complet = false;  // everything after the rows taken is white space
    bool plein = false;    // a complete record followed the first `capacite` ones
    [[nodiscard]] int32_t lignes() const { return nb < 0 ? 0 : nb; }
};

// Why a session may not reach the data, or a save could not begin. `erreur` is an errno, and
// `message` the engine's own words where it has some (a server's).
struct Acces {
    enum class Refus {
        aucun,
        donneesOccupees,    // another session kept the data busy too long
        responsableOccupe,  // another manager session is open
        droitsResponsable,  // the base does not give this till's role a manager's rights
        verrou,             // the lock could not be taken
        reprise,            // an interrupted save could not be finished or undone
        journalIllisible,   // the record of an interrupted save is not one the program wrote
        lecture,            // the client rows could not be read
        base,               // the database could not be reached
    };
    Refus refus = Refus::aucun;
    int erreur = 0;
    std::string message;
    [[nodiscard]] bool accorde() const { return refus == Refus::aucun; }
};

// How a save of one or several files ended. Nothing is replaced unless it succeeded, but for
// `interrompu`: the next session finishes what it began.
struct Ecriture {
    enum class Issue {
        reussie,
        refusee,      // `acces` says why; nothing was read or written
        lecture,      // the client rows could not be read again; nothing was written
        preparation,  // a file could not be written aside; nothing was replaced
        journal,      // the record of the save could not be written; nothing was replaced
        interrompue,  // a replacement failed once the save was recorded
        base,         // the database refused or lost the save; nothing was applied
        // The connection was lost with the commit sent, and no new one could tell whether it
        // was made: the save is in the database whole or not at all, which the next session sees.
        incertaine,
    };
    Issue issue = Issue::reussie;
    Acces acces;
    Donnee enEchec = Donnee::clients;  // the data whose step failed
    int erreur = 0;
    std::string message;  // the database's words, for Issue::base and Issue::incertaine
    std::array<bool, NB_DONNEES> ancienConserve{};  // kept as NAME.bak: not loaded whole
    int erreurSynchro = 0;  // the disk did not confirm the save, which did happen
    [[nodiscard]] bool reussie() const { return issue == Issue::reussie; }
    // Whether the session must end with status 1 because of it.
    [[nodiscard]] bool echec() const { return !reussie() || erreurSynchro != 0; }
};

// ---- the client rows, as sessions change them ----

// What became of a client session's kitty at its save.
enum class IssueCagnotte { enregistree, client_absent, non_finie, negative };

// A client number as a kiosk takes it: kept from other kiosks until the session ends, with the
// client's row as it stands at that moment.
struct Reservation {
    enum class Issue { accordee, occupee, absente, impossible };
    Issue issue = Issue::impossible;
    Acces acces;  // why, when impossible
    float cagnotte = 0;
    int32_t etat = 0;
};

struct SauvegardeCagnotte {
    IssueCagnotte cagnotte = IssueCagnotte::enregistree;
    Ecriture ecriture;
    // The session lost its client meanwhile, to another that may have served it: the kitty was
    // merged with what the row had become all the same.
    bool ailleurs = false;
    // The base stayed away: the save is kept on the till, for its next session to send.
    bool gardee = false;
    [[nodiscard]] bool echec() const {
        return ecriture.echec() || cagnotte != IssueCagnotte::enregistree;
    }
};

// A kiosk's save that a former session of this till kept when the base was away, sent by this
// one.
struct EnvoiGarde {
    int32_t numClient = 0;
    bool envoye = false;  // the base answered: `sauvegarde` says what it did
    SauvegardeCagnotte sauvegarde;
};

// What a manager's session saves: the articles and reductions whole, and its changes to the
// client rows in the order they were made, replayed on the rows as they stand.
struct ChangementsResponsable {
    TableArticles articles{};
    TableReductions reductions{};
    OperationsClients operations;
};

struct SauvegardeResponsable {
    std::vector<OperationRefusee> refusees;  // in the order of the operations
    Ecriture ecriture;
    [[nodiscard]] bool echec() const { return ecriture.echec() || !refusees.empty(); }
};

// How reading the record ended: `acces` when it could not begin, `erreur` when it stopped
// part-way, after the entries already handed on.
struct LectureVentes {
    Acces acces;
    int erreur = 0;
};

// ---- the password ----

struct MotDePasseStocke {
    std::string mot;  // shifted
    int32_t decalage = 0;
};
struct LectureMotDePasse {
    Acces acces;                             // why, when the store itself could not be reached
    bool lu = false;                         // the stored password could be read at all
    std::optional<MotDePasseStocke> stocke;  // empty when what is stored is not a password
    // As the load of a one-record table: 1 row, none, or -1 when nothing could be read.
    [[nodiscard]] Chargement commeChargement() const {
        return {stocke ? 1 : lu ? 0 : -1, 0, stocke.has_value(), false};
    }
};

// What checking a typed password against the stored one found.
struct VerificationMotDePasse {
    Acces acces;         // why the store could not be reached
    bool lu = false;     // a password is stored
    bool juste = false;  // the typed one is it
};

// The typed password shifted by a stored shift, as it would be stored. Shifts that are equal
// modulo the alphabet's NB_DECALAGES letters give the same word.
using Chiffrement = std::function<std::string(int32_t decalage)>;
inline constexpr int32_t NB_DECALAGES = 26;

// ---- a copy from one engine to the other ----

// Everything the shop keeps, whole: what an import puts into a database and an export writes
// back into the text files.
struct DonneesBoutique {
    TableArticles articles{};
    TableClients clients{};
    TableReductions reductions{};
    MotDePasseStocke motDePasse;
    std::string ventes;  // the record, as donnee/ventes.txt holds it
};

// Calls `f(table)` for each of its tables, in the order of their descriptions.
template <typename Donnees, typename F>
void pourChaqueTable(Donnees& donnees, F&& f) {
    f(donnees.articles);
    f(donnees.clients);
    f(donnees.reductions);
}

// The datum a table holds.
template <typename Table>
[[nodiscard]] constexpr Donnee donneeDe(const Table&) {
    return Stockee<Table>::donnee;
}

// Everything a store holds, read from one snapshot, for a copy into another store.
struct Exportation {
    Acces acces;  // why the store could not be read at all
    DonneesBoutique donnees;
    // What reading each datum found. The password's has 1 row when one was read, none when what
    // is stored is not a password, -1 when nothing could be read.
    std::array<Chargement, NB_DONNEES> chargements{};
};

// How a copy into a store ended.
struct Importation {
    enum class Issue {
        faite,
        nonVide,     // the base already holds rows: nothing was written
        echec,       // `ecriture` says why; nothing was written
        incertaine,  // the connection was lost as the copy committed: it may have happened
    };
    Issue issue = Issue::faite;
    Ecriture ecriture;
};

// ---- the store ----

// Told when a session has waited a while for data that another session holds, so that the
// person at the terminal knows why nothing happens; the wait goes on after it.
class Attente {
  public:
    virtual void attendreDonnees() = 0;
    // A save that cannot reach the base tries again for up to `borne`.
    virtual void attendreBase(std::chrono::milliseconds borne) { (void)borne; }

  protected:
    Attente() = default;
    Attente(const Attente&) = default;
    Attente& operator=(const Attente&) = default;
    ~Attente() = default;
};

enum class SorteSession { client, responsable };

class Entrepot {
  public:
    Entrepot() = default;
    Entrepot(const Entrepot&) = delete;
    Entrepot& operator=(const Entrepot&) = delete;
    virtual ~Entrepot() = default;

    // Begins a session: the data as one moment's snapshot, an interrupted save finished or
    // undone, and for a manager the manager's place, kept until the session ends.
    [[nodiscard]] virtual Acces ouvrir(SorteSession sorte) = 0;
    // The tables of the snapshot, rows 0 onwards; the counts are the caller's.
    [[nodiscard]] virtual Chargement charger(TableArticles& table, int32_t capacite) = 0;
    [[nodiscard]] virtual Chargement charger(TableClients& table, int32_t capacite) = 0;
    [[nodiscard]] virtual Chargement charger(TableReductions& table, int32_t capacite) = 0;
    // The tables are loaded: other sessions may load and save again.
    virtual void finirChargement() = 0;

    // Takes client number `numClient` for the rest of the session, with its row as it stands.
    [[nodiscard]] virtual Reservation reserverClient(int32_t numClient) = 0;
    // Puts the reserved client's kitty, which went from `depart` to `final` in this session,
    // into the client rows as they stand, and `vente`, if any, into the record, in one commit:
    // a sale is recorded even when the rows refuse its kitty. The session's last act: the store
    // may give the client back with it.
    [[nodiscard]] virtual SauvegardeCagnotte enregistrerCagnotte(int32_t numClient, float depart,
                                                                 float final,
                                                                 const Vente* vente) = 0;
    // The manager's changes to the client rows go into the record in the same commit. The
    // session's last act: the store may give the manager's place back with it.
    [[nodiscard]] virtual SauvegardeResponsable enregistrerResponsable(
        const ChangementsResponsable& changements) = 0;

    // Hands `receveur` the record's entries in order, as they stand when it begins; needs no
    // open session.
    [[nodiscard]] virtual LectureVentes lireVentes(ReceveurVentes& receveur) = 0;

    // Needs no open session: the login reads it before anything else.
    [[nodiscard]] virtual LectureMotDePasse lireMotDePasse() = 0;
    // Whether `chiffrer` makes the stored word of the stored shift: the login's check, which a
    // store may make without handing the word to the till.
    [[nodiscard]] virtual VerificationMotDePasse verifierMotDePasse(const Chiffrement& chiffrer) {
        const LectureMotDePasse lecture = lireMotDePasse();
        if (!lecture.acces.accorde()) return {lecture.acces, false, false};
        if (!lecture.stocke) return {{}, lecture.lu, false};
        return {{}, true, chiffrer(lecture.stocke->decalage) == lecture.stocke->mot};
    }
    [[nodiscard]] virtual Ecriture enregistrerMotDePasse(const MotDePasseStocke& mdp) = 0;

    // Everything the store holds, from one snapshot; ends the session, if one was open.
    [[nodiscard]] virtual Exportation exporter() = 0;
    // Puts a whole shop into the store, all or nothing: a base takes it only when it holds no
    // row, so that a copy never mixes with a shop's data; files are replaced whole by it.
    [[nodiscard]] virtual Importation importer(const DonneesBoutique& donnees) = 0;

    // Gives back what the session holds; the end of the object does it too.
    virtual void fermer() = 0;
};

// Loads every table of `donnees` from row 0 on through `entrepot`, in an open session, with
// their counts; what each load found in `chargements`.
inline void chargerTables(Entrepot& entrepot, DonneesBoutique& donnees,
                          std::array<Chargement, NB_DONNEES>& chargements) {
    pourChaqueTable(donnees, [&](auto& table) {
        Chargement& chargement = chargements[indice(donneeDe(table))];
        chargement = entrepot.charger(table, description(donneeDe(table)).capacite);
        table.nb = chargement.lignes();
    });
}
