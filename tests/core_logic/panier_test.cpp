/*
 * Tests a cart from its first line to the checkout: the kitty it earns, the totals and warnings of
 * its lines, the changes it must refuse, and how a payment is decided and a deduction limited.
 * Carts are built from small catalogues made for each test, then changed through the cart
 * functions and read back as plain lines. The checkout tests skip the cart and pass totals, a
 * balance or a summary filled in by hand. Tables of cases drive many of the tests, and amounts are
 * compared exactly, because a difference in the last bit is often what is being tested.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/core_logic/client.hpp"
#include "tables_de_test.hpp"

// GoogleTest finds this printer by argument-dependent lookup, so it must stay outside the
// anonymous namespace below. The limit shows as its enumerator's number.
inline void PrintTo(const Avertissement& a, std::ostream* os) {
    *os << "{" << static_cast<int>(a.limite) << ", " << a.depassement << "}";
}

namespace {

// Copies rows 0 to nb - 1 only, so a comparison covers the order, references and quantities of the
// lines but not their stored values.
std::vector<Ligne> lignes(const Panier& panier) {
    std::vector<Ligne> resultat;
    for (std::size_t i = 0; i < static_cast<std::size_t>(panier.nb); ++i)
        resultat.push_back({panier.ref[i], panier.quantite[i]});
    return resultat;
}

// Tells -0.0f from 0.0f, which == holds equal.
uint32_t bits(float valeur) {
    return std::bit_cast<uint32_t>(valeur);
}

TEST(Cagnotte, UnDixiemeDeChaqueLigneEnDoublePrecisionArrondiUneFois) {
    const TableArticles articles =
        catalogue({{1, 0, 0, 12.50f}, {2, 0, 0, 4.99f}, {3, 0, 0, 89.9f}});
    struct Cas {
        float solde;
        Panier panier;
        float attendu;
    };
    // Each expected value is the start plus a tenth of every line's price: 3 at 12.50 make 37.50
    // and so 3.75, and a start of 12.5 with one line of 12.50 gives 13.75.
    for (const Cas& cas : {
             Cas{0.0f, panier_de(articles, {{1, 3}}), 3.75f},
             Cas{0.0f, panier_de(articles, {{2, 0}}), 0.0f},
             // A constant 0.1f in single precision would give 8.99000072 and 7.48500013, and
             // the second one would then show and save as 7.49.
             Cas{0.0f, panier_de(articles, {{3, 1}}), 8.98999977f},
             Cas{0.0f, panier_de(articles, {{2, 15}}), 7.48499966f},
             // Each credit rounded to single precision on its own gives 20.4749985 (20.47).
             Cas{0.0f, panier_de(articles, {{3, 2}, {2, 5}}), 20.4750004f},
             Cas{12.5f, panier_de(articles, {{1, 1}, {9, 4}}),
                 13.75f},  // an unknown reference counts 0
             Cas{0.1f, Panier{}, 0.1f},
         }) {
        // The comparison must stay exact. The wrong results quoted above lie one single-precision
        // step from the right ones, and EXPECT_FLOAT_EQ, which allows four steps, would accept
        // them.
        EXPECT_EQ(cagnotte_panier(cas.solde, cas.panier), cas.attendu)
            << cas.solde << " " << cas.panier.nb;
    }
}

TEST(Cagnotte, SuitLesQuantitesDuPanier) {
    const TableArticles articles = catalogue({{1, 2.5f, 3.0f, 12.50f}});
    Panier panier{};
    ajouter_ligne(panier, articles, 1, 3);
    EXPECT_EQ(cagnotte_panier(0, panier), 3.75f);
    for (const auto& [quantite, cagnotte] :
         {std::pair{5, 6.25f}, std::pair{3, 3.75f}, std::pair{0, 0.0f}}) {
        // The 0 is a row of the cart, not a reference. The quantity replaces the old one rather
        // than adding to it: 5 at 12.50 gives 6.25, then 3 brings the kitty back down to 3.75.
        modifier_quantite(panier, articles, 0, quantite);
        EXPECT_EQ(cagnotte_panier(0, panier), cagnotte) << quantite;
    }
    EXPECT_EQ(lignes(panier), (std::vector<Ligne>{{1, 0}}));  // a quantity of 0 keeps its line
}

// Lines of any size added, changed and removed: once they bring nothing, the start comes back
// whole, where crediting and taking back each line in single precision would leave the rounding
// of the largest one.
TEST(Cagnotte, UnPanierRevenuASesDebutsRendLeSoldeDeDepart) {
    const TableArticles articles =
        catalogue({{1, 0, 0, 89.9f}, {2, 0, 0, FLT_MAX}, {3, 0, 0, 0.07f}});
    // The starts include both ends of the finite range, the smallest positive float and a negative
    // zero, so a rounding or a lost sign anywhere on the way shows.
    for (const float depart :
         {12.5f, 0.1f, 1234.567f, 7.48499966f, -3.3f, FLT_MAX, -FLT_MAX, FLT_TRUE_MIN, -0.0f}) {
        Panier panier{};
        ajouter_ligne(panier, articles, 1, 1'000'000'000);
        ajouter_ligne(panier, articles, 3, 7);
        ajouter_ligne(panier, articles, 2, 1);
        ajouter_ligne(panier, articles, 1, INT32_MAX);
        // Removal goes by reference and takes the first matching row, while a quantity change goes
        // by row. Removing reference 1 drops the line of 1,000,000,000 and keeps the later one;
        // removing reference 2 then leaves reference 3 in row 0 and reference 1 in row 1, the two
        // rows set to 0 next.
        supprimer_article(panier, 1);
        supprimer_article(panier, 2);
        modifier_quantite(panier, articles, 1, 0);
        modifier_quantite(panier, articles, 0, 0);
        EXPECT_EQ(lignes(panier), (std::vector<Ligne>{{3, 0}, {1, 0}}));
        // Compared by value here, since adding a credit of 0 to -0.0f may give +0.0f. Once the
        // cart is empty nothing is added, and the check below asks for the same bits.
        EXPECT_EQ(cagnotte_panier(depart, panier), depart) << depart;
        vider_panier(panier);
        EXPECT_EQ(bits(cagnotte_panier(depart, panier)), bits(depart)) << depart;
    }
}

TEST(Panier, LaCagnotteMontreeEstCelleDuClientDeLaSessionQuelQueSoitSonEtat) {
    const TableArticles articles = catalogue({{1, 1, 1, 10.0f}, {2, 1, 1, 20.0f}});
    const TableClients clients = fichier_clients({{1, 5.0f, 0}, {2, 5.0f, 1}, {3, 7.0f, 0}});
    Panier panier{};
    ajouter_ligne(panier, articles, 2, 1);
    ajouter_ligne(panier, articles, 2, 4);
    EXPECT_EQ(lignes(panier), (std::vector<Ligne>{{2, 1}, {2, 4}}));  // never merged
    // The limits are wide and the budget is -1, for none, so only the client number varies between
    // calls.
    const auto compte = [&](int32_t numClient) {
        return bilan_panier(panier, clients, numClient, {100, 100, -1}).compte;
    };
    // The lines hold 5 articles at 20, worth 100, so the cart brings 10 to whichever client is
    // asked for: 5 becomes 15 although client 2 is suspended, and 7 becomes 17.
    EXPECT_EQ(compte(2).solde, 15.0f);
    EXPECT_EQ(compte(2).etat, 1);
    EXPECT_EQ(compte(3).solde, 17.0f);
    // An absent client has no kitty for the cart to add to.
    EXPECT_EQ(compte(9).solde, 0.0f);
}

TEST(Panier, UnPanierPleinNeGranditPas) {
    const TableArticles articles = catalogue({{1, 1, 1, 10.0f}, {2, 1, 1, 20.0f}});
    Panier panier{};
    for (int i = 0; i < CAPACITE_TABLE; ++i)
        ajouter_ligne(panier, articles, 1, 1);
    EXPECT_EQ(panier.nb, CAPACITE_TABLE);
    EXPECT_EQ(cagnotte_panier(0, panier), 100.0f);
    // One line too many is ignored without a trace: the count, the last row and the kitty must all
    // stay. Counting it would raise the kitty from 100 to 102.
    ajouter_ligne(panier, articles, 2, 1);
    EXPECT_EQ(panier.nb, CAPACITE_TABLE);
    EXPECT_EQ(panier.ref[CAPACITE_TABLE - 1], 1);
    EXPECT_EQ(cagnotte_panier(0, panier), 100.0f);
}

TEST(Panier, SupprimerRetireLaPremiereLigneDeLaReferenceEtSaPart) {
    const TableArticles articles = catalogue({{1, 1, 1, 10.0f}, {2, 1, 1, 20.0f}, {3, 1, 1, 1}});
    struct Cas {
        Panier panier;
        int32_t ref;
        std::vector<Ligne> reste;
        float cagnotte;  // from a start of 100
    };
    // The second case holds reference 2 twice and loses only its first line: 10 and 80 remain,
    // whose tenth is 9, so 109. The last case removes a reference the cart lacks and must change
    // nothing.
    for (const Cas& cas : {
             Cas{panier_de(articles, {{1, 1}, {2, 3}, {3, 2}}), 2, {{1, 1}, {3, 2}}, 101.2f},
             Cas{panier_de(articles, {{2, 1}, {1, 1}, {2, 4}}), 2, {{1, 1}, {2, 4}}, 109.0f},
             Cas{panier_de(articles, {{1, 1}, {2, 3}, {3, 2}}), 3, {{1, 1}, {2, 3}}, 107.0f},
             Cas{panier_de(articles, {{1, 1}}), 1, {}, 100.0f},
             Cas{panier_de(articles, {{1, 1}, {2, 3}}), 3, {{1, 1}, {2, 3}}, 107.0f},
         }) {
        Panier panier = cas.panier;
        supprimer_article(panier, cas.ref);
        EXPECT_EQ(lignes(panier), cas.reste) << cas.ref;
        EXPECT_EQ(cagnotte_panier(100, panier), cas.cagnotte) << cas.ref;
    }
}

TEST(Panier, AucunTotalNiAucuneCagnotteNeDevientInfini) {
    const TableArticles articles = catalogue({{1, 3e38f, 1, 1},
                                              {2, 1, 3e38f, 1},
                                              {3, 1, 1, 3e38f},
                                              {4, 1, 1, 1e38f},
                                              {5, 1, 1, 1},
                                              {6, 1, 1, 4e37f}});
    const TableClients pauvre = fichier_clients({{1, 0.0f, 0}});
    // The largest float is about 3.403e38. This balance leaves room for a share of about 1e36
    // only, and the next one for about 1e37.
    const TableClients riche = fichier_clients({{1, 3.39e38f, 0}});
    const TableClients presquePlein = fichier_clients({{1, 3.3e38f, 0}});
    struct Ajout {
        const char* nom;
        Panier panier;
        const TableClients& clients;
        int32_t numClient;
        int32_t ref;
        int32_t quantite;
        bool possible;
    };
    // A line, a total or the kitty can each overflow first. Two articles of 3e38 overflow as a
    // line, and one more overflows the total of a cart that holds one. Three at 1e38 stay finite,
    // yet their share of 3e37 takes a balance of 3.39e38 past the limit. Shares of 4e36 on 3.3e38
    // reach 3.38e38 after two and overflow with the third.
    for (const Ajout& cas : {
             Ajout{"poids de la ligne", {}, pauvre, 1, 1, 1, true},
             Ajout{"poids de la ligne infini", {}, pauvre, 1, 1, 2, false},
             Ajout{"volume de la ligne infini", {}, pauvre, 1, 2, 2, false},
             Ajout{"prix de la ligne infini", {}, pauvre, 1, 3, 2, false},
             Ajout{"poids total infini", panier_de(articles, {{1, 1}}), pauvre, 1, 1, 1, false},
             Ajout{"volume total infini", panier_de(articles, {{2, 1}}), pauvre, 1, 2, 1, false},
             Ajout{"prix total infini", panier_de(articles, {{3, 1}}), pauvre, 1, 3, 1, false},
             Ajout{"prix total fini", panier_de(articles, {{3, 1}}), pauvre, 1, 5, INT32_MAX, true},
             Ajout{"ligne finie", {}, pauvre, 1, 4, 3, true},
             Ajout{"sa part rend la cagnotte infinie", {}, riche, 1, 4, 3, false},
             Ajout{"sans client, pas de cagnotte", {}, riche, 9, 4, 3, true},
             Ajout{"deux parts la laissent finie", panier_de(articles, {{6, 1}}), presquePlein, 1,
                   6, 1, true},
             Ajout{"la troisième non", panier_de(articles, {{6, 1}, {6, 1}}), presquePlein, 1, 6, 1,
                   false},
             Ajout{"la troisième sur un solde nul", panier_de(articles, {{6, 1}, {6, 1}}), pauvre,
                   1, 6, 1, true},
         }) {
        EXPECT_EQ(
            ajout_possible(cas.panier, articles, cas.clients, cas.numClient, cas.ref, cas.quantite),
            cas.possible)
            << cas.nom;
    }

    struct Modification {
        const char* nom;
        Panier panier;
        const TableClients& clients;
        int32_t ligne;
        int32_t quantite;
        bool possible;
    };
    // Row 0 holds reference 5, row 1 the heavy article and row 2 the one priced 1e38. With the
    // rich client that last line's share of 1e37 already overflows the kitty, so setting row 2 to
    // 0 must be allowed: the check has to judge the cart as it would be after the change.
    const Panier panier = panier_de(articles, {{5, 1}, {1, 1}, {4, 1}});
    for (const Modification& cas : {
             Modification{"inchangée", panier, pauvre, 1, 1, true},
             Modification{"poids de la ligne infini", panier, pauvre, 1, 2, false},
             Modification{"ligne finie", panier, pauvre, 2, 3, true},
             Modification{"cagnotte infinie", panier, riche, 2, 4, false},
             Modification{"part retirée", panier, riche, 2, 0, true},
             Modification{"poids total infini", panier_de(articles, {{1, 1}, {1, 0}}), pauvre, 1, 1,
                          false},
             // A cart whose total is already infinite: only a change that ends it is taken.
             Modification{"reste infini", panier_de(articles, {{3, 1}, {3, 1}}), pauvre, 0, 1,
                          false},
             Modification{"redevient fini", panier_de(articles, {{3, 1}, {3, 1}}), pauvre, 0, 0,
                          true},
         }) {
        EXPECT_EQ(
            modification_possible(cas.panier, articles, cas.clients, 1, cas.ligne, cas.quantite),
            cas.possible)
            << cas.nom;
    }
}

// Only the first nbAvertissements entries count, so the rest of the array stays out of the
// comparison.
std::vector<Avertissement> avertissements(const BilanPanier& bilan) {
    return {bilan.avertissements.begin(), bilan.avertissements.begin() + bilan.nbAvertissements};
}

struct CasTotaux {
    const char* nom;
    Panier panier;
    // In the order volume, load, budget.
    LimitesPanier limites;
    std::vector<Avertissement> avertissements;
};

TEST(Totaux, LesAvertissementsSuiventChaqueLigne) {
    const TableArticles articles =
        catalogue({{1, 12, 0, 0}, {2, 1, 0, 0}, {3, 2, 0, 0}, {4, 5, 2, 10}, {5, 0, 1, 0}});
    using enum Limite;
    // Warnings follow the running totals, line by line, and within a line come as load, volume,
    // budget. With a load limit of 10, weights of 12, 1 and 2 add up to 12, 13 and 15, so the
    // excesses are 2, 3 and 5. Reaching a limit exactly gives no warning, and neither does any
    // price under a budget of 0 or -1. A vehicle of 0 litres, however, warns from the first litre.
    for (const CasTotaux& cas : {
             CasTotaux{"charge 10 et poids 12, 1, 2",
                       panier_de(articles, {{1, 1}, {2, 1}, {3, 1}}),
                       {100, 10, -1},
                       {{charge, 2}, {charge, 3}, {charge, 5}}},
             CasTotaux{"totaux égaux aux limites",
                       panier_de(articles, {{4, 1}, {4, 1}}),
                       {4, 10, 20},
                       {}},
             CasTotaux{"charge, volume puis budget",
                       panier_de(articles, {{4, 1}, {4, 1}}),
                       {3, 4, 15},
                       {{charge, 1}, {charge, 6}, {volume, 1}, {budget, 5}}},
             CasTotaux{"sans budget", panier_de(articles, {{4, 100}}), {1000, 1000, -1}, {}},
             CasTotaux{"budget nul", panier_de(articles, {{4, 100}}), {1000, 1000, 0}, {}},
             CasTotaux{"véhicule de 0 litre",
                       panier_de(articles, {{2, 1}, {5, 1}, {2, 1}}),
                       {0, 100, -1},
                       {{volume, 1}, {volume, 1}}},
             CasTotaux{"une quantité 0 répète l'avertissement",
                       panier_de(articles, {{1, 1}, {4, 0}}),
                       {100, 10, 5},
                       {{charge, 2}, {charge, 2}}},
             CasTotaux{"panier vide", Panier{}, {0, 0, 1}, {}},
         }) {
        // The client table is empty and the limits alone matter, as warnings do not depend on an
        // account.
        EXPECT_EQ(avertissements(bilan_panier(cas.panier, {}, 0, cas.limites)), cas.avertissements)
            << cas.nom;
    }
}

TEST(Totaux, SommesEnSimplePrecisionEtTousLesAvertissementsDUnPanierPlein) {
    const TableArticles articles = catalogue({{1, 2.5f, 0.8f, 4.99f}});
    Panier panier{};
    for (int i = 0; i < CAPACITE_TABLE; ++i)
        ajouter_ligne(panier, articles, 1, 3);
    const BilanPanier bilan = bilan_panier(panier, {}, 0, {0.5f, 1, 1});
    // Rounded to single precision before it is summed, as a line's stored value is.
    const float volumeLigne = 0.8f * 3.0f;
    const float prixLigne = 4.99f * 3.0f;
    float poids = 0;
    float volume = 0;
    float prix = 0;
    // Repeats the additions in the cart's own order, since each one rounds. Multiplying a line by
    // 100 could end on another float.
    for (int i = 0; i < CAPACITE_TABLE; ++i) {
        poids += 7.5f;
        volume += volumeLigne;
        prix += prixLigne;
    }
    EXPECT_EQ(bilan.totaux.poids, poids);
    EXPECT_EQ(bilan.totaux.volume, volume);
    EXPECT_EQ(bilan.totaux.prix, prix);
    // Every line passes the three limits: the warnings fill their room exactly.
    ASSERT_EQ(bilan.nbAvertissements, 3 * CAPACITE_TABLE);
    EXPECT_EQ(bilan.avertissements[0], (Avertissement{Limite::charge, 7.5f - 1}));
    EXPECT_EQ(bilan.avertissements[1], (Avertissement{Limite::volume, volumeLigne - 0.5f}));
    EXPECT_EQ(bilan.avertissements[2], (Avertissement{Limite::budget, prixLigne - 1}));
    // Each line gives three warnings, so index 299 is the budget warning of the hundredth line and
    // carries the full total.
    EXPECT_EQ(bilan.avertissements[3 * CAPACITE_TABLE - 1],
              (Avertissement{Limite::budget, prix - 1}));
}

struct CasCaisse {
    const char* nom;
    TotauxPanier totaux;
    LimitesPanier limites;
    float solde;
    int32_t etat;
    CasPaiement cas;
};

TEST(Caisse, LePremierCasVraiDecide) {
    // Totals go weight, volume, price, whereas limits go volume, load, budget: the first two are
    // swapped.
    const TotauxPanier trente{10, 10, 30};
    using enum CasPaiement;
    // Several rows meet more than one condition, to pin the order: amounts that are not finite,
    // then a full boot, then a suspended client, then the budget. An infinite volume beats the
    // volume limit of 9, and a suspended client with too small a boot gets coffre_plein. NAN needs
    // its own row because every ordered comparison with it is false, so limit checks alone would
    // let it through. Only state 1 suspends; state 2 is treated as active.
    for (const CasCaisse& cas : {
             CasCaisse{"volume dépassé", trente, {9.99f, 10, -1}, 100, 1, coffre_plein},
             CasCaisse{"charge dépassée", trente, {10, 9.99f, 100}, 100, 0, coffre_plein},
             CasCaisse{"coffre juste plein", trente, {10, 10, -1}, 100, 0, payable},
             CasCaisse{"suspendu hors budget", trente, {10, 10, 20}, 100, 1, suspendu_hors_budget},
             CasCaisse{"suspendu sans budget", trente, {10, 10, -1}, 0, 1, suspendu},
             CasCaisse{"suspendu dans le budget", trente, {10, 10, 30}, 0, 1, suspendu},
             CasCaisse{"solde 5", trente, {10, 10, 20}, 5, 0, hors_budget_cagnotte_courte},
             CasCaisse{"solde 9.99", trente, {10, 10, 20}, 9.99f, 0, hors_budget_cagnotte_courte},
             CasCaisse{"solde 10", trente, {10, 10, 20}, 10, 0, hors_budget_cagnotte_suffisante},
             CasCaisse{"solde 15", trente, {10, 10, 20}, 15, 0, hors_budget_cagnotte_suffisante},
             CasCaisse{"sans budget", trente, {10, 10, -1}, 0, 0, payable},
             CasCaisse{"total égal au budget", trente, {10, 10, 30}, 0, 0, payable},
             CasCaisse{
                 "état 2 hors budget", trente, {10, 10, 20}, 5, 2, hors_budget_cagnotte_courte},
             CasCaisse{"état 2 sans budget", trente, {10, 10, -1}, 5, 2, payable},
             CasCaisse{"panier vide", TotauxPanier{}, {0, 0, -1}, 0, 0, payable},
             CasCaisse{"prix infini", {10, 10, INFINITY}, {10, 10, -1}, 0, 0, montants_infinis},
             CasCaisse{
                 "suspendu, prix infini", {10, 10, INFINITY}, {10, 10, -1}, 0, 1, montants_infinis},
             CasCaisse{"volume infini", {10, INFINITY, 30}, {9, 10, -1}, 0, 0, montants_infinis},
             CasCaisse{"poids indéfini", {NAN, 10, 30}, {10, 10, -1}, 0, 0, montants_infinis},
             CasCaisse{"cagnotte infinie", trente, {10, 10, 20}, INFINITY, 0, montants_infinis},
             CasCaisse{"cagnotte -inf", trente, {10, 10, -1}, -INFINITY, 0, montants_infinis},
         }) {
        EXPECT_EQ(cas_paiement(cas.totaux, cas.limites, cas.solde, cas.etat), cas.cas) << cas.nom;
    }
    EXPECT_EQ(depassement_budget(trente, {10, 10, 20}), 10.0f);
}

TEST(Caisse, UnMontantDeduitEstBorne) {
    // Price total 30. A deduction needed to pay has a minimum of 10 here and the balance as a
    // further bound; the checks come in the order minimum, price, balance.
    const DeductionPermise pourPayer{10, 30, true};
    // No minimum applies, as the cart can be paid without a deduction; the price of 30 is still a
    // bound.
    const DeductionPermise libre{0, 30, false};
    struct Cas {
        DeductionPermise permise;
        float montant;
        float solde;
        RefusMontant refus;
    };
    using enum RefusMontant;
    // Two rows break two bounds at once: 31 against a balance of 15 is refused for the price, and
    // 8 against a balance of 5 for the minimum. The nextafter rows show that bounds are compared
    // as floats, not as rounded cents: the very next value above 15 or 30 is refused, though it
    // would print the same.
    for (const Cas& cas : {
             Cas{pourPayer, 8, 15, sous_le_minimum},
             Cas{pourPayer, 9.99f, 15, sous_le_minimum},
             Cas{pourPayer, 10, 15, aucun},
             Cas{pourPayer, 15, 15, aucun},
             Cas{pourPayer, 15.01f, 15, au_dela_de_la_cagnotte},
             Cas{pourPayer, std::nextafter(15.0f, INFINITY), 15, au_dela_de_la_cagnotte},
             Cas{pourPayer, 15.005f, 15, au_dela_de_la_cagnotte},
             Cas{{6.5f, 12.5f, true}, 6.505f, 6.5f, au_dela_de_la_cagnotte},
             Cas{{6.5f, 12.5f, true}, 6.5f, 6.5f, aucun},
             Cas{pourPayer, 30, 40, aucun},
             Cas{pourPayer, 30.01f, 40, au_dela_du_prix},
             Cas{pourPayer, std::nextafter(30.0f, INFINITY), 40, au_dela_du_prix},
             Cas{pourPayer, 31, 15, au_dela_du_prix},
             Cas{pourPayer, 8, 5, sous_le_minimum},
             Cas{libre, 0, 0, aucun},
             Cas{libre, 20, 15, aucun},  // the balance is checked by the deduction itself
             Cas{libre, 30, 15, aucun},
             Cas{libre, 30.01f, 40, au_dela_du_prix},
         }) {
        EXPECT_EQ(refus_deduction(cas.montant, cas.permise, cas.solde), cas.refus)
            << cas.montant << " " << cas.solde << " " << cas.permise.pourPayer;
    }
}

TEST(Caisse, UnDebitNePrendJamaisPlusQueLaCagnotte) {
    struct Cas {
        float solde;
        float montant;
        Debit debit;
        float reste;
    };
    using enum Debit;
    // A debit either happens in full or leaves the balance as it was: 15.005 on 15 takes nothing
    // rather than 15. The last row asks an empty kitty for the smallest positive float.
    for (const Cas& cas : {
             Cas{15, 15, fait, 0},
             Cas{15, 14.995f, fait, 15 - 14.995f},
             Cas{15, std::nextafter(15.0f, INFINITY), cagnotte_insuffisante, 15},
             Cas{15, 15.005f, cagnotte_insuffisante, 15},
             Cas{15, 15.01f, cagnotte_insuffisante, 15},
             Cas{6.5f, 6.505f, cagnotte_insuffisante, 6.5f},
             Cas{0, std::nextafter(0.0f, INFINITY), cagnotte_insuffisante, 0},
         }) {
        // A cart within the budget, at a checkout that lets the client take any amount.
        BilanPanier bilan;
        bilan.cas = CasPaiement::payable;
        bilan.clientConnu = true;
        // The starting balance and the account's agree, as for a cart that earns nothing, so what
        // remains depends on the debit alone.
        bilan.soldeDepart = cas.solde;
        bilan.compte = {cas.solde, 0};
        // The upper bound of 100 is above every amount tried, so no amount is refused before the
        // debit itself is attempted.
        bilan.deduction = {0, 100, false};
        const IssueCaisse issue = issue_caisse(bilan, cas.montant);
        // The payment goes through even when the debit is refused, because a cart within the
        // budget does not need the kitty.
        EXPECT_TRUE(issue.paye) << cas.montant;
        EXPECT_EQ(issue.debit, cas.debit) << cas.montant;
        EXPECT_EQ(issue.apres, cas.reste) << cas.montant;
    }
}

}  // namespace
