/*
 * Turns the text of the data files into table rows and back, and does the same for the stored
 * password and for a field on its own. Two templates hold the table logic, and the public
 * overloads only choose the table type. In reading, bytes go from the source through a Lecteur
 * into a tuple of fields, which reaches the table only once the record is whole. Writing pairs the
 * description's columns with the member pointers by position, so both must list them in the same
 * order.
 */
#include "app/stockage/formats.hpp"

#include <algorithm>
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

// One record's fields, in values of the columns' own types.
template <typename Table>
auto champsDe() {
    return std::apply(
        [](auto... membre) {
            return std::tuple<typename std::remove_cvref_t<decltype(std::declval<Table&>().*
                                                                    membre)>::value_type...>{};
        },
        Stockee<Table>::colonnes);
}

// Beyond these a data file holds no record worth reading on for, and the rest of a file of any
// size would be read at every load, reservation and save: the longest number the tables hold
// takes 42 bytes written out, and the program writes one blank or line end between fields.
constexpr BornesLecture BORNES_FICHIER{400, std::size_t{1} << 20};

// Fills rows from 0, so the columns need room for `capacite` of them. The number of rows taken is
// in the result; table.nb is left as it was.
template <typename Table>
Chargement decoderTable(SourceOctets& source, Table& table, int32_t capacite,
                        std::size_t* debutNonLu = nullptr) {
    const Description& d = description(Stockee<Table>::donnee);
    Lecteur lecteur(source, false, BORNES_FICHIER);
    auto champs = champsDe<Table>();
    Chargement resultat{0, 0, false, false};
    for (;;) {
        const bool suite = lecteur.sauterBlancs();
        // Noted before the record's fields are read, so that it still gives the start of the
        // record when one of them fails.
        if (debutNonLu != nullptr) *debutNonLu = lecteur.position();
        // With three whole records and a capacity of 2, a table without pleinSignale stops here
        // with complet false. One with it goes on to read the third record and ends with plein
        // true, or with plein false if that record is cut short.
        if (!d.pleinSignale && resultat.nb >= capacite) {
            resultat.complet = !suite;
            return resultat;
        }
        if (!suite) {
            resultat.complet = true;
            return resultat;
        }
        // The fold reads from left to right and stops at the first field that fails; what was read
        // by then is in champs, not in the table.
        const bool entier =
            std::apply([&](auto&... champ) { return (lireChamp(lecteur, champ) && ...); }, champs);
        if (!entier) return resultat;
        if (resultat.nb >= capacite) {
            resultat.plein = true;
            return resultat;
        }
        const std::size_t ligne = rang(resultat.nb);
        // Both packs have the same length and expand together, so the first member pointer gets
        // the first field, and so on.
        std::apply(
            [&](auto... membre) {
                std::apply([&](const auto&... champ) { (((table.*membre)[ligne] = champ), ...); },
                           champs);
            },
            Stockee<Table>::colonnes);
        ++resultat.nb;
    }
}

template <typename Table>
std::string encoderTable(const Table& table) {
    const Description& d = description(Stockee<Table>::donnee);
    std::string texte;
    for (std::size_t i = 0; i < rang(table.nb); ++i) {
        std::size_t j = 0;
        pourChaqueColonne<Table>([&](auto membre) {
            texte += d.colonnes[j++].avant;
            texte += texteChamp((table.*membre)[i]);
        });
        texte += '\n';
    }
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
    if (!motStockable(stocke.mot)) return std::nullopt;
    if (!lireChamp(lecteur, stocke.decalage)) return std::nullopt;
    return stocke;
}

std::string encoder(const MotDePasseStocke& mdp) {
    const auto& colonnes = description(Donnee::motDePasse).colonnes;
    return colonnes[0].avant + mdp.mot + colonnes[1].avant + texteChamp(mdp.decalage);
}

// A blank would end the word early when it is read back, and after an empty word the shift would
// be taken for the word.
bool motStockable(std::string_view mot) {
    return !mot.empty() && mot.size() <= LONGUEUR_MAX_MDP &&
           std::none_of(mot.begin(), mot.end(), [](char c) { return estBlanc(c); });
}

// ---- one field ----

std::string texteChamp(int32_t valeur) {
    return formater("%d", valeur);
}

// Two decimals are all that is kept: a third comes back as 0.33, not as the float it was.
std::string texteChamp(float valeur) {
    return formater("%.2f", static_cast<double>(valeur));
}

// Anything but white space left after the field refuses the text: " 12 " gives 12, while "12 7"
// and an empty text give none.
template <typename Valeur>
std::optional<Valeur> champSeul(std::string_view texte) {
    SourceMemoire source(texte);
    Lecteur lecteur(source);
    Valeur valeur{};
    if (!lireChamp(lecteur, valeur) || lecteur.sauterBlancs()) return std::nullopt;
    return valeur;
}
template std::optional<int32_t> champSeul<int32_t>(std::string_view texte);
template std::optional<float> champSeul<float>(std::string_view texte);
