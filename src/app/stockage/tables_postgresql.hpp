#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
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

// Rows 0 to nb - 1 of a column as an array parameter, for one statement to insert them all.
template <typename T>
[[nodiscard]] std::string tableauSql(const Colonne<T>& colonne, int32_t nb) {
    std::string texte = "{";
    for (int32_t i = 0; i < nb; ++i) {
        if (i > 0) texte += ',';
        texte += texteChamp(colonne[rang(i)]);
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

// Replaces the rows of `table`'s table before the row `suite`, all of them when there is none,
// with rows 0 to nb - 1 of `table`: the rows from `suite` on stay, after the new ones.
template <typename Table>
[[nodiscard]] Reponse remplacerLignes(ConnexionPostgresql& connexion, const Table& table,
                                      const std::optional<std::string>& suite) {
    const char* borne = suite ? suite->c_str() : nullptr;
    const std::string suppression = std::string("DELETE FROM ") +
                                    description(Stockee<Table>::donnee).tableSql +
                                    " WHERE $1::bigint IS NULL OR ordre < $1::bigint";
    Reponse r = connexion.executer(suppression.c_str(), {borne});
    if (!r.ok()) return r;
    return insererLignes(connexion, table, borne);
}

// The `ordre` of a table's row `rang`, counted from 0 in the table's order, if it has one.
[[nodiscard]] Reponse ordreDeLaLigne(ConnexionPostgresql& connexion, Donnee donnee, int32_t rang,
                                     std::optional<std::string>& ordre);

// Stores `mdp` as the one row of its table.
[[nodiscard]] Reponse ecrireMotDePasse(ConnexionPostgresql& connexion, const MotDePasseStocke& mdp);
// The password of an answer to requeteLecture; none when it is not one the files would read.
[[nodiscard]] std::optional<MotDePasseStocke> motDePasseDe(const Reponse& reponse);
