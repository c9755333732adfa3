#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/entrepot.hpp"
#include "app/stockage/connexion_postgresql.hpp"
#include "app/stockage/formats.hpp"

// The data's tables in the base, as their descriptions lay them out: rows read with one reader,
// as the file codec reads them, and written with one statement a table.

// "a, b, c": the base's tables of the data, those of `forme` or all of them.
[[nodiscard]] std::string tablesSql(std::optional<Forme> forme = std::nullopt);

// The statement that reads a table's rows in their order, at most $1 of them, each with its
// `ordre` first when `avecOrdre`; a unique record's one row.
[[nodiscard]] std::string requeteLecture(const Description& d, bool avecOrdre = false);

// What reading the rows of an answer into a table found.
struct LignesLues {
    Chargement chargement;
    int suivante = -1;  // the answer's first row left out, or -1
};

// Reads the rows of `reponse` into `table` from row 0 on, its fields from column `premiere` on,
// as the file codec reads a file: up to the first row whose values the files would not read,
// and at most `places` rows, a row past them telling a full table as the description says.
template <typename Table>
[[nodiscard]] LignesLues lireLignes(const Reponse& reponse, int premiere, Table& table,
                                    int32_t places) {
    const Description& d = description(Stockee<Table>::donnee);
    LignesLues lues{{0, 0, true, false}, -1};
    Chargement& chargement = lues.chargement;
    auto champs = std::apply(
        [](auto... membre) {
            return std::tuple<std::optional<typename std::remove_cvref_t<
                decltype(std::declval<Table&>().*membre)>::value_type>...>{};
        },
        Stockee<Table>::colonnes);
    for (int ligne = 0; ligne < reponse.lignes(); ++ligne) {
        int colonne = premiere;
        const bool lisible = std::apply(
            [&](auto&... champ) {
                return (
                    (champ = champSeul<typename std::remove_cvref_t<decltype(champ)>::value_type>(
                         reponse.valeur(ligne, colonne++)),
                     champ.has_value()) &&
                    ...);
            },
            champs);
        if (!lisible || chargement.nb >= places) {
            if (!lisible || !d.pleinSignale) {
                chargement.complet = false;
            } else {
                chargement.plein = true;
            }
            lues.suivante = ligne;
            return lues;
        }
        const std::size_t i = rang(chargement.nb);
        std::apply(
            [&](auto... membre) {
                std::apply([&](const auto&... champ) { (((table.*membre)[i] = *champ), ...); },
                           champs);
            },
            Stockee<Table>::colonnes);
        ++chargement.nb;
    }
    return lues;
}

// The SQL type of an array of fields of `sorte`.
[[nodiscard]] const char* typeTableauSql(Sorte sorte);

// Rows 0 to nb - 1 of a column as an array parameter, for one statement to insert them all.
template <typename T>
[[nodiscard]] std::string tableauSql(const Colonne<T>& colonne, int32_t nb) {
    std::string texte = "{";
    for (int32_t i = 0; i < nb; ++i) {
        if (i > 0) texte += ',';
        if constexpr (std::is_same_v<T, std::string>) {
            texte += colonne[rang(i)];
        } else {
            texte += texteChamp(colonne[rang(i)]);
        }
    }
    return texte + '}';
}

// Inserts the rows given as one array a column, numbered so that the last one comes just before
// the row `ordre` $1, or from 0 when $1 is NULL.
[[nodiscard]] Reponse insererTableaux(ConnexionPostgresql& connexion, const Description& d,
                                      const char* suite, const std::vector<std::string>& tableaux);

// Puts rows 0 to nb - 1 of `table` in its table of the base, before the row `suite`, from 0
// when there is none.
template <typename Table>
[[nodiscard]] Reponse insererLignes(ConnexionPostgresql& connexion, const Table& table,
                                    const char* suite) {
    const int32_t nb = std::clamp(table.nb, 0, description(Stockee<Table>::donnee).capacite);
    std::vector<std::string> tableaux;
    pourChaqueColonne<Table>(
        [&](auto membre) { tableaux.push_back(tableauSql(table.*membre, nb)); });
    return insererTableaux(connexion, description(Stockee<Table>::donnee), suite, tableaux);
}

// The parameters of one statement, each named where it is first used.
class Parametres {
  public:
    std::string operator()(std::optional<std::string> valeur) {
        valeurs_.push_back(std::move(valeur));
        // Appended rather than "$" + ...: g++ 12 at -O3 takes the prepended copy for an overlap.
        std::string nom = "$";
        nom += std::to_string(valeurs_.size());
        return nom;
    }
    [[nodiscard]] std::vector<std::optional<std::string>> valeurs() && {
        return std::move(valeurs_);
    }

  private:
    std::vector<std::optional<std::string>> valeurs_;
};

// An array parameter of texts, NULL where a text is missing.
[[nodiscard]] std::string tableauTextes(const std::vector<std::optional<std::string>>& textes);

// The CTEs, named after the table, that replace its rows before the row `suite` (all of them
// when it is NULL) with the rows `u` of `source`, `champs` in the description's order, when the
// CTE `numero` has a row. The new rows take fresh `ordre`s, after every row when all are
// replaced and before the first otherwise, so that none meets one the same statement removes.
// `TABLE_retirees` gives the removed rows' `ordre`, and their `cagnotte` with `rendreMontants`.
[[nodiscard]] std::string remplacementSql(const Description& d, const std::string& suite,
                                          const std::string& nombre, const std::string& source,
                                          const std::string& champs, const std::string& jointure,
                                          bool rendreMontants);

// The same with rows 0 to nb - 1 of `table`.
template <typename Table>
[[nodiscard]] std::string remplacementSql(const Table& table,
                                          const std::optional<std::string>& suite, Parametres& p) {
    const Description& d = description(Stockee<Table>::donnee);
    std::string tableaux;
    std::string noms;
    std::string champs;
    std::size_t j = 0;
    pourChaqueColonne<Table>([&](auto membre) {
        const DescriptionColonne& colonne = d.colonnes[j++];
        tableaux += std::string(tableaux.empty() ? "" : ", ") +
                    p(tableauSql(table.*membre, table.nb)) + "::" + typeTableauSql(colonne.sorte);
        noms += std::string(colonne.sql) + ", ";
        champs += std::string(champs.empty() ? "" : ", ") + "u." + colonne.sql;
    });
    const std::string source = "unnest(" + tableaux + ") WITH ORDINALITY AS u(" + noms + "i)";
    return remplacementSql(d, p(suite), std::to_string(table.nb), source, champs, "", false);
}

// The statement that stores `mdp` as the one row of its table.
[[nodiscard]] Requete requeteEcritureMotDePasse(const MotDePasseStocke& mdp);
// Stores `mdp` as the one row of its table.
[[nodiscard]] Reponse ecrireMotDePasse(ConnexionPostgresql& connexion, const MotDePasseStocke& mdp);
// The password of an answer to requeteLecture; none when it is not one the files would read.
[[nodiscard]] std::optional<MotDePasseStocke> motDePasseDe(const Reponse& reponse);
