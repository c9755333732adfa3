#include <gtest/gtest.h>

#include <cfloat>
#include <ostream>
#include <string>
#include <vector>

#include "app/core_logic/client.hpp"
#include "tables_de_test.hpp"

inline void PrintTo(const Avertissement& a, std::ostream* os) {
    *os << "{" << static_cast<int>(a.limite) << ", " << a.depassement << "}";
}

namespace {

std::vector<Ligne> lignes(const Panier& panier) {
    std::vector<Ligne> resultat;
    for (std::size_t i = 0; i < static_cast<std::size_t>(panier.nb); ++i)
        resultat.push_back({panier.ref[i], panier.quantite[i]});
    return resultat;
}

TEST(Cagnotte, CreditDUnDixiemeEnDoublePrecisionRangeEnSimple) {
    struct Cas {
        float solde;
        float prix;
        int32_t quantite;
        float attendu;
    };
    for (const Cas& cas : {
             Cas{0.0f, 12.50f, 3, 3.75f},
             Cas{0.0f, 4.99f, 0, 0.0f},
             // A constant 0.1f in single precision would give 8.99000072 and 7.48500013, and
             // the second one would then show and save as 7.49.
             Cas{0.0f, 89.9f, 1, 8.98999977f},
             Cas{0.0f, 4.99f, 15, 7.48499966f},
         }) {
        EXPECT_EQ(cagnotte_creditee(cas.solde, prix_ligne(cas.prix, cas.quantite)), cas.attendu)
            << cas.prix << " x " << cas.quantite;
    }
    EXPECT_EQ(cagnotte_reprise(3.75f, 37.5f), 0.0f);
    // The credit and its take-back are each rounded, so a round trip may miss the balance.
    EXPECT_EQ(cagnotte_reprise(cagnotte_creditee(0.1f, 12.5f), 12.5f), 0.100000024f);
}

TEST(Cagnotte, AjoutPuisChangementDeQuantite) {
    const TableArticles articles = catalogue({{1, 2.5f, 3.0f, 12.50f}});
    TableClients clients = fichier_clients({{4, 0.0f, 0}});
    Panier panier{};
    ajouter_ligne(panier, articles, clients, 4, 1, 3);
    EXPECT_EQ(clients.cagnotte[0], 3.75f);
    modifier_quantite(panier, articles, clients, 4, 0, 5);
    EXPECT_EQ(clients.cagnotte[0], 6.25f);
    modifier_quantite(panier, articles, clients, 4, 0, 3);
    EXPECT_EQ(clients.cagnotte[0], 3.75f);
    modifier_quantite(panier, articles, clients, 4, 0, 0);
    EXPECT_EQ(clients.cagnotte[0], 0.0f);
    EXPECT_EQ(lignes(panier), (std::vector<Ligne>{{1, 0}}));  // a quantity of 0 keeps its line
}

TEST(Cagnotte, UneQuantiteInchangeeLaisseLeSoldeExact) {
    for (const float solde : {0.1f, 1234.567f, 7.48499966f, -3.3f}) {
        for (const float prix : {0.07f, 4.99f, 89.9f}) {
            EXPECT_EQ(cagnotte_ajustee(solde, prix, 7, 7), solde) << solde << " " << prix;
        }
    }
}

TEST(Panier, LeCreditVaAuClientDeLaSessionQuelQueSoitSonEtat) {
    const TableArticles articles = catalogue({{1, 1, 1, 10.0f}, {2, 1, 1, 20.0f}});
    TableClients clients = fichier_clients({{1, 5.0f, 0}, {2, 5.0f, 1}, {3, 5.0f, 0}});
    Panier panier{};
    ajouter_ligne(panier, articles, clients, 2, 2, 1);
    ajouter_ligne(panier, articles, clients, 2, 2, 4);
    EXPECT_EQ(lignes(panier), (std::vector<Ligne>{{2, 1}, {2, 4}}));  // never merged
    EXPECT_EQ(clients.cagnotte[0], 5.0f);
    EXPECT_EQ(clients.cagnotte[1], 15.0f);
    EXPECT_EQ(clients.cagnotte[2], 5.0f);

    // An absent client: the line is stored, no kitty moves.
    ajouter_ligne(panier, articles, clients, 9, 1, 1);
    EXPECT_EQ(panier.nb, 3);
    EXPECT_EQ(clients.cagnotte[1], 15.0f);
}

TEST(Panier, UnPanierPleinNeGranditPas) {
    const TableArticles articles = catalogue({{1, 1, 1, 10.0f}});
    TableClients clients = fichier_clients({{1, 0.0f, 0}});
    Panier panier{};
    for (int i = 0; i < CAPACITE_TABLE; ++i)
        ajouter_ligne(panier, articles, clients, 1, 1, 1);
    EXPECT_EQ(panier.nb, CAPACITE_TABLE);
    EXPECT_EQ(clients.cagnotte[0], 100.0f);
    ajouter_ligne(panier, articles, clients, 1, 1, 1);
    EXPECT_EQ(panier.nb, CAPACITE_TABLE);
    EXPECT_EQ(clients.cagnotte[0], 100.0f);
}

TEST(Panier, SupprimerRetireLaPremiereLigneDeLaReferenceEtSonCredit) {
    const TableArticles articles = catalogue({{1, 1, 1, 10.0f}, {2, 1, 1, 20.0f}, {3, 1, 1, 1}});
    struct Cas {
        Panier panier;
        int32_t ref;
        std::vector<Ligne> reste;
        float solde;
    };
    for (const Cas& cas : {
             Cas{panier_de({{1, 1}, {2, 3}, {3, 2}}), 2, {{1, 1}, {3, 2}}, 94.0f},
             Cas{panier_de({{2, 1}, {1, 1}, {2, 4}}), 2, {{1, 1}, {2, 4}}, 98.0f},
             Cas{panier_de({{1, 1}, {2, 3}, {3, 2}}), 3, {{1, 1}, {2, 3}}, 99.8f},
             Cas{panier_de({{1, 1}}), 1, {}, 99.0f},
             Cas{panier_de({{1, 1}, {2, 3}}), 3, {{1, 1}, {2, 3}}, 100.0f},
         }) {
        Panier panier = cas.panier;
        TableClients clients = fichier_clients({{1, 100.0f, 0}});
        supprimer_article(panier, cas.ref, 1, clients, articles);
        EXPECT_EQ(lignes(panier), cas.reste) << cas.ref;
        EXPECT_EQ(clients.cagnotte[0], cas.solde) << cas.ref;
    }
}

TEST(Panier, AucuneValeurRangeeNeDevientInfinie) {
    const TableArticles articles = catalogue(
        {{1, 3e38f, 1, 1}, {2, 1, 3e38f, 1}, {3, 1, 1, 3e38f}, {4, 1, 1, 1e38f}, {5, 1, 1, 1}});
    const TableClients riche = fichier_clients({{1, 3.39e38f, 0}});
    const TableClients pauvre = fichier_clients({{1, 0.0f, 0}});
    for (const int32_t ref : {1, 2, 3}) {
        EXPECT_TRUE(ajout_possible(articles, pauvre, 1, ref, 1)) << ref;
        EXPECT_FALSE(ajout_possible(articles, pauvre, 1, ref, 2)) << ref;
    }
    // The line is finite, the kitty it would reach is not.
    EXPECT_TRUE(ajout_possible(articles, pauvre, 1, 4, 3));
    EXPECT_FALSE(ajout_possible(articles, riche, 1, 4, 3));
    EXPECT_TRUE(ajout_possible(articles, riche, 9, 4, 3));  // no client, no kitty to protect
    EXPECT_TRUE(ajout_possible(articles, riche, 1, 5, INT32_MAX));

    const Panier panier = panier_de({{5, 1}, {1, 1}, {4, 1}});
    EXPECT_TRUE(modification_possible(panier, articles, pauvre, 1, 1, 1));
    EXPECT_FALSE(modification_possible(panier, articles, pauvre, 1, 1, 2));
    EXPECT_TRUE(modification_possible(panier, articles, pauvre, 1, 2, 3));
    EXPECT_FALSE(modification_possible(panier, articles, riche, 1, 2, 4));
    EXPECT_TRUE(modification_possible(panier, articles, riche, 1, 2, 0));

    // A take-back that would pass the lowest float leaves the kitty as it was.
    TableClients endette = fichier_clients({{1, -FLT_MAX, 0}});
    Panier aVider = panier_de({{4, 3}});
    supprimer_article(aVider, 4, 1, endette, articles);
    EXPECT_EQ(aVider.nb, 0);
    EXPECT_EQ(endette.cagnotte[0], -FLT_MAX);
}

std::vector<Avertissement> avertissements(const BilanPanier& bilan) {
    return {bilan.avertissements.begin(), bilan.avertissements.begin() + bilan.nbAvertissements};
}

struct CasTotaux {
    const char* nom;
    Panier panier;
    LimitesPanier limites;
    std::vector<Avertissement> avertissements;
};

TEST(Totaux, LesAvertissementsSuiventChaqueLigne) {
    const TableArticles articles =
        catalogue({{1, 12, 0, 0}, {2, 1, 0, 0}, {3, 2, 0, 0}, {4, 5, 2, 10}, {5, 0, 1, 0}});
    using enum Limite;
    for (const CasTotaux& cas : {
             CasTotaux{"charge 10 et poids 12, 1, 2",
                       panier_de({{1, 1}, {2, 1}, {3, 1}}),
                       {100, 10, -1},
                       {{charge, 2}, {charge, 3}, {charge, 5}}},
             CasTotaux{"totaux égaux aux limites", panier_de({{4, 1}, {4, 1}}), {4, 10, 20}, {}},
             CasTotaux{"charge, volume puis budget",
                       panier_de({{4, 1}, {4, 1}}),
                       {3, 4, 15},
                       {{charge, 1}, {charge, 6}, {volume, 1}, {budget, 5}}},
             CasTotaux{"sans budget", panier_de({{4, 100}}), {1000, 1000, -1}, {}},
             CasTotaux{"budget nul", panier_de({{4, 100}}), {1000, 1000, 0}, {}},
             CasTotaux{"véhicule de 0 litre",
                       panier_de({{2, 1}, {5, 1}, {2, 1}}),
                       {0, 100, -1},
                       {{volume, 1}, {volume, 1}}},
             CasTotaux{"une quantité 0 répète l'avertissement",
                       panier_de({{1, 1}, {4, 0}}),
                       {100, 10, 5},
                       {{charge, 2}, {charge, 2}}},
             CasTotaux{"panier vide", Panier{}, {0, 0, 1}, {}},
         }) {
        EXPECT_EQ(avertissements(bilan_panier(cas.panier, articles, {}, 0, cas.limites)),
                  cas.avertissements)
            << cas.nom;
    }
}

TEST(Totaux, SommesEnSimplePrecisionEtTousLesAvertissementsDUnPanierPlein) {
    const TableArticles articles = catalogue({{1, 2.5f, 0.8f, 4.99f}});
    Panier panier{};
    for (std::size_t i = 0; i < CAPACITE_TABLE; ++i) {
        panier.ref[i] = 1;
        panier.quantite[i] = 3;
    }
    panier.nb = CAPACITE_TABLE;
    const BilanPanier bilan = bilan_panier(panier, articles, {}, 0, {0.5f, 1, 1});
    const float volumeLigne = 0.8f * 3.0f;
    const float prixLigne = 4.99f * 3.0f;
    float poids = 0;
    float volume = 0;
    float prix = 0;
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
    const TotauxPanier trente{10, 10, 30};
    using enum CasPaiement;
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
         }) {
        EXPECT_EQ(cas_paiement(cas.totaux, cas.limites, cas.solde, cas.etat), cas.cas) << cas.nom;
    }
    EXPECT_EQ(depassement_budget(trente, {10, 10, 20}), 10.0f);
}

TEST(Caisse, UnMontantDeduitEstBorne) {
    // Price total 30. A deduction needed to pay has a minimum of 10 here and the balance as a
    // further bound; the checks come in the order minimum, price, balance.
    const DeductionPermise pourPayer{10, 30, true};
    const DeductionPermise libre{0, 30, false};
    struct Cas {
        DeductionPermise permise;
        float montant;
        float solde;
        RefusMontant refus;
    };
    using enum RefusMontant;
    for (const Cas& cas : {
             Cas{pourPayer, 8, 15, sous_le_minimum},
             Cas{pourPayer, 9.99f, 15, sous_le_minimum},
             Cas{pourPayer, 10, 15, aucun},
             Cas{pourPayer, 15, 15, aucun},
             Cas{pourPayer, 15.01f, 15, au_dela_de_la_cagnotte},
             Cas{pourPayer, 30, 40, aucun},
             Cas{pourPayer, 30.01f, 40, au_dela_du_prix},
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

}  // namespace
