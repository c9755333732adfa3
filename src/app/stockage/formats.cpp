#include "app/stockage/formats.hpp"

#include <tuple>

#include "app/plateforme/format.hpp"
#include "app/plateforme/octets.hpp"
#include "app/plateforme/terminal.hpp"

namespace {

bool lireChamp(Lecteur& lecteur, int32_t& champ) {
    if (!lecteur.sauterBlancs()) return false;
    const auto valeur = lecteur.entier();
    if (valeur) champ = *valeur;
    return valeur.has_value();
}

bool lireChamp(Lecteur& lecteur, float& champ) {
    if (!lecteur.sauterBlancs()) return false;
    const auto valeur = lecteur.reelSimple();
    if (valeur) champ = *valeur;
    return valeur.has_value();
}

// What differs from one table's format to another's: its columns, in the file's order, and
// whether a full table stops before reading on.
template <typename Table>
struct Format;

template <>
struct Format<TableArticles> {
    static constexpr bool capaciteAvant = false;
    static auto colonnes(TableArticles& t) { return std::tie(t.ref, t.poids, t.volume, t.prix); }
    static void ligne(std::string& texte, const TableArticles& t, std::size_t i) {
        texte +=
            formater("\t %d\t  %.2f\t %.2f\t %.2f\n", t.ref[i], static_cast<double>(t.poids[i]),
                     static_cast<double>(t.volume[i]), static_cast<double>(t.prix[i]));
    }
};

template <>
struct Format<TableClients> {
    static constexpr bool capaciteAvant = false;
    static auto colonnes(TableClients& t) { return std::tie(t.numClient, t.cagnotte, t.etat); }
    static void ligne(std::string& texte, const TableClients& t, std::size_t i) {
        texte +=
            formater("%d %.2f %d\n", t.numClient[i], static_cast<double>(t.cagnotte[i]), t.etat[i]);
    }
};

template <>
struct Format<TableReductions> {
    static constexpr bool capaciteAvant = true;
    static auto colonnes(TableReductions& t) { return std::tie(t.ref, t.pourcentage); }
    static void ligne(std::string& texte, const TableReductions& t, std::size_t i) {
        texte += formater("%d\t%d\n", t.ref[i], t.pourcentage[i]);
    }
};

// One record's fields, read into values of the columns' own types.
template <typename... Colonnes>
std::tuple<typename Colonnes::value_type...> champsDe(const std::tuple<Colonnes&...>&) {
    return {};
}

// Beyond these a data file holds no record worth reading on for, and the rest of a file of any
// size would be read at every load, reservation and save: the longest number the tables hold
// takes 42 bytes written out, and the program writes one blank or line end between fields.
constexpr BornesLecture BORNES_FICHIER{400, std::size_t{1} << 20};

template <typename Table>
Chargement decoderTable(SourceOctets& source, Table& table, int32_t capacite,
                        std::size_t* debutNonLu = nullptr) {
    Lecteur lecteur(source, false, BORNES_FICHIER);
    const auto colonnes = Format<Table>::colonnes(table);
    auto champs = champsDe(colonnes);
    Chargement resultat{0, 0, false, false};
    for (;;) {
        const bool suite = lecteur.sauterBlancs();
        if (debutNonLu != nullptr) *debutNonLu = lecteur.position();
        if (Format<Table>::capaciteAvant && resultat.nb >= capacite) {
            resultat.complet = !suite;
            return resultat;
        }
        if (!suite) {
            resultat.complet = true;
            return resultat;
        }
        const bool entier =
            std::apply([&](auto&... champ) { return (lireChamp(lecteur, champ) && ...); }, champs);
        if (!entier) return resultat;
        if (resultat.nb >= capacite) {
            resultat.plein = true;
            return resultat;
        }
        const std::size_t ligne = rang(resultat.nb);
        std::apply(
            [&](auto&... colonne) {
                std::apply([&](const auto&... champ) { ((colonne[ligne] = champ), ...); }, champs);
            },
            colonnes);
        ++resultat.nb;
    }
}

template <typename Table>
std::string encoderTable(const Table& table) {
    std::string texte;
    for (std::size_t i = 0; i < rang(table.nb); ++i)
        Format<Table>::ligne(texte, table, i);
    return texte;
}

}  // namespace

Chargement decoder(SourceOctets& source, TableArticles& table, int32_t capacite,
                   std::size_t* debutNonLu) {
    return decoderTable(source, table, capacite, debutNonLu);
}
Chargement decoder(SourceOctets& source, TableClients& table, int32_t capacite,
                   std::size_t* debutNonLu) {
    return decoderTable(source, table, capacite, debutNonLu);
}
Chargement decoder(SourceOctets& source, TableReductions& table, int32_t capacite,
                   std::size_t* debutNonLu) {
    return decoderTable(source, table, capacite, debutNonLu);
}
Chargement decoder(std::string_view texte, TableArticles& table, int32_t capacite) {
    SourceMemoire source(texte);
    return decoderTable(source, table, capacite);
}
Chargement decoder(std::string_view texte, TableClients& table, int32_t capacite) {
    SourceMemoire source(texte);
    return decoderTable(source, table, capacite);
}
Chargement decoder(std::string_view texte, TableReductions& table, int32_t capacite) {
    SourceMemoire source(texte);
    return decoderTable(source, table, capacite);
}
std::string encoder(const TableArticles& table) {
    return encoderTable(table);
}
std::string encoder(const TableClients& table) {
    return encoderTable(table);
}
std::string encoder(const TableReductions& table) {
    return encoderTable(table);
}

std::optional<MotDePasseStocke> decoder(std::string_view texte) {
    SourceMemoire source(texte);
    Lecteur lecteur(source);
    if (!lecteur.sauterBlancs()) return std::nullopt;
    MotDePasseStocke stocke;
    stocke.mot = lecteur.mot();
    if (stocke.mot.size() > LONGUEUR_MAX_MDP) return std::nullopt;
    if (!lireChamp(lecteur, stocke.decalage)) return std::nullopt;
    return stocke;
}

std::string encoder(const MotDePasseStocke& mdp) {
    return mdp.mot + " " + std::to_string(mdp.decalage);
}
