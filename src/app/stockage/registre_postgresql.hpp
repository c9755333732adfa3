#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app/stockage/connexion_postgresql.hpp"
#include "app/stockage/tables_postgresql.hpp"
#include "app/vente.hpp"

// The record of the sales in the base: a table of sales, one of their cart lines and one of the
// manager's changes to clients, numbered from one sequence in the order the saves made them.
// Saves lock the client rows, so that this order is the order of their commits. An entry's
// identifier is unique: a save made again adds nothing.

// The statements that make the record's tables.
[[nodiscard]] std::string schemaRegistre();

// Adds `entree` to the record, in the transaction under way: one statement, for a copy.
[[nodiscard]] Reponse ajouterAuRegistre(ConnexionPostgresql& connexion, const EntreeVentes& entree);

// ---- within a save's one statement ----

// The CTEs that add the sale `entree` and its lines when the CTE `numero` has a row.
[[nodiscard]] std::string venteSql(const EntreeVentes& entree, Parametres& p);
// The same with the kitty before and after, and whether it was applied, as the statement's own
// expressions, of the types numeric, numeric and boolean.
struct MouvementSql {
    std::string avant;
    std::string apres;
    std::string applique;
};
[[nodiscard]] std::string venteSql(const EntreeVentes& entree, Parametres& p,
                                   const MouvementSql& mouvement);

// A client's kitty as the save's statement finds it: on the row `ordre` as it stands, or as the
// save writes it back, `normale`, when the row still holds `lue`; 0.00 without a row (the client
// absent, or added by this save).
struct CagnotteSql {
    std::optional<std::string> ordre;
    std::optional<std::string> lue;
    std::optional<std::string> normale;
};
struct ChangementSql {
    EntreeVentes entree;
    CagnotteSql avant;
    CagnotteSql apres;
};
// The CTE that adds a manager's changes, in their order, when the CTE `numero` has a row; they
// share the moment and the till of the first.
[[nodiscard]] std::string changementsSql(const std::vector<ChangementSql>& changements,
                                         Parametres& p);

// The record as the file would hold it, read in order a batch at a time through a cursor, in the
// transaction under way or else a read-only snapshot of its own: `ligne` is handed each line
// with its line end.
template <typename Ligne>
[[nodiscard]] Reponse lireRegistre(ConnexionPostgresql& connexion, Ligne ligne);

// ---- what the template needs ----

// The statement that gives the record's lines, in order.
[[nodiscard]] const char* requeteRegistre();
inline constexpr int LIGNES_PAR_LOT = 10000;

template <typename Ligne>
Reponse lireRegistre(ConnexionPostgresql& connexion, Ligne ligne) {
    const bool propre = !connexion.enTransaction();
    Reponse r;
    if (propre) {
        r = connexion.executerFixe("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        if (!r.ok()) return r;
    }
    const std::string curseur =
        std::string("DECLARE registre NO SCROLL CURSOR FOR ") + requeteRegistre();
    r = connexion.executerFixe(curseur.c_str());
    for (int lues = LIGNES_PAR_LOT; r.ok() && lues == LIGNES_PAR_LOT;) {
        r = connexion.executerFixe("FETCH FORWARD 10000 FROM registre");
        if (!r.ok()) break;
        lues = r.lignes();
        for (int i = 0; i < lues; ++i)
            ligne(std::string(r.valeur(i, 0)) + "\n");
    }
    if (!r.ok()) {
        if (propre && !r.perdue()) connexion.executerFixe("ROLLBACK");
        return r;
    }
    return connexion.executerFixe(propre ? "COMMIT" : "CLOSE registre");
}
