#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/entrepot.hpp"
#include "app/stockage/cagnottes_en_attente.hpp"
#include "app/stockage/connexion_postgresql.hpp"

// The shop's data in a PostgreSQL database, which tills on several machines share. The program
// makes its tables in an empty database and refuses one that another program or another version
// of its tables holds. A session reads one snapshot of the tables, kiosks reserve their client
// with a lock the server drops when the connection ends, and each save is one transaction that
// replays the session's changes on the rows as they stand.
// What freeing a place held by a till that will not come back did.
struct Liberation {
    enum class Issue {
        liberee,
        libre,       // no session held it
        tenue,       // a live connection holds it: its till is still there
        impossible,  // `acces` says why
    };
    Issue issue = Issue::impossible;
    Acces acces;
};

// What a till does when the base stays away at a kiosk's save: tries again with a growing pause
// for up to `insistance`, having said so through `attente`, then keeps the save on `disque`, for
// its next session to send. Without a disk, the save is lost, and said to be.
struct Patience {
    Disque* disque = nullptr;
    Attente* attente = nullptr;
    std::chrono::milliseconds insistance{0};
};

class EntrepotPostgresql final : public Entrepot {
  public:
    // `conninfo` is libpq's: "host=... dbname=...", a postgresql:// URI, a bare database name,
    // or empty for libpq's own PGHOST, PGDATABASE... `attente` bounds every wait for another
    // session's locks.
    explicit EntrepotPostgresql(std::string conninfo,
                                std::chrono::milliseconds attente = std::chrono::seconds(10),
                                Patience patience = {});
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
    // Through the base's functions: a kiosk's role may not read the password.
    [[nodiscard]] VerificationMotDePasse verifierMotDePasse(const Chiffrement& chiffrer) override;
    [[nodiscard]] Ecriture enregistrerMotDePasse(const MotDePasseStocke& mdp) override;

    // A table with rows past its capacity, or values the files do not read, is not complete.
    [[nodiscard]] Exportation exporter() override;
    [[nodiscard]] Importation importer(const DonneesBoutique& donnees) override;

    void fermer() override;

    // Gives up, before the end of its grace period, the place of `client`, or the manager's
    // when none is given, that a session whose connection is gone still holds; needs the
    // manager's rights.
    [[nodiscard]] Liberation liberer(std::optional<int32_t> client);

    // Sends first the kiosk saves that former sessions kept on the disk, each at most once, and
    // forgets those the base took or refused by its rules; stops at the first the base does not
    // answer.
    [[nodiscard]] std::vector<EnvoiGarde> envoyerCagnottesGardees();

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
    // The client rows as a save finds them: the first ones the file engine would read into its
    // table, and where the rows it would not read begin.
    struct ClientsCourants {
        TableClients table{};
        Colonne<std::string> ordres;
        std::optional<std::string> suite;  // the `ordre` of the first row left out
    };

    // ---- the connection (entrepot_postgresql.cpp) ----

    [[nodiscard]] std::optional<std::string> reprendreVerrous();
    // Takes the place of key (`cle`, `numero`) for the session, or with `reprise` takes back
    // one that was its own; false when another session holds it or held it meanwhile, or the
    // server's answer in `reponse` says it could not.
    [[nodiscard]] bool prendre(int32_t cle, int32_t numero, Reponse& reponse, bool reprise = false);
    // Gives one of the session's places back.
    void rendre(int32_t cle, int32_t numero);
    // After a lost connection: a new one, or why there is none.
    [[nodiscard]] std::optional<std::string> reconnecter();
    // The answer to `demander()`, asked once more on a new connection when the connection was
    // lost; why no new connection could be made otherwise.
    template <typename Demander>
    [[nodiscard]] std::optional<std::string> repondre(Reponse& reponse, Demander demander);
    // Ends the session on the server: its transaction, its save number and its locks.
    void rendreVerrous();

    template <typename Table>
    [[nodiscard]] Chargement chargerTable(Table& table, int32_t capacite);
    [[nodiscard]] Tentative lireClientsCourants(ClientsCourants& courants);
    // What an answer makes of the try under way.
    [[nodiscard]] static Tentative echecDe(const Reponse& reponse, Donnee donnee);

    // ---- saves (enregistrement_postgresql.cpp) ----

    // Runs `essayer()` as one save, once more on a new connection if the first one is lost;
    // with `insister`, on new connections for as long as the patience allows. `injoignable`
    // tells when it ended with the base out of reach.
    template <typename Essayer>
    [[nodiscard]] Ecriture enregistrerUneFois(Essayer essayer, bool insister = false,
                                              bool* injoignable = nullptr);
    // One try of a kiosk's save, numbered `numero` in `session`, its outcome in `sauvegarde`.
    [[nodiscard]] Tentative essayerCagnotte(const CagnotteEnAttente& cagnotte,
                                            SauvegardeCagnotte& sauvegarde);
    // A save of the session, numbered: a try whose commit was lost is told from one that never
    // committed.
    template <typename Essayer>
    [[nodiscard]] Ecriture enregistrerNumerote(Essayer essayer);
    [[nodiscard]] Tentative commencerEnregistrement(int64_t numero);
    [[nodiscard]] Tentative verrouiller(const std::string& tables);
    [[nodiscard]] Tentative valider();
    // What the last try of a save says, once no other will be made; `incertaine` when a commit
    // whose answer was lost may have been made.
    [[nodiscard]] static Ecriture issueDe(const Tentative& tentative, bool incertaine);

    ConnexionPostgresql connexion_;
    Patience patience_;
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
