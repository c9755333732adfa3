#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/entrepot.hpp"

struct pg_conn;

// How the copy of the text files into a base ended.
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

// Every row of a base, for a copy into the text files.
struct Exportation {
    Acces acces;
    DonneesBoutique donnees;
    // A table with rows that its file could not hold (past its capacity, or values the program
    // does not read), or the password when the base has none it reads.
    std::optional<Donnee> horsDesFichiers;
    [[nodiscard]] bool complete() const { return acces.accorde() && !horsDesFichiers; }
};

// The shop's data in a PostgreSQL database, which tills on several machines share. The program
// makes its tables in an empty database and refuses one that another program or another version
// of its tables holds. A session reads one snapshot of the tables, kiosks reserve their client
// with a lock the server drops when the connection ends, and each save is one transaction that
// replays the session's changes on the rows as they stand.
class EntrepotPostgresql final : public Entrepot {
  public:
    // `conninfo` is libpq's: "host=... dbname=...", a postgresql:// URI, a bare database name,
    // or empty for libpq's own PGHOST, PGDATABASE... `attente` bounds every wait for another
    // session's locks.
    explicit EntrepotPostgresql(std::string conninfo,
                                std::chrono::milliseconds attente = std::chrono::seconds(10));
    ~EntrepotPostgresql() override;

    [[nodiscard]] Acces ouvrir(SorteSession sorte) override;
    [[nodiscard]] Chargement charger(TableArticles& table, int32_t capacite) override;
    [[nodiscard]] Chargement charger(TableClients& table, int32_t capacite) override;
    [[nodiscard]] Chargement charger(TableReductions& table, int32_t capacite) override;
    void finirChargement() override;

    [[nodiscard]] Reservation reserverClient(int32_t numClient) override;
    [[nodiscard]] SauvegardeCagnotte enregistrerCagnotte(int32_t numClient, float depart,
                                                         float final) override;
    [[nodiscard]] SauvegardeResponsable enregistrerResponsable(
        const ChangementsResponsable& changements) override;

    [[nodiscard]] LectureMotDePasse lireMotDePasse() override;
    [[nodiscard]] Ecriture enregistrerMotDePasse(const MotDePasseStocke& mdp) override;

    void fermer() override;

    // Puts `donnees` into the base in one transaction, provided that none of its tables holds
    // a row: a copy never mixes with a shop's data.
    [[nodiscard]] Importation importer(const DonneesBoutique& donnees);
    // One snapshot of the whole base; ends the session, if one was open.
    [[nodiscard]] Exportation exporter();

    // A connection whose database holds the program's tables, made if need be with the locks
    // the session held on the one it replaces; the reason otherwise. The calls above connect
    // when they need to; a program calls it first, so that a base out of reach is said at once.
    [[nodiscard]] Acces connecter();

  private:
    // How one try of a save ended. `perdue`: the connection was lost before the commit was
    // sent, so nothing was made; `validationPerdue`: lost with the commit sent.
    enum class Fin { faite, dejaFaite, perdue, validationPerdue, occupee, erreur };
    struct Tentative {
        Fin fin = Fin::faite;
        Donnee enEchec = Donnee::clients;
        std::string message;
    };
    struct ClientsCourants;

    [[nodiscard]] Acces verifierSchema();
    [[nodiscard]] Acces creerSchema();
    [[nodiscard]] std::optional<std::string> reprendreVerrous();
    // After a lost connection: a new one, or why there is none.
    [[nodiscard]] std::optional<std::string> reconnecter();
    void deconnecter();
    // Ends the session on the server: its transaction, its save number and its locks.
    void rendreVerrous();
    // Ends the snapshot of the loads, if it is still open.
    void terminerLecture();

    // The rows of one table in order: `lire` reads a row's fields and says whether they are
    // numbers the file engine would read, `ranger` stores them in the table's row.
    [[nodiscard]] Chargement chargerReductions(TableReductions& table, int32_t capacite,
                                               bool pleinSignale);
    template <typename Lire, typename Ranger>
    [[nodiscard]] Chargement chargerLignes(const char* requete, Donnee donnee, int32_t capacite,
                                           bool pleinSignale, Lire lire, Ranger ranger);

    // Runs `essayer(numero)` as one save, once more on a new connection if the first one is
    // lost; the number tells a try whose commit was lost from one that never committed.
    template <typename Essayer>
    [[nodiscard]] Ecriture enregistrerUneFois(Donnee donnee, Essayer essayer);
    [[nodiscard]] Tentative commencerEnregistrement(int64_t numero);
    [[nodiscard]] Tentative lireClientsCourants(ClientsCourants& courants);
    [[nodiscard]] Tentative remplacer(Donnee donnee, const char* limite, const char* suppression,
                                      const char* insertion, const std::string& limiteTrouvee,
                                      std::initializer_list<const std::string*> colonnes);
    [[nodiscard]] Tentative valider();
    // What the last try of a save says, once no other will be made; `incertaine` when a commit
    // whose answer was lost may have been made.
    [[nodiscard]] static Ecriture issueDe(const Tentative& tentative, bool incertaine);

    std::string conninfo_;
    std::chrono::milliseconds attente_;
    pg_conn* connexion_ = nullptr;
    bool schemaVerifie_ = false;
    bool ouverte_ = false;
    bool responsable_ = false;  // holds the manager's place
    std::optional<int32_t> clientReserve_;
    std::string session_;  // random, made at ouvrir: names this session's saves on the server
    int64_t numeroEnregistrement_ = 0;
    // The try under way found its save's number new: no earlier try of that save was committed.
    bool numeroNeuf_ = false;
    // Rows each table had from its first on when the session loaded it: a manager's save
    // replaces those and keeps the ones after.
    std::array<int32_t, NB_DONNEES> lignesPrises_{};
};
