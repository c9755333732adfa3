#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <type_traits>

#include "app/tables.hpp"

// What the shop keeps between sessions, each described once: the file codec, both engines, the
// copies between them and the messages about them all read these descriptions.

enum class Donnee { articles, clients, reductions, motDePasse, ventes };
inline constexpr std::size_t NB_DONNEES = 5;
[[nodiscard]] constexpr std::size_t indice(Donnee donnee) {
    return static_cast<std::size_t>(donnee);
}

// How a stored datum is laid out.
enum class Forme {
    table,   // fixed-capacity rows, read whole and written whole
    unique,  // one record with its own encoding
    // Entries appended and never rewritten, as many as come: each is one record of `colonnes`
    // followed by a varying number of records of `colonnesLignes`.
    journal,
};

// The kind of a field, which fixes its C++ type, its text and its SQL type.
enum class Sorte {
    entier,   // int32_t, "%d", integer
    montant,  // float, "%.2f", numeric holding that very text
    mot,      // bytes without white space, as they are; bytea
};

struct DescriptionColonne {
    const char* sql;  // its name in the base
    Sorte sorte;
    const char* avant;  // what the file writes before the field, on the record's line
};

struct Description {
    Donnee donnee;
    Forme forme;
    // Its path under the working folder, and the name it goes by in the messages.
    const char* fichier;
    const char* tableSql;
    std::span<const DescriptionColonne> colonnes;        // in the file's order
    std::span<const DescriptionColonne> colonnesLignes;  // a journal's lines; empty otherwise
    int32_t capacite;  // the rows a table holds; 1 for a unique record; 0 for no bound
    // A complete record past the capacity is reported as a full table; otherwise the records
    // past it are left unread, and the table is not complete.
    bool pleinSignale;
    bool secret;  // readable by its owner alone, in a file as in the base
    // What one entry is called in a count ("3 articles"); for a unique record, the whole phrase.
    const char* unite;
    // What a failed open for reading and for writing says; null for the system's report.
    const char* echecLecture;
    const char* echecEcriture;
};

namespace descriptions {

inline constexpr std::array<DescriptionColonne, 4> ARTICLES = {{
    {"ref", Sorte::entier, "\t "},
    {"poids", Sorte::montant, "\t  "},
    {"volume", Sorte::montant, "\t "},
    {"prix", Sorte::montant, "\t "},
}};
inline constexpr std::array<DescriptionColonne, 3> CLIENTS = {{
    {"num_client", Sorte::entier, ""},
    {"cagnotte", Sorte::montant, " "},
    {"etat", Sorte::entier, " "},
}};
inline constexpr std::array<DescriptionColonne, 2> REDUCTIONS = {{
    {"ref", Sorte::entier, ""},
    {"pourcentage", Sorte::entier, "\t"},
}};
inline constexpr std::array<DescriptionColonne, 2> MOT_DE_PASSE = {{
    {"mot", Sorte::mot, ""},
    {"decalage", Sorte::entier, " "},
}};

// The record of the tills: each line begins with its kind. A sale is these fields on one line,
// followed by as many lines of VENTES_LIGNES as it says; a manager's change to a client is the
// first eight alone, its kind one of "ajout", "suppression", "suspension", "reactivation".
inline constexpr std::array<DescriptionColonne, 18> VENTES = {{
    {"sorte", Sorte::mot, ""},
    {"identifiant", Sorte::mot, " "},
    {"moment", Sorte::mot, " "},  // UTC, ISO 8601
    {"caisse", Sorte::mot, " "},
    {"num_client", Sorte::entier, " "},
    {"avant", Sorte::montant, " "},  // the client's kitty as the rows stood, 0 when absent
    {"apres", Sorte::montant, " "},
    {"applique", Sorte::entier, " "},  // 0 when the rows refused the change
    {"payee", Sorte::entier, " "},
    {"cas", Sorte::entier, " "},
    {"montant", Sorte::montant, " "},  // paid, 0 when not
    {"deduite", Sorte::montant, " "},  // the part of it the kitty paid
    {"gagnee", Sorte::montant, " "},
    {"prix", Sorte::montant, " "},
    {"poids", Sorte::montant, " "},
    {"volume", Sorte::montant, " "},
    {"budget", Sorte::montant, " "},  // "-" when none was set
    {"nb_lignes", Sorte::entier, " "},
}};
inline constexpr std::array<DescriptionColonne, 6> VENTES_LIGNES = {{
    {"sorte", Sorte::mot, ""},  // "ligne"
    {"identifiant", Sorte::mot, " "},
    {"ref", Sorte::entier, " "},
    {"quantite", Sorte::entier, " "},
    {"prix_unitaire", Sorte::montant, " "},
    {"prix", Sorte::montant, " "},
}};

}  // namespace descriptions

// In the order of Donnee.
inline constexpr std::array<Description, NB_DONNEES> DESCRIPTIONS = {{
    {Donnee::articles,
     Forme::table,
     "donnee/articles.txt",
     "articles",
     descriptions::ARTICLES,
     {},
     CAPACITE_TABLE,
     true,
     false,
     "article",
     nullptr,
     "\n Problème ouverture ficher\n"},
    {Donnee::clients,
     Forme::table,
     "donnee/client.txt",
     "clients",
     descriptions::CLIENTS,
     {},
     CAPACITE_TABLE,
     true,
     false,
     "client",
     nullptr,
     nullptr},
    {Donnee::reductions,
     Forme::table,
     "donnee/promotion.txt",
     "reductions",
     descriptions::REDUCTIONS,
     {},
     CAPACITE_TABLE,
     false,
     false,
     "réduction",
     "Problème ouverture fichier",
     "Problème ouverture fichier.\n"},
    {Donnee::motDePasse,
     Forme::unique,
     "donnee/mdp.txt",
     "mot_de_passe",
     descriptions::MOT_DE_PASSE,
     {},
     1,
     false,
     true,
     "le mot de passe",
     nullptr,
     "Erreur lors de l'ouverture du fichier.\n"},
    {Donnee::ventes, Forme::journal, "donnee/ventes.txt", "ventes", descriptions::VENTES,
     descriptions::VENTES_LIGNES, 0, false, false, "vente", nullptr, nullptr},
}};

[[nodiscard]] constexpr const Description& description(Donnee donnee) {
    return DESCRIPTIONS[indice(donnee)];
}

// ---- the tables in memory that hold the stored data ----

// Which datum a table holds, and its columns in the order of that datum's description.
template <typename Table>
struct Stockee;

template <>
struct Stockee<TableArticles> {
    static constexpr Donnee donnee = Donnee::articles;
    static constexpr auto colonnes = std::tuple{&TableArticles::ref, &TableArticles::poids,
                                                &TableArticles::volume, &TableArticles::prix};
};
template <>
struct Stockee<TableClients> {
    static constexpr Donnee donnee = Donnee::clients;
    static constexpr auto colonnes =
        std::tuple{&TableClients::numClient, &TableClients::cagnotte, &TableClients::etat};
};
template <>
struct Stockee<TableReductions> {
    static constexpr Donnee donnee = Donnee::reductions;
    static constexpr auto colonnes =
        std::tuple{&TableReductions::ref, &TableReductions::pourcentage};
};

// The C++ type of a field of sorte `sorte`.
template <typename Valeur>
[[nodiscard]] constexpr bool estDeSorte(Sorte sorte) {
    if constexpr (std::is_same_v<Valeur, int32_t>) return sorte == Sorte::entier;
    if constexpr (std::is_same_v<Valeur, float>) return sorte == Sorte::montant;
    return false;
}

// Whether the table's columns are those of its description, one for one.
template <typename Table>
[[nodiscard]] constexpr bool colonnesConformes() {
    constexpr auto membres = Stockee<Table>::colonnes;
    constexpr const Description& d = description(Stockee<Table>::donnee);
    if (std::tuple_size_v<decltype(membres)> != d.colonnes.size()) return false;
    return std::apply(
        [&](auto... membre) {
            std::size_t i = 0;
            return (estDeSorte<typename std::remove_cvref_t<decltype(std::declval<Table&>().*
                                                                     membre)>::value_type>(
                        d.colonnes[i++].sorte) &&
                    ...);
        },
        membres);
}
static_assert(colonnesConformes<TableArticles>());
static_assert(colonnesConformes<TableClients>());
static_assert(colonnesConformes<TableReductions>());

// Calls `f(membre)` for each column of `Table`, in the order of its description.
template <typename Table, typename F>
constexpr void pourChaqueColonne(F&& f) {
    std::apply([&](auto... membre) { (f(membre), ...); }, Stockee<Table>::colonnes);
}
