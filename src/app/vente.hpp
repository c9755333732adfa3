#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/operation_client.hpp"

// The record of what happened at the tills: each checkout of a non-empty cart, and each change a
// manager made to a client. Saved with the kitty it changed, in the same commit, and never
// rewritten.

// The till a session runs at, and the session itself, which names its records.
struct Caisse {
    std::string nom;                        // a word without white space
    std::string session;                    // unique across tills: a sale's identifier
    std::time_t (*maintenant)() = nullptr;  // the time a save is stamped with
};

struct LigneVente {
    int32_t ref = 0;
    int32_t quantite = 0;
    float prixUnitaire = 0;
    float prix = 0;
};

// A checkout as the kiosk saw it, before the store puts its kitty into the rows as they stand.
struct Vente {
    int32_t numClient = 0;
    std::vector<LigneVente> lignes;
    float prix = 0;
    float poids = 0;
    float volume = 0;
    std::optional<float> budget;
    bool paye = false;
    int32_t cas = 0;  // the checkout's case, from 1
    float gagnee = 0;
    float deduite = 0;
};

// What one record tells of a client's kitty, as the rows stood at the save: before and after,
// and whether the change was applied (a sale whose kitty the rows refused is still recorded).
// An absent client's kitty counts as 0.
struct Mouvement {
    float avant = 0;
    float apres = 0;
    bool applique = true;
};

// One entry of the record, as it is read back.
struct EntreeVentes {
    enum class Sorte { vente, ajout, suppression, suspension, reactivation };
    Sorte sorte = Sorte::vente;
    std::string identifiant;
    std::time_t instant = 0;  // UTC
    std::string caisse;
    int32_t numClient = 0;
    Mouvement mouvement;
    Vente vente;  // for Sorte::vente
};

// Told of each entry read, in order, and of each line that is no part of one.
class ReceveurVentes {
  public:
    virtual void entree(const EntreeVentes& entree) = 0;
    // `numero` counts the file's lines from 1; a sale cut short is told at its first line.
    virtual void illisible(std::size_t numero) = 0;

  protected:
    ReceveurVentes() = default;
    ReceveurVentes(const ReceveurVentes&) = default;
    ReceveurVentes& operator=(const ReceveurVentes&) = default;
    ~ReceveurVentes() = default;
};

// The entry a save adds: a sale, or a manager's `numero`th change, from 1, whose identifier is
// the session's and that number.
[[nodiscard]] EntreeVentes entreeDeVente(const Caisse& caisse, std::time_t instant,
                                         const Vente& vente, const Mouvement& mouvement);
[[nodiscard]] EntreeVentes entreeDeChangement(const Caisse& caisse, std::time_t instant,
                                              std::size_t numero, const OperationClient& operation,
                                              const Mouvement& mouvement);

// The kind of record a manager's operation makes: a state set to 0 reactivates, any other
// suspends.
[[nodiscard]] EntreeVentes::Sorte sorteDe(const OperationClient& operation);
