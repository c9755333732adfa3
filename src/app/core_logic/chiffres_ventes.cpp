/*
 * Sums sales entries by day, till and article, and words one entry as a line of a client's
 * history. Periods typed as text become AAAAMMJJ numbers, and an entry counts only when the local
 * day of its instant, given by the clock function the object was built with, falls between the two
 * ends, both included. Amounts arrive in single precision and are rounded to cents one at a time
 * before they are added, so the sums themselves are exact integers.
 */
#include "app/core_logic/chiffres_ventes.hpp"

#include <cmath>

#include "app/plateforme/format.hpp"
#include "app/plateforme/octets.hpp"

namespace {

bool bissextile(int32_t annee) {
    return (annee % 4 == 0 && annee % 100 != 0) || annee % 400 == 0;
}

// `mois` must lie between 1 and 12, because it indexes the table unchecked.
int32_t joursDuMois(int32_t annee, int32_t mois) {
    constexpr int32_t JOURS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return mois == 2 && bissextile(annee) ? 29 : JOURS[mois - 1];
}

std::string montant(float valeur) {
    return formater("%.2f", static_cast<double>(valeur));
}

}  // namespace

std::optional<Jour> jourLu(std::string_view texte) {
    if (texte.size() != 10 || texte[4] != '-' || texte[7] != '-') return std::nullopt;
    const auto annee = chiffresDecimaux(texte.substr(0, 4));
    const auto mois = chiffresDecimaux(texte.substr(5, 2));
    const auto jour = chiffresDecimaux(texte.substr(8, 2));
    // The month is tested before joursDuMois indexes with it. "2023-02-29" is refused since 29 >
    // 28, while "2024-02-29" gives 20240229.
    if (!annee || !mois || !jour || *mois < 1 || *mois > 12 || *jour < 1 ||
        *jour > joursDuMois(*annee, *mois)) {
        return std::nullopt;
    }
    return *annee * 10000 + *mois * 100 + *jour;
}

Jour jourDe(const std::tm& heure) {
    // std::tm counts years from 1900 and months from 0, so 124, 1, 29 gives 20240229.
    return (heure.tm_year + 1900) * 10000 + (heure.tm_mon + 1) * 100 + heure.tm_mday;
}

std::string texteJour(Jour jour) {
    return formater("%04d-%02d-%02d", jour / 10000, jour / 100 % 100, jour % 100);
}

std::optional<Periode> periodeLue(std::string_view texte) {
    const std::size_t points = texte.find("..");
    // Without "..", `points` is npos and substr takes the whole text, so a single day becomes both
    // ends.
    const std::optional<Jour> debut = jourLu(texte.substr(0, points));
    const std::optional<Jour> fin =
        points == std::string_view::npos ? debut : jourLu(texte.substr(points + 2));
    if (!debut || !fin || *debut > *fin) return std::nullopt;
    return Periode{*debut, *fin};
}

Centimes centimes(float valeur) {
    // Rounds to the nearest cent: 0.29f times 100 is just under 29, which truncation would turn
    // into 28.
    return std::llround(static_cast<double>(valeur) * 100.0);
}

void ChiffresVentes::entree(const EntreeVentes& entree) {
    if (entree.sorte != EntreeVentes::Sorte::vente) return;
    const Jour jour = jourDe(heure_(entree.instant));
    if (jour < periode_.debut || jour > periode_.fin) return;
    const Vente& v = entree.vente;
    // The same additions go to the day's cell and to the grand total, which keeps the two in step.
    // An unpaid checkout adds a passage and nothing else.
    for (ChiffresCaisse* c : {&parJourEtCaisse[{jour, entree.caisse}], &total}) {
        ++c->passages;
        if (!v.paye) continue;
        ++c->payes;
        c->montant += centimes(v.prix);
        c->parCagnotte += centimes(v.deduite);
        c->gagnee += centimes(v.gagnee);
    }
    if (!v.paye) return;
    for (const LigneVente& l : v.lignes) {
        ChiffresArticle& a = articles[l.ref];
        a.quantite += l.quantite;
        a.montant += centimes(l.prix);
    }
}

LigneHistorique ligneHistorique(const EntreeVentes& entree) {
    LigneHistorique ligne{entree.instant, entree.caisse, {}, entree.mouvement};
    const Vente& v = entree.vente;
    switch (entree.sorte) {
        case EntreeVentes::Sorte::vente:
            ligne.evenement =
                v.paye ? "achat payé de " + montant(v.prix) + " euros" +
                             (v.deduite > 0 ? ", dont " + montant(v.deduite) + " par la cagnotte"
                                            : "") +
                             ", cagnotte gagnée " + montant(v.gagnee)
                       : "achat non payé de " + montant(v.prix) + " euros";
            break;
        case EntreeVentes::Sorte::ajout:
            ligne.evenement = "client ajouté";
            break;
        case EntreeVentes::Sorte::suppression:
            ligne.evenement = "client supprimé";
            break;
        case EntreeVentes::Sorte::suspension:
            ligne.evenement = "cagnotte suspendue";
            break;
        case EntreeVentes::Sorte::reactivation:
            ligne.evenement = "cagnotte réactivée";
            break;
    }
    // The suffix needs the event's text in place, so it comes after the switch.
    if (!entree.mouvement.applique) {
        ligne.evenement += entree.sorte == EntreeVentes::Sorte::vente
                               ? " (cagnotte non enregistrée)"
                               : " (non appliqué)";
    }
    return ligne;
}
