#pragma once

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/entrepot.hpp"

struct pg_conn;
struct pg_result;

// One connection to the shop's database, and what the server answers on it.

// The program's name on the server: in its own table of versions, and for the server's views.
inline constexpr const char* NOM_PROGRAMME = "boutique";

struct LibererResultat {
    void operator()(pg_result* resultat) const;
};

// What the server answered to one statement, and what that comes to.
struct Reponse {
    enum class Issue {
        faite,
        perdue,   // the connection is gone: the statement may or may not have run
        occupee,  // a lock another session holds was not had in time
        refusee,  // the server refused it for any other reason
    };
    std::unique_ptr<pg_result, LibererResultat> resultat;
    Issue issue = Issue::refusee;
    std::string etat;  // the SQLSTATE of a failure
    std::string message;

    [[nodiscard]] bool ok() const { return issue == Issue::faite; }
    [[nodiscard]] bool perdue() const { return issue == Issue::perdue; }
    [[nodiscard]] int lignes() const;
    [[nodiscard]] const char* valeur(int ligne, int colonne) const;
    // Whether the first value of the first row is true.
    [[nodiscard]] bool vrai() const;
    // The command tag: "COMMIT" for a commit made, "ROLLBACK" for one the server refused.
    [[nodiscard]] std::string commande() const;
};

// One statement of a batch: its values go as parameters, in text, but those whose `binaires`
// entry is set, which go as the bytes they are; an empty value is SQL's NULL.
struct Requete {
    std::string sql;
    std::vector<std::optional<std::string>> valeurs;
    std::vector<int> binaires;  // empty: all in text
};

// Why a base could not be reached, in the server's or libpq's words.
[[nodiscard]] inline Acces refusBase(std::string message) {
    return {Acces::Refus::base, 0, std::move(message)};
}

class ConnexionPostgresql {
  public:
    // `conninfo` is libpq's; `attente` bounds every wait for another session's locks.
    ConnexionPostgresql(std::string conninfo, std::chrono::milliseconds attente);
    ConnexionPostgresql(const ConnexionPostgresql&) = delete;
    ConnexionPostgresql& operator=(const ConnexionPostgresql&) = delete;
    ~ConnexionPostgresql() { fermer(); }

    // A new connection in place of the former one, if any; the reason when none can be made.
    [[nodiscard]] Acces ouvrir();
    [[nodiscard]] bool ouverte() const;
    void fermer();
    // The bound on every wait for another session's locks.
    [[nodiscard]] std::chrono::milliseconds attente() const { return attente_; }

    // Values go as parameters, in text; a null pointer is SQL's NULL.
    Reponse executer(const char* sql, std::initializer_list<const char*> valeurs = {});
    Reponse executer(const char* sql, std::span<const char* const> valeurs);
    // The values whose `binaires` entry is set go as the bytes they are, of their `longueurs`.
    Reponse executerOctets(const char* sql, std::span<const char* const> valeurs,
                           std::span<const int> longueurs, std::span<const int> binaires);
    // For the program's own fixed statements only, which take no value; may hold several.
    Reponse executerFixe(const char* sql);
    // Sends the statements at once and reads their answers, one round trip for them all. Those
    // that follow a failed one are not run; outside a BEGIN they are one transaction, committed
    // when the last one has run and rolled back when one fails.
    std::vector<Reponse> enchainer(std::span<const Requete> requetes);
    // Whether the last batch went out whole, its end included, so that a lost connection may
    // have let the server run it all.
    [[nodiscard]] bool lotEnvoye() const { return lotEnvoye_; }

    // Whether a transaction is open, in any state; whether one is open and sound.
    [[nodiscard]] bool enTransaction() const;
    [[nodiscard]] bool transactionSaine() const;
    // Ends the transaction under way, if any: committed when it is sound, rolled back otherwise.
    void terminerTransaction();
    // libpq's last words on the connection.
    [[nodiscard]] std::string derniereErreur() const;

  private:
    Reponse analyser(pg_result* brut);
    // The options of the connection's first message: the program's bound on lock waits, after
    // the user's own, so that no round trip sets it once connected.
    [[nodiscard]] std::string optionsDemarrage(const char* donnees) const;

    std::string conninfo_;
    std::chrono::milliseconds attente_;
    pg_conn* connexion_ = nullptr;
    bool lotEnvoye_ = false;
};

// The words of a message up to its first line end, without the blanks that end them.
[[nodiscard]] std::string premiereLigneDuMessage(const char* message);
