/*
 * Checks the operations on articles and reductions against small tables built in each test. The
 * table operations change what they are given in place, so the tests compare both the returned
 * outcome and the rows left behind. Prices are compared exactly, without a tolerance.
 */
#include <gtest/gtest.h>

#include "app/core_logic/responsable.hpp"
#include "tables_de_test.hpp"

namespace {

// ---- articles ----

TEST(AjoutArticle, TablePleineVerifieeAvantLaReference) {
    TableArticles table = catalogue({{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}});
    // Reference 3 is already present: with room left that is what is reported, but at a capacity
    // of 3 the same article gets tablePleine, so fullness is tested first.
    EXPECT_EQ(ajouterArticle(table, CAPACITE_TABLE, {3, 9, 9, 9}), AjoutArticle::referencePresente);
    EXPECT_EQ(ajouterArticle(table, 3, {3, 9, 9, 9}), AjoutArticle::tablePleine);
    EXPECT_EQ(ajouterArticle(table, 3, {4, 9, 9, 9}), AjoutArticle::tablePleine);
    EXPECT_EQ(table.nb, 3);
    // 0 is a reference like another, and the new row goes to the end, at index 3.
    EXPECT_EQ(ajouterArticle(table, CAPACITE_TABLE, {0, 9, 9, 9}), AjoutArticle::ajoute);
    EXPECT_EQ(table.nb, 4);
    EXPECT_EQ(table.ref[3], 0);
}

TEST(SuppressionArticle, SesReductionsPartentQuandPlusAucuneLigneNePorteSaReference) {
    struct Cas {
        const char* nom;
        TableArticles articles;
        int32_t ref;
        bool supprime;
        std::vector<Reduction> restent;
    };
    // Reference 3 stands on both sides of reference 1, so its removal must drop separate rows and
    // keep the others in order.
    const TableReductions depart = promotions({{3, 25}, {1, 10}, {3, 5}, {2, 50}});
    for (const Cas& cas : {
             Cas{"ses deux réductions",
                 catalogue({{1, 1, 1, 1}, {3, 3, 3, 3}}),
                 3,
                 true,
                 {{1, 10}, {2, 50}}},
             Cas{"une ligne de la même référence reste",
                 catalogue({{3, 1, 1, 1}, {3, 3, 3, 3}}),
                 3,
                 true,
                 {{3, 25}, {1, 10}, {3, 5}, {2, 50}}},
             Cas{"article absent",
                 catalogue({{1, 1, 1, 1}}),
                 3,
                 false,
                 {{3, 25}, {1, 10}, {3, 5}, {2, 50}}},
         }) {
        TableArticles articles = cas.articles;
        TableReductions reductions = depart;
        EXPECT_EQ(supprimerArticle(articles, reductions, cas.ref), cas.supprime) << cas.nom;
        EXPECT_EQ(lignes(reductions), cas.restent) << cas.nom;
    }
}

// ---- reductions ----

TEST(Reductions, PrixReduitEtPrixRetrouve) {
    struct Cas {
        float prix;
        int32_t pourcentage;
        float reduit;
    };
    for (const Cas& cas : {Cas{10.0f, 20, 8.0f}, Cas{10.0f, 0, 10.0f}, Cas{10.0f, 100, 0.0f},
                           Cas{100.0f, 10, 90.0f}, Cas{90.0f, 10, 81.0f}}) {
        EXPECT_EQ(prixReduit(cas.prix, cas.pourcentage), cas.reduit) << cas.prix;
        // At 100 % the reduced price is 0 whatever the first price was, so there is nothing to
        // recover it from.
        if (cas.pourcentage < 100) {
            EXPECT_EQ(retrouvePrix(cas.pourcentage, cas.reduit), cas.prix) << cas.prix;
        }
    }
    // Single precision on the way down, double on the way back: the other precision would give
    // 0.910000026 and 1.04166675.
    EXPECT_EQ(prixReduit(1.0f, 9), 0.909999967f);
    EXPECT_EQ(retrouvePrix(4, 1.0f), 1.04166663f);
    EXPECT_EQ(retrouvePrix(12, 8.75f), 9.94318199f);
}

TEST(Reductions, DeuxFoisDixPourCentPuisRetraitDeLUneEtDeLAutre) {
    TableArticles articles = catalogue({{5, 1, 1, 100.0f}});
    TableReductions reductions;
    appliquerReduction(reductions, articles, 5, 10);
    EXPECT_EQ(articles.prix[0], 90.0f);
    appliquerReduction(reductions, articles, 5, 10);
    EXPECT_EQ(articles.prix[0], 81.0f);
    EXPECT_EQ(reductions.nb, 2);
    EXPECT_EQ(reductions.ref[1], 5);
    EXPECT_EQ(reductions.pourcentage[1], 10);

    // Taking out rank 0 brings the second reduction down to rank 0, hence the same rank twice: 81
    // / 0.9 gives 90, then 90 / 0.9 gives 100.
    EXPECT_EQ(suppressionReduc(reductions, articles, 0), RetraitReduction::prixRendu);
    EXPECT_EQ(articles.prix[0], 90.0f);
    EXPECT_EQ(suppressionReduc(reductions, articles, 0), RetraitReduction::prixRendu);
    EXPECT_EQ(articles.prix[0], 100.0f);
    EXPECT_EQ(reductions.nb, 0);
}

}  // namespace
