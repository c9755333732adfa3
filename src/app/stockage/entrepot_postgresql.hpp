#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "app/entrepot.hpp"
#include "app/plateforme/machine.hpp"
#include "app/stockage/connexion_postgresql.hpp"

// A till named after the machine, in a session of its own.
[[nodiscard]] inline Caisse caisseDeCetteMachine() {
    return {nomDeLaMachine(), identifiantAleatoire(), nullptr};
}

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
    // Its records are stamped with `caisse`, by default this machine's.
    explicit EntrepotPostgresql(std::string conninfo,
                                std::chrono::milliseconds attente = std::chrono::seconds(10),
                                Caisse caisse = caisseDeCetteMachine());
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
    [[nodiscard]] Ecriture enregistrerMotDePasse(const MotDePasseStocke& mdp) override;

    // A table with rows past its capacity, or values the files do not read, is not complete.
    [[nodiscard]] Exportation exporter() override;
    [[nodiscard]] Importation importer(const DonneesBoutique& donnees) override;

    void fermer() override;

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

    // Runs `essayer()` as one save, once more on a new connection if the first one is lost.
    template <typename Essayer>
    [[nodiscard]] Ecriture enregistrerUneFois(Essayer essayer);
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

    // When the records are stamped.
    [[nodiscard]] std::time_t maintenant() const;

    ConnexionPostgresql connexion_;
    Caisse caisse_;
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
