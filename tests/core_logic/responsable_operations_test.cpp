#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>

#include "app/core_logic/client.hpp"
#include "app/core_logic/responsable.hpp"
#include "outils.hpp"
#include "tables_de_test.hpp"

namespace {

const std::string ERREUR_INT =
    "\033[31mERREUR : Veuillez entrer une valeur valide (entier positif) :\033[0m ";
const std::string ERREUR_FLOAT =
    "\033[31mERREUR : Veuillez entrer une valeur valide (valeur positive) :\033[0m ";

// Articles 1, 2 and 3, each with its reference for weight, volume and price.
TableArticles troisArticles() {
    return catalogue({{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}});
}

TableArticles catalogueDe(int32_t n) {
    TableArticles table{};
    for (int32_t i = 0; i < n; ++i) {
        const auto ligne = static_cast<std::size_t>(i);
        table.ref[ligne] = i;
        table.poids[ligne] = table.volume[ligne] = table.prix[ligne] = 1;
    }
    table.nb = n;
    return table;
}

TableReductions reductionsDe(std::initializer_list<std::pair<int32_t, int32_t>> lignes) {
    TableReductions table{};
    for (const auto& [ref, pourcentage] : lignes) {
        const auto i = static_cast<std::size_t>(table.nb++);
        table.ref[i] = ref;
        table.pourcentage[i] = pourcentage;
    }
    return table;
}

// ---- articles ----

TEST(SuppressionArticle, DecaleLesLignesSuivantesOuNeChangeRien) {
    struct Cas {
        TableArticles avant;
        const char* saisie;
        const char* apres;
        const char* erreurs;
    };
    const Cas cas[] = {
        {troisArticles(), "1\n", "\t 2\t  2.00\t 2.00\t 2.00\n\t 3\t  3.00\t 3.00\t 3.00\n", ""},
        {troisArticles(), "3\n", "\t 1\t  1.00\t 1.00\t 1.00\n\t 2\t  2.00\t 2.00\t 2.00\n", ""},
        {troisArticles(), "-1\n9\n",
         "\t 1\t  1.00\t 1.00\t 1.00\n\t 2\t  2.00\t 2.00\t 2.00\n\t 3\t  3.00\t 3.00\t 3.00\n",
         "\033[31mERREUR : Veuillez entrer une valeur valide (entier positif) :\033[0m "
         "\t Article non trouvé.\n"},
        {catalogue({{4, 1, 1, 1}}), "4\n", "", ""},
        {catalogue({{4, 1, 1, 1}, {4, 2, 2, 2}}), "4\n", "\t 4\t  2.00\t 2.00\t 2.00\n", ""},
    };
    for (const Cas& c : cas) {
        Console console(c.saisie);
        TableArticles table = c.avant;
        supprimerArticle(console.t, table);
        EXPECT_EQ(texteArticles(table), c.apres) << c.saisie;
        EXPECT_EQ(console.err(), c.erreurs) << c.saisie;
        EXPECT_EQ(console.out(), "Entrez la référence de l'article que vous voulez supprimer : ");
    }
}

TEST(ModificationArticle, ToutEstDemandeAvantLaRecherche) {
    const std::string questions =
        "\t Quelle est la référence de l'article que vous voulez modifier ?\n"
        "\t Quel est le nouveau poids à entrer ?\n"
        "\t Quel est le nouveau volume à entrer ?\n"
        "\t Quel est le nouveau prix à entrer ?\n";
    struct Cas {
        TableArticles avant;
        const char* saisie;
        const char* apres;
        std::string erreurs;
    };
    const Cas cas[] = {
        {troisArticles(), "2\n0 0\n0\n",
         "\t 1\t  1.00\t 1.00\t 1.00\n\t 2\t  0.00\t 0.00\t 0.00\n\t 3\t  3.00\t 3.00\t 3.00\n",
         ""},
        {troisArticles(), "9\n-4\n5.5\n6 7.25\n",
         "\t 1\t  1.00\t 1.00\t 1.00\n\t 2\t  2.00\t 2.00\t 2.00\n\t 3\t  3.00\t 3.00\t 3.00\n",
         ERREUR_FLOAT + "\t Article non trouvé.\n"},
        {catalogue({{4, 1, 1, 1}, {4, 2, 2, 2}}), "4 5 6 7\n8 9 10\n",
         "\t 4\t  8.00\t 9.00\t 10.00\n\t 4\t  2.00\t 2.00\t 2.00\n", ""},
    };
    for (const Cas& c : cas) {
        Console console(c.saisie);
        TableArticles table = c.avant;
        modifierArticle(console.t, table);
        EXPECT_EQ(texteArticles(table), c.apres) << c.saisie;
        EXPECT_EQ(console.err(), c.erreurs) << c.saisie;
        EXPECT_EQ(console.out(), questions) << c.saisie;
    }
}

TEST(AjoutArticle, UneReferencePresenteEstRedemandee) {
    Console c("2\n3\nx\n7\n0.5 1.5\n-2\n4.99\n");
    TableArticles table = troisArticles();
    EXPECT_EQ(ajouterArticle(c.t, table, CAPACITE_TABLE), 0);
    EXPECT_EQ(texteArticles(table),
              "\t 1\t  1.00\t 1.00\t 1.00\n\t 2\t  2.00\t 2.00\t 2.00\n\t 3\t  3.00\t 3.00\t 3.00\n"
              "\t 7\t  0.50\t 1.50\t 4.99\n");
    const std::string deja =
        "\033[31mERREUR : Article déjà présent. Veuillez entrer une référence valide :\033[0m ";
    EXPECT_EQ(c.err(), deja + deja + ERREUR_INT + ERREUR_FLOAT);
    EXPECT_EQ(c.out(),
              "Entrez la ref du nouveau produit : Entrez le poids du nouveau produit : "
              "Entrez le volume du nouveau produit : Entrez le prix du nouveau produit : ");
}

TEST(AjoutArticle, CatalogueCompletApresLesQuatreQuestions) {
    Console c("100\n1\n1\n1\n");
    TableArticles table = catalogueDe(CAPACITE_TABLE);
    const std::string avant = texteArticles(table);
    EXPECT_EQ(ajouterArticle(c.t, table, CAPACITE_TABLE), -2);
    EXPECT_EQ(table.nb, CAPACITE_TABLE);
    EXPECT_EQ(texteArticles(table), avant);
    EXPECT_EQ(c.err(), "Tableau plein !");
    EXPECT_EQ(c.out(),
              "Entrez la ref du nouveau produit : Entrez le poids du nouveau produit : "
              "Entrez le volume du nouveau produit : Entrez le prix du nouveau produit : ");
}

TEST(AjoutArticle, RangerGardeLesReferencesUniques) {
    Console c("");
    TableArticles table = troisArticles();
    EXPECT_EQ(rangerArticle(c.t, table, CAPACITE_TABLE, {3, 9, 9, 9}), -1);
    EXPECT_EQ(c.err(), "\t /!/ Article déjà existant. /!/ \n");
    EXPECT_EQ(rangerArticle(c.t, table, 3, {4, 9, 9, 9}), -2);
    EXPECT_EQ(table.nb, 3);
    EXPECT_EQ(rangerArticle(c.t, table, CAPACITE_TABLE, {0, 9, 9, 9}), 0);
    EXPECT_EQ(table.nb, 4);
    EXPECT_EQ(table.ref[3], 0);
}

// ---- clients ----

TEST(AjoutClient, UnNumeroPresentEstRedemandePuisLeClientCommenceAZero) {
    Console c("4\nabc\n0\n");
    TableClients clients{};
    clients.numClient[0] = 4;
    clients.cagnotte[0] = 3.5f;
    clients.etat[0] = 1;
    clients.nb = 1;
    ajouterClient(c.t, clients);
    EXPECT_EQ(texteClients(clients), "4 3.50 1\n0 0.00 0\n");
    EXPECT_EQ(c.out(), "Veuillez entrer le numéro du nouveau client : ");
    EXPECT_EQ(c.err(),
              "\033[31mERREUR : Client déjà existant. Veuillez entrer un numéro valide :\033[0m " +
                  ERREUR_INT);
}

TEST(AjoutClient, TablePleineRefuseeSansQuestion) {
    Console c("");  // any question would meet the end of input
    TableClients clients{};
    clients.nb = CAPACITE_TABLE;
    ajouterClient(c.t, clients);
    EXPECT_EQ(clients.nb, CAPACITE_TABLE);
    EXPECT_EQ(c.err(), "\033[31mERREUR : Tableau plein !\033[0m\n");
    EXPECT_EQ(c.out(), "");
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
    EXPECT_EQ(texteReductions(reductions), "5\t10\n5\t10\n");

    Console c("5\n5\n");
    suppressionReduc(c.t, reductions, articles);
    EXPECT_EQ(articles.prix[0], 90.0f);
    suppressionReduc(c.t, reductions, articles);
    EXPECT_EQ(articles.prix[0], 100.0f);
    EXPECT_EQ(reductions.nb, 0);
}

TEST(Reductions, RetraitDeLaPremiereLigneDeLaReference) {
    // 10 % on A (now 9.00) then 50 % on B (now 5.00); then 10 % again on A.
    const TableArticles depart = catalogue({{1, 1, 1, 9.0f}, {2, 1, 1, 5.0f}});
    struct Cas {
        const char* saisie;
        const char* reductionsApres;
        const char* articlesApres;
    };
    for (const Cas& cas : {
             Cas{"1\n", "2\t50\n1\t20\n",
                 "\t 1\t  1.00\t 1.00\t 10.00\n\t 2\t  1.00\t 1.00\t 5.00\n"},
             Cas{"2\n", "1\t10\n1\t20\n",
                 "\t 1\t  1.00\t 1.00\t 9.00\n\t 2\t  1.00\t 1.00\t 10.00\n"},
         }) {
        TableArticles articles = depart;
        TableReductions reductions = reductionsDe({{1, 10}, {2, 50}, {1, 20}});
        Console c(cas.saisie);
        suppressionReduc(c.t, reductions, articles);
        EXPECT_EQ(texteReductions(reductions), cas.reductionsApres) << cas.saisie;
        EXPECT_EQ(texteArticles(articles), cas.articlesApres) << cas.saisie;
        EXPECT_EQ(c.out(),
                  "Entrez la référence de l'article auquel il faut supprimer la réduction : "
                  "\n\t\033[32mSuppression réussi !\033[0m\n");
    }
}

TEST(Reductions, DerniereLigneEtReferenceSansReduction) {
    TableArticles articles = catalogue({{1, 1, 1, 8.0f}, {2, 1, 1, 5.0f}});
    TableReductions reductions = reductionsDe({{2, 50}, {1, 20}});
    Console c("3\nx\n1\n");
    suppressionReduc(c.t, reductions, articles);
    EXPECT_EQ(texteReductions(reductions), "2\t50\n");
    EXPECT_EQ(articles.prix[0], 10.0f);
    EXPECT_EQ(articles.prix[1], 5.0f);
    EXPECT_EQ(c.out(),
              "Entrez la référence de l'article auquel il faut supprimer la réduction : "
              "\033[31mERREUR : Entrez une référence qui a une réduction ! : \033[0m"
              "\n\t\033[32mSuppression réussi !\033[0m\n");
    EXPECT_EQ(c.err(), ERREUR_INT);
}

TEST(Reductions, TableVideRefuseeSansQuestion) {
    Console c("");
    TableArticles articles = troisArticles();
    TableReductions reductions;
    suppressionReduc(c.t, reductions, articles);
    EXPECT_EQ(c.err(), "\033[31mERREUR : Aucune réduction enregistrée.\033[0m\n");
    EXPECT_EQ(c.out(), "");
}

TEST(Reductions, PrixQuiNePeutEtreRetrouve) {
    const std::string demande =
        "Entrez la référence de l'article auquel il faut supprimer la réduction : "
        "\n\t\033[32mSuppression réussi !\033[0m\n";
    const std::string perdu =
        "\tLe prix d'origine ne peut pas être retrouvé : modifiez le prix de l'article.\n";
    struct Cas {
        int32_t pourcentage;
        float prix;
        std::string sortie;
    };
    for (const Cas& cas : {Cas{100, 0.0f, demande + perdu}, Cas{150, 2.0f, demande + perdu},
                           Cas{50, 3e38f, demande + perdu}, Cas{50, 1e38f, demande}}) {
        TableArticles articles = catalogue({{1, 1, 1, cas.prix}});
        TableReductions reductions = reductionsDe({{1, cas.pourcentage}, {3, 5}});
        Console c("1\n");
        suppressionReduc(c.t, reductions, articles);
        EXPECT_EQ(texteReductions(reductions), "3\t5\n") << cas.pourcentage;
        EXPECT_EQ(c.out(), cas.sortie) << cas.pourcentage << " " << cas.prix;
        EXPECT_TRUE(std::isfinite(articles.prix[0]));
        EXPECT_EQ(articles.prix[0], cas.sortie == demande ? 2e38f : cas.prix);
    }
}

TEST(Reductions, ArticleSupprimeEntreTemps) {
    TableArticles articles = catalogue({{2, 1, 1, 5.0f}});
    TableReductions reductions = reductionsDe({{1, 100}});
    Console c("1\n");
    suppressionReduc(c.t, reductions, articles);
    EXPECT_EQ(reductions.nb, 0);
    EXPECT_EQ(articles.prix[0], 5.0f);
    EXPECT_EQ(c.out(),
              "Entrez la référence de l'article auquel il faut supprimer la réduction : "
              "\n\t\033[32mSuppression réussi !\033[0m\n");
}

}  // namespace
