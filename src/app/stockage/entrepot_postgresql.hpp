#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/entrepot.hpp"
#include "app/plateforme/machine.hpp"
#include "app/stockage/cagnottes_en_attente.hpp"
#include "app/stockage/connexion_postgresql.hpp"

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

// A till named after the machine, in a session of its own.
[[nodiscard]] inline Caisse caisseDeCetteMachine() {
    return {nomDeLaMachine(), identifiantAleatoire(), nullptr};
}

// The shop's data in a PostgreSQL database, which tills on several machines share. The program
// makes its tables in an empty database and refuses one that another program or another version
// of its tables holds. A session reads one snapshot of the tables; the manager's place and a
// kiosk's client are leases in the base, the session's own while its connection lives and for a
// grace period after; each save is one exchange that applies the session's changes to the rows
// as they stand, a kiosk's through the base's own function.
class EntrepotPostgresql final : public Entrepot {
  public:
    // `conninfo` is libpq's: "host=... dbname=...", a postgresql:// URI, a bare database name,
    // or empty for libpq's own PGHOST, PGDATABASE... `attente` bounds every wait for another
    // session's locks.
    // Its records are stamped with `caisse`, by default this machine's.
    explicit EntrepotPostgresql(std::string conninfo,
                                std::chrono::milliseconds attente = std::chrono::seconds(10),
                                Caisse caisse = caisseDeCetteMachine(), Patience patience = {});
    ~EntrepotPostgresql() override;

    [[nodiscard]] Acces ouvrir(SorteSession sorte) override;
    [[nodiscard]] Chargement charger(TableArticles& table, int32_t capacite) override;
    [[nodiscard]] Chargement charger(TableClients& table, int32_t capacite) override;
    [[nodiscard]] Chargement charger(TableReductions& table, int32_t capacite) override;
    void finirChargement() override;

    [[nodiscard]] Reservation reserverClient(int32_t numClient) override;
    [[nodiscard]] SauvegardeCagnotte enregistrerCagnotte(int32_t numClient, float depart,
                                                         float final, const Vente* vente) override;
    [[nodiscard]] SauvegardeResponsable enregistrerResponsable(
        const ChangementsResponsable& changements) override;
    [[nodiscard]] LectureVentes lireVentes(ReceveurVentes& receveur) override;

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
    // How one try of a save ended. `perdue`: the connection was lost before the save was sent,
    // so nothing was made; `validationPerdue`: lost once it was sent, whose commit may have been
    // made; `conflit`: the rows were not those the save was computed from, and nothing was made.
    enum class Fin { faite, dejaFaite, perdue, validationPerdue, occupee, conflit, erreur };
    struct Tentative {
        Fin fin = Fin::faite;
        Donnee enEchec = Donnee::clients;
        std::string message;
    };
    // The client rows as a save or a reservation finds them: the first ones the file engine
    // would read into its table, each with its `ordre` and its amount as the base holds it, and
    // where the rows it would not read begin.
    struct ClientsCourants {
        TableClients table{};
        Colonne<std::string> ordres;
        Colonne<std::string> montants;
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
    // Makes the program's tables in an empty base, or says why the base is not one it reads.
    [[nodiscard]] Acces verifierTables();
    // `lot` as one exchange, in `reponses`, with the check of the tables' layout at `rang` when
    // this base has not had it yet; why the base is refused otherwise. A base whose tables it
    // made is asked again.
    [[nodiscard]] Acces echanger(const std::vector<Requete>& lot, std::size_t rang,
                                 std::vector<Reponse>& reponses);
    // Ends the session on the server: its places.
    void rendreVerrous();
    // The answer to the first statement of `lot`, asked once more on a new connection when the
    // connection was lost; the reason when there is none, or the server refused it.
    [[nodiscard]] Acces demander(const std::vector<Requete>& lot, Reponse& reponse);

    template <typename Table>
    [[nodiscard]] Chargement chargerTable(Table& table, int32_t capacite);
    // The client rows of `reponse`, an answer to requeteLecture with their `ordre`.
    static void lireClients(const Reponse& reponse, ClientsCourants& courants);
    // What an answer makes of the try under way.
    [[nodiscard]] static Tentative echecDe(const Reponse& reponse, Donnee donnee);

    // ---- saves (enregistrement_postgresql.cpp) ----

    // Runs `essayer()` as one save, once more on a new connection if the first one is lost;
    // with `insister`, on new connections for as long as the patience allows. `injoignable`
    // tells when it ended with the base out of reach.
    template <typename Essayer>
    [[nodiscard]] Ecriture enregistrerUneFois(Essayer essayer, bool insister = false,
                                              bool* injoignable = nullptr);
    // One try of a kiosk's save, numbered `numero` in `session`, its outcome in `sauvegarde`;
    // with `vente`, stamped `instant`, into the record in the same statement.
    [[nodiscard]] Tentative essayerCagnotte(const CagnotteEnAttente& cagnotte,
                                            SauvegardeCagnotte& sauvegarde);
    // A save of the session, numbered: a try whose commit was lost is told from one that never
    // committed. `essayer(numero)` makes one try.
    template <typename Essayer>
    [[nodiscard]] Ecriture enregistrerNumerote(Essayer essayer);
    // The client rows as they stand, in `courants`; `dejaFaite` when the save `numero` was made.
    [[nodiscard]] Tentative relireClients(int64_t numero, ClientsCourants& courants);
    // Sends a save's statements as one transaction, the last one recording its number;
    // `conflit` when that one found the rows changed, `dejaFaite` when the number was recorded.
    [[nodiscard]] Tentative envoyerEnregistrement(const std::vector<Requete>& lot);
    // A manager's save computed from `courants`: `conflit` when the client rows no longer hold
    // their numbers and states.
    [[nodiscard]] Tentative essayerResponsable(int64_t numero,
                                               const ChangementsResponsable& changements,
                                               const ClientsCourants& courants, std::time_t instant,
                                               std::vector<OperationRefusee>& refusees);
    // What the last try of a save says, once no other will be made; `incertaine` when a commit
    // whose answer was lost may have been made.
    [[nodiscard]] static Ecriture issueDe(const Tentative& tentative, bool incertaine);

    // When the records are stamped.
    [[nodiscard]] std::time_t maintenant() const;

    ConnexionPostgresql connexion_;
    Caisse caisse_;
    Patience patience_;
    bool schemaVerifie_ = false;
    bool ouverte_ = false;
    bool responsable_ = false;  // holds the manager's place
    std::optional<int32_t> clientReserve_;
    std::string session_;  // random, made at ouvrir: names this session's saves on the server
    int64_t numeroEnregistrement_ = 0;
    // The try under way found its save's number new: no earlier try of that save was committed.
    bool numeroNeuf_ = false;
    // The session's load: each table's answer, read by `charger`.
    std::array<Reponse, NB_DONNEES> chargees_;
    // Where the rows that each table's load did not take begin: a manager's save replaces the
    // rows before and keeps the ones from there on.
    std::array<std::optional<std::string>, NB_DONNEES> suites_;
    // The client rows of the load, from which a manager's save is computed while they hold.
    ClientsCourants clientsCharges_;
};
