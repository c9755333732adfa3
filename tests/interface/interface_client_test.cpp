/*
 * Checks the client's side of the shop, from the login to the checkout, first dialogue by
 * dialogue, then as whole sessions on real files, and last on random carts. A test types its input
 * into a Console, runs a dialogue on its terminal and compares everything written to out() and
 * err(), byte for byte, along with the tables or files left behind. The cart earns a tenth of its
 * price: displays add that share to the client's balance, but the balance itself only changes when
 * a checkout is paid. Input is consumed in order, so an expected prompt, an answer and the
 * question after it must stay in step.
 */
#include "app/interface/interface_client.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "app/plateforme/format.hpp"
#include "outils.hpp"
#include "tables_de_test.hpp"

namespace {

// For errors that end their line. The constants below that finish with a space instead are
// answered on the same line, since they take the place of the prompt when a value is asked again.
std::string erreur(const std::string& texte) {
    return "\033[31mERREUR : " + texte + "\033[0m\n";
}
const std::string ERREUR_INT =
    "\033[31mERREUR : Veuillez entrer une valeur valide (entier positif) :\033[0m ";
const std::string ERREUR_FLOAT =
    "\033[31mERREUR : Veuillez entrer une valeur valide (valeur positive) :\033[0m ";
const std::string ERREUR_OUI_NON =
    "\033[31mERREUR : Veuillez entrer 1 pour Oui ou 0 pour Non :\033[0m ";
const std::string ERREUR_CLIENT =
    "\033[31mERREUR : Veuillez entrer un numéro de client valide :\033[0m ";
const std::string ERREUR_BUDGET =
    "\033[31mERREUR : Veuillez entrer un budget valide (nombre positif) :\033[0m ";
const std::string ERREUR_CHOIX = "\033[31mERREUR : Veuillez entrer un choix valide :\033[0m ";
const std::string ERREUR_ARTICLE =
    "\033[31mERREUR : Article non trouvé. Veuillez entrer une référence valide :\033[0m ";
const std::string ERREUR_HORS_PANIER =
    "\033[31mERREUR : Article non trouvé dans le panier. Veuillez entrer une référence valide "
    ":\033[0m ";
const std::string ERREUR_MINIMUM =
    "\033[31mERREUR : Vous devez déduire suffisamment pour payer l'intégralité du montant "
    "dû.\033[0m\n";
// The space after the line break is part of what is expected: it opens the next line of the error
// stream.
const std::string ERREUR_INSUFFISANTE =
    "\033[31mERREUR : Cagnotte insuffisante. Impossible de déduire la cagnotte.\033[0m\n ";

const std::string INVITE_CLIENT = "Veuillez saisir votre numéro de client : ";
const std::string INVITE_BUDGET_OUI_NON =
    "Voulez-vous définir un budget à ne pas dépasser ? (1 pour Oui, 0 pour Non) : ";
const std::string INVITE_BUDGET = "Entrez le budget à ne pas dépasser : ";
const std::string INVITES_VEHICULE =
    "Veuillez saisir la taille disponible du véhicule (en litres) : "
    "Veuillez saisir la charge maximale autorisée (en kg) : ";

// Shown before each choice of a session. Tabs and the spaces before them count, as the whole text
// is compared.
const std::string MENU =
    "\n"
    "+-------------+\n"
    "|| Bonjour ! ||\n"
    "+-------------+\n"
    "\n"
    "+----------------------------------------------------------------+\n"
    "|| Que voulez-vous faire ?\t\t\t\t\t||\n"
    "||\t1 : Afficher le récapitulatif du panier.\t \t||\n"
    "||\t2 : Afficher les articles disponibles.\t\t\t||\n"
    "||\t3 : Ajouter un article au panier.   \t\t\t||\n"
    "||\t4 : Supprimer un article du panier. \t\t\t||\n"
    "||\t5 : Modifier la quantité d'un article du panier. \t||\n"
    "||\t6 : Réinitialiser le panier.\t\t\t\t||\n"
    "||\t9 : Quitter.\t\t\t\t\t\t||\n"
    "+----------------------------------------------------------------+\n"
    "Vous choisissez: ";

const std::string ENTETE_RECAP =
    "Récap :\nRéf   Qté   Poids   Vol     PrixU   PoidsTot   VolTot   PrixTot\n";
const std::string INVITE_REF = "Entrez la référence de l'article : ";
const std::string INVITE_QUANTITE = "Entrez la quantité : ";
const std::string QUESTION_DEDUCTION =
    "Voulez-vous déduire de votre cagnotte avant de quitter ? (1 pour Oui, 0 pour Non) : ";
const std::string INVITE_MONTANT = "Entrez le montant à déduire de votre cagnotte : ";
const std::string DEDUIT = "\033[32mMontant déduit de la cagnotte avec succès.\033[0m\n";
const std::string MODIFIEE = "\033[32mQuantité modifiée avec succès.\033[0m\n";

// The recap's four total lines.
std::string totaux(const std::string& prix, const std::string& cagnotte, const std::string& volume,
                   const std::string& charge) {
    // Takes the amounts as text, so that a test states the rounding it expects instead of
    // repeating the computation. The checkout prints its totals in another order, with the kitty
    // last, and therefore does not use this.
    return "Prix total à payer: " + prix + " euros\nCagnotte totale : " + cagnotte +
           " euros\nVolume utilise : " + volume + " litres\nCharge Actuelle: " + charge + " kg\n";
}

// ---- identification and settings ----

TEST(ConfigurerSession, RefusPuisReglages) {
    const TableClients clients = fichier_clients({{5, 0, 0}, {7, 1, 1}});
    struct Cas {
        const char* saisie;
        ParametresSession attendu;
        std::string sortie;
        std::string erreurs;
    };
    // The questions appear once each, however many answers are refused: the repeats go to the
    // error stream.
    const std::string avecBudget =
        INVITE_CLIENT + INVITE_BUDGET_OUI_NON + INVITE_BUDGET + INVITES_VEHICULE;
    // The first case goes through the refusals in order. abc and -1 are not positive integers and
    // 3 is no client; the 8 behind 7 is dropped with its line, as only 2 and x draw the yes-or-no
    // error. For the budget, 0, -5 and abc are refused, then 1e39, above the largest float, and
    // 1e-50, below the smallest. In the other cases a declined budget is kept as -1, two numbers
    // on one line answer two questions, and a decimal comma is read like a point.
    for (const Cas& cas : {
             Cas{"abc\n-1\n3\n7 8\n2\nx\n1\n0\n-5\nabc\n1e39\n1e-50\n0.01\n0\n0\n",
                 {7, 0.01, 0, 0},
                 avecBudget,
                 ERREUR_INT + ERREUR_INT + ERREUR_CLIENT + ERREUR_OUI_NON + ERREUR_OUI_NON +
                     ERREUR_BUDGET + ERREUR_BUDGET + ERREUR_BUDGET + ERREUR_BUDGET + ERREUR_BUDGET},
             Cas{"5\n0\n12.5 3\n",
                 {5, -1, 12.5f, 3},
                 INVITE_CLIENT + INVITE_BUDGET_OUI_NON + INVITES_VEHICULE,
                 ""},
             Cas{"5\n1\n3.4e38\n-2\n1\n2\n", {5, 3.4e38, 1, 2}, avecBudget, ERREUR_FLOAT},
             Cas{"5\n1\n12,50\n2,5 3\n", {5, 12.5, 2.5f, 3}, avecBudget, ""},
         }) {
        Console c(cas.saisie);
        ParametresSession session;
        configurer_session_client(c.t, clients, session);
        EXPECT_EQ(session.numClient, cas.attendu.numClient) << cas.saisie;
        EXPECT_EQ(session.budget, cas.attendu.budget) << cas.saisie;
        EXPECT_EQ(session.tailleVehicule, cas.attendu.tailleVehicule) << cas.saisie;
        EXPECT_EQ(session.chargeMax, cas.attendu.chargeMax) << cas.saisie;
        EXPECT_EQ(c.out(), cas.sortie) << cas.saisie;
        EXPECT_EQ(c.err(), cas.erreurs) << cas.saisie;
    }
}

TEST(ConfigurerSession, SansClientLeNumeroEstRedemandeJusquALaFinDeSaisie) {
    Console c("1\n2\n");
    ParametresSession session;
    // With no client at all, no number can be right. The dialogue must end by an exception when
    // the input runs out, or it would ask for ever.
    EXPECT_THROW(configurer_session_client(c.t, TableClients{}, session), FinDeSaisie);
    EXPECT_EQ(c.out(), INVITE_CLIENT);
    EXPECT_EQ(c.err(), ERREUR_CLIENT + ERREUR_CLIENT);
}

// ---- the menu ----

TEST(MenuClient, ChoixAcceptesEtRefuses) {
    struct Cas {
        const char* saisie;
        int32_t choix;
        int refus;
    };
    // 0 is accepted although the menu does not list it, and "6" counts even without a line end.
    // The last case is refused six times: 7 and 8 lie between valid choices, and 2147483648 is one
    // more than an int32_t holds.
    for (const Cas& cas : {Cas{"0\n", 0, 0}, Cas{"9\n", 9, 0}, Cas{"6", 6, 0},
                           Cas{"7\n8\nabc\n-1\n10\n2147483648\n1\n", 1, 6}}) {
        Console c(cas.saisie);
        EXPECT_EQ(menu_client(c.t), cas.choix) << cas.saisie;
        EXPECT_EQ(c.out(), MENU) << cas.saisie;  // shown once, whatever was refused
        std::string erreurs;
        for (int i = 0; i < cas.refus; ++i)
            erreurs += ERREUR_CHOIX;
        EXPECT_EQ(c.err(), erreurs) << cas.saisie;
    }
    Console c("3 4\n");
    EXPECT_EQ(menu_client(c.t), 3);
    EXPECT_EQ(c.t.lireEntier(), 4);  // the rest of the line stays
}

// ---- the cart dialogues ----

// The kitty the recap and the checkout show for the session client.
float cagnotte_montree(const Panier& panier, const TableClients& clients, int32_t numClient) {
    // bilan_panier() works the balance out from the row and the cart without writing to either.
    // Only the account is read from its result, so the limits can be left empty.
    return bilan_panier(panier, clients, numClient, {}).compte.solde;
}

TEST(AjouterAuPanier, ReferenceRefuseePuisLigneCrediteeEtRecap) {
    const TableArticles articles = catalogue({{1, 2.5f, 3, 12.5f}, {2, 1, 1, 4}});
    TableClients clients = fichier_clients({{3, 9, 0}, {4, 0, 1}});
    Panier panier{};
    TextesPanier textes;
    // 9 is not in the catalogue and is asked again; the 7 behind the accepted 1 is dropped with
    // its line, so the quantity is 3. Three units at 12.50 make 37.50 and earn 3.75.
    Console c("9\n1 7\n3\n");
    ajouter_article_au_panier(c.t, 4, articles, clients, {100, 100, -1}, panier, textes);
    EXPECT_EQ(c.out(), INVITE_REF + INVITE_QUANTITE + "Contenu du panier : 1 \n" + ENTETE_RECAP +
                           "1\t 3\t 2.50\t 3.00\t 12.50\t 7.50\t 9.00\t 37.50\n"
                           "Prix total à payer: 37.50 euros\n"
                           "Cagnotte totale : 3.75 euros\n"
                           "Volume utilise : 9.00 litres\n"
                           "Charge Actuelle: 7.50 kg\n");
    EXPECT_EQ(c.err(), ERREUR_ARTICLE);
    // Suspended, credited all the same; the rows keep their balances until a paid checkout.
    EXPECT_EQ(cagnotte_montree(panier, clients, 4), 3.75f);
    EXPECT_EQ(clients.cagnotte[1], 0.0f);
    EXPECT_EQ(clients.cagnotte[0], 9.0f);

    // Adding a reference already in the cart makes a second line instead of raising the first, and
    // a quantity of 0 is a valid line that earns nothing.
    Console deux("1\n0\n");
    ajouter_article_au_panier(deux.t, 4, articles, clients, {100, 100, -1}, panier, textes);
    EXPECT_TRUE(
        deux.out().starts_with(INVITE_REF + INVITE_QUANTITE + "Contenu du panier : 1 1 \n"));
    EXPECT_EQ(cagnotte_montree(panier, clients, 4), 3.75f);

    // Changing a quantity acts on the first line of the reference: 5 units at 12.50 make 62.50, so
    // the kitty shows 6.25, while the client's row still holds 0.
    Console modif("1\n5\n");
    modifier_quantite_article_panier(modif.t, panier, clients, 4, articles);
    EXPECT_EQ(modif.out(),
              INVITE_REF + INVITE_QUANTITE + "\033[32mQuantité modifiée avec succès.\033[0m\n");
    EXPECT_EQ(cagnotte_montree(panier, clients, 4), 6.25f);
    EXPECT_EQ(clients.cagnotte[1], 0.0f);
    EXPECT_EQ(panier.quantite[0], 5);  // the first line of the reference
    EXPECT_EQ(panier.quantite[1], 0);
}

TEST(AjouterAuPanier, UneQuantiteQuiRendraitUneValeurInfinieEstRedemandee) {
    // One unit weighs 3e38, which a float holds, but two would weigh 6e38, beyond the largest
    // float of about 3.4e38. The quantity is therefore limited by the line's weight here, not by
    // the vehicle.
    const TableArticles articles = catalogue({{1, 3e38f, 1, 1}});
    TableClients clients = fichier_clients({{1, 0, 0}});
    Panier panier{};
    TextesPanier textes;
    // The refusal discards nothing more: "1" on the next line answers.
    Console c("1\n2 5\n1\n");
    ajouter_article_au_panier(c.t, 1, articles, clients, {100, 100, -1}, panier, textes);
    EXPECT_TRUE(c.out().starts_with(INVITE_REF + INVITE_QUANTITE + "Contenu du panier : 1 \n"));
    EXPECT_EQ(c.err(), ERREUR_INT);
    EXPECT_EQ(panier.quantite[0], 1);

    // The change of quantity applies the same limit as the addition: 3 is asked again and 0 is
    // taken.
    Console modif("1\n3\n0\n");
    modifier_quantite_article_panier(modif.t, panier, clients, 1, articles);
    EXPECT_EQ(modif.out(),
              INVITE_REF + INVITE_QUANTITE + "\033[32mQuantité modifiée avec succès.\033[0m\n");
    EXPECT_EQ(modif.err(), ERREUR_INT);
    EXPECT_EQ(panier.quantite[0], 0);
}

TEST(AjouterAuPanier, UneLigneQuiRendraitLeTotalInfiniEstRedemandee) {
    // Each line is finite, but two of them make a price total that is not.
    const TableArticles articles = catalogue({{1, 0, 0, 3.4e38f}, {2, 0, 0, 3.4e38f}});
    const TableClients clients = fichier_clients({{1, 12.5f, 0}});
    const LimitesPanier limites{100, 100, -1};
    // The exact decimal value of the float nearest to 3.4e38. Its tenth is the kitty in the recap,
    // beside which the client's own 12.50 is too small to show.
    const std::string prix = "339999995214436424907732413799364296704.00";
    Panier panier{};
    TextesPanier textes;
    Console premiere("1\n1\n");
    ajouter_article_au_panier(premiere.t, 1, articles, clients, limites, panier, textes);
    EXPECT_EQ(premiere.err(), "");

    // One unit of article 2 is a finite line but would bring the total to 6.8e38, and two units
    // are too much even alone, hence two refusals before 0.
    Console seconde("2\n1\n2\n0\n");
    ajouter_article_au_panier(seconde.t, 1, articles, clients, limites, panier, textes);
    EXPECT_EQ(seconde.out(),
              INVITE_REF + INVITE_QUANTITE + "Contenu du panier : 1 2 \n" + ENTETE_RECAP +
                  "1\t 1\t 0.00\t 0.00\t " + prix + "\t 0.00\t 0.00\t " + prix + "\n" +
                  "2\t 0\t 0.00\t 0.00\t " + prix + "\t 0.00\t 0.00\t 0.00\n" +
                  totaux(prix, "33999999014383402399481480781255147520.00", "0.00", "0.00"));
    EXPECT_EQ(seconde.err(), ERREUR_INT + ERREUR_INT);

    // The line being changed is at 0, so it is the other line that leaves no room for one more
    // unit.
    Console modif("2\n1\n0\n");
    modifier_quantite_article_panier(modif.t, panier, clients, 1, articles);
    EXPECT_EQ(modif.out(), INVITE_REF + INVITE_QUANTITE + MODIFIEE);
    EXPECT_EQ(modif.err(), ERREUR_INT);
    EXPECT_EQ(panier.quantite[1], 0);
}

// Each dialogue has a condition to meet before its first question: a catalogue with articles, a
// cart with room, or a cart with lines. When it fails, one error is written and the input must be
// left for whoever reads next.
TEST(DialoguesDuPanier, RienNEstDemandeQuandIlsNePeuventAboutir) {
    const TableArticles articles = catalogue({{1, 1, 1, 1}});
    TableClients clients = fichier_clients({{1, 2, 0}});
    Panier plein{};
    for (int i = 0; i < CAPACITE_TABLE; ++i)
        ajouter_ligne(plein, articles, 1, 1);
    Panier vide{};
    TextesPanier textes;
    struct Cas {
        const char* nom;
        std::function<void(Terminal&)> dialogue;
        std::string erreur;
    };
    for (const Cas& cas : {
             Cas{"catalogue vide",
                 [&](Terminal& t) {
                     ajouter_article_au_panier(t, 1, TableArticles{}, clients, {}, vide, textes);
                 },
                 erreur("Aucun article dans le catalogue.")},
             Cas{"panier plein",
                 [&](Terminal& t) {
                     ajouter_article_au_panier(t, 1, articles, clients, {}, plein, textes);
                 },
                 erreur("Le panier est plein.")},
             Cas{"suppression, panier vide",
                 [&](Terminal& t) { supprimer_article_du_panier(t, vide); },
                 erreur("Le panier est vide.")},
             Cas{"quantité, panier vide",
                 [&](Terminal& t) {
                     modifier_quantite_article_panier(t, vide, clients, 1, articles);
                 },
                 erreur("Le panier est vide.")},
         }) {
        Console c("1\n");
        cas.dialogue(c.t);
        EXPECT_EQ(c.out(), "") << cas.nom;
        EXPECT_EQ(c.err(), cas.erreur) << cas.nom;
        EXPECT_EQ(c.t.lireEntier(), 1) << cas.nom;  // nothing was read
    }
    // The carts and the client are shared by the four cases, so these last checks catch a change
    // made by any of them.
    EXPECT_EQ(plein.nb, CAPACITE_TABLE);
    EXPECT_EQ(vide.nb, 0);
    EXPECT_EQ(clients.cagnotte[0], 2.0f);
}

TEST(SupprimerDuPanier, LaLigneDuMilieuPartLesAutresGardentLeurOrdre) {
    const TableArticles articles = catalogue({{1, 1, 1, 10}, {2, 1, 1, 20}, {3, 1, 1, 30}});
    TableClients clients = fichier_clients({{1, 50, 0}});
    // Each quantity equals its reference, so a removal that moved one column of the cart without
    // the other would show up as an unequal pair.
    Panier panier = panier_de(articles, {{1, 1}, {2, 2}, {3, 3}});
    // Article 9 is refused because the cart has no line of it; this dialogue is not given the
    // catalogue, and its error names the cart.
    Console c("9\n2\n");
    supprimer_article_du_panier(c.t, panier);
    EXPECT_EQ(c.out(),
              "Entrez la référence de l'article à supprimer : "
              "\033[32mArticle supprimé du panier avec succès.\033[0m\n");
    EXPECT_EQ(c.err(), ERREUR_HORS_PANIER);
    EXPECT_EQ(panier.nb, 2);
    EXPECT_EQ(panier.ref[0], 1);
    EXPECT_EQ(panier.quantite[0], 1);
    EXPECT_EQ(panier.ref[1], 3);
    EXPECT_EQ(panier.quantite[1], 3);
    EXPECT_EQ(cagnotte_montree(panier, clients, 1), 60.0f);  // 50, 1.00 and 9.00
}

TEST(ReinitialiserPanier, ToutesLesLignesEtLeursCreditsPartent) {
    const TableArticles articles = catalogue({{1, 1, 1, 10}, {2, 1, 1, 20}, {3, 1, 1, 2.5f}});
    const TableClients clients = fichier_clients({{1, 0.1f, 0}});
    Panier panier{};
    for (const int32_t ref : {1, 2, 3})
        ajouter_ligne(panier, articles, ref, 1);
    // 10, 20 and 2.50 make 32.50, a share of 3.25 on top of the 0.10 in the row. Once the cart is
    // empty the balance must be 0.1f again exactly, without a rounding left over from the shares.
    EXPECT_EQ(cagnotte_montree(panier, clients, 1), 3.35f);
    for (int fois = 0; fois < 2; ++fois) {  // an empty cart gets the same message
        Console c("");
        reinitialiser_panier(c.t, panier);
        EXPECT_EQ(c.out(), "\033[32mLe panier a été réinitialisé avec succès.\033[0m\n");
        EXPECT_EQ(panier.nb, 0);
        EXPECT_EQ(cagnotte_montree(panier, clients, 1), 0.1f);
    }
}

// ---- the recap ----

TEST(Recap, LignesTotauxEtAvertissements) {
    const TableArticles articles =
        catalogue({{1, 12, 0.5f, 3}, {2, 1, 0.5f, 1.5f}, {3, 1, 0.25f, 0.99f}});
    // Client 1 starts from 3.55; the cart adds 0.65 to it.
    const TableClients clients = fichier_clients({{8, 1, 0}, {1, 3.55f, 0}});
    TextesPanier textes;
    Console c("");
    // The load is added up line by line and compared with the limit of 10 kg after each one: 12,
    // 13 and 15 kg give excesses of 2, 3 and 5, so three warnings. The volume, 1.5 litres out of
    // 100, gives none, and a budget of -1 means that there is none to exceed.
    affiche_recap_panier(c.t, panier_de(articles, {{1, 1}, {2, 1}, {3, 2}}), clients, {100, 10, -1},
                         1, textes);
    EXPECT_EQ(c.out(), ENTETE_RECAP +
                           "1\t 1\t 12.00\t 0.50\t 3.00\t 12.00\t 0.50\t 3.00\n"
                           "2\t 1\t 1.00\t 0.50\t 1.50\t 1.00\t 0.50\t 1.50\n"
                           "3\t 2\t 1.00\t 0.25\t 0.99\t 2.00\t 0.50\t 1.98\n"
                           "Prix total à payer: 6.48 euros\n"
                           "Cagnotte totale : 4.20 euros\n"
                           "Volume utilise : 1.50 litres\n"
                           "Charge Actuelle: 15.00 kg\n"
                           "Attention : \n"
                           "Dépassement de la charge autorisée de 2.00 kg.\n"
                           "Dépassement de la charge autorisée de 3.00 kg.\n"
                           "Dépassement de la charge autorisée de 5.00 kg.\n");

    Console vide("");
    // Limits of 0 are not exceeded by an empty cart, as a total equal to its limit is accepted.
    affiche_recap_panier(vide.t, Panier{}, clients, {0, 0, 1}, 8, textes);
    EXPECT_EQ(vide.out(), ENTETE_RECAP +
                              "Prix total à payer: 0.00 euros\n"
                              "Cagnotte totale : 1.00 euros\n"
                              "Volume utilise : 0.00 litres\n"
                              "Charge Actuelle: 0.00 kg\n");
    EXPECT_EQ(c.err() + vide.err(), "");
}

// ---- the checkout ----

struct CasCaisse {
    const char* nom;
    // Volume, then load, then budget, where -1 stands for no budget.
    LimitesPanier limites;
    float solde;  // the kitty at the checkout: the client's row and the cart's 3.00
    // With 0 the kitty is shown and can be used, with 1 it can be neither. With 2 its total is not
    // shown, yet deductions go on as with 0.
    int32_t etat;
    const char* saisie;
    std::string sortie;  // after the price total
    std::string erreurs;
    bool paye;
    // After a payment, `solde` less what was deducted; otherwise the client's row as it was, which
    // is `solde` without the 3.00 the cart would have earned.
    float soldeFinal;
};

TEST(Caisse, LesSixCas) {
    // Three units at 10: a price total of 30, 3 litres and 3 kg.
    const TableArticles articles = catalogue({{1, 1, 1, 10}});
    const Panier panier = panier_de(articles, {{1, 3}});
    const std::string sans = "Volume utilise : 3.00 litres\nCharge Actuelle: 3.00 kg\n";
    const std::string b20 = "Budget : 20.00 euros\n" + sans;
    // A budget of 30 for a total of 30 is not exceeded, so this goes with case 6, where a
    // deduction is free. There an amount above the price is asked again, but one above the balance
    // ends the question: after 40 and 20 with 15 in the kitty, the checkout pays without any
    // deduction.
    const std::string b30 = "Budget : 30.00 euros\n" + sans;
    // 30 to pay with a budget of 20: the 10 in excess is also the least that a deduction must
    // cover.
    const std::string budget = "Dépassement du budget autorisé de 10.00 euros.\n";
    const std::string pasPaye = "Payement non effectué.\n";
    const std::string paye = "Payement effectué.\n";
    // Opens case 5, where the deduction is required to pay. The minimum is checked first, then the
    // price, then the balance: with 15 in the kitty, 8 is under 10, 31 is over 30 although it is
    // also over 15, and 16 is over 15 only. Each refusal asks again and drops nothing of the line,
    // so the 12 that follows is taken and leaves 3.
    const std::string suffisant =
        "Vous ne pourrez pas payer, mais vous avez suffisamment dans votre cagnotte pour "
        "déduire le prix.\n" +
        QUESTION_DEDUCTION;
    const std::string solde15 =
        b20 + "Cagnotte totale : 15.00 euros\nAttention : " + budget + suffisant;
    // The number that opens a name is the branch of the checkout: 1 for a vehicle limit exceeded,
    // 2 for a budget exceeded with a suspended card, 3 for a suspended card alone, 4 for a budget
    // exceeded by more than the kitty holds, 5 when the kitty can cover the excess, 6 when nothing
    // stands in the way. Branches 1, 2 and 4 do not pay, 3 and 6 do, and 5 depends on the answer.
    for (const CasCaisse& cas : {
             // The vehicle comes before everything else: this card is suspended too, but only the
             // full boot is given as the reason. In the next case the volume equals its limit of 3
             // and draws no warning, while the load and the budget each get theirs.
             CasCaisse{"1, volume",
                       {2, 100, -1},
                       100,
                       1,
                       "",
                       sans +
                           "Attention : Dépassement du volume autorisé de 1.00 litres.\n"
                           "Vous ne pourrez pas payer. De plus vous ne pourrez pas utiliser votre "
                           "cagnotte car votre coffre est plein.\n" +
                           pasPaye,
                       "",
                       false,
                       97},
             CasCaisse{"1, charge",
                       {3, 2.5f, 20},
                       100,
                       0,
                       "",
                       b20 + "Attention : Dépassement de la charge autorisée de 0.50 kg.\n" +
                           budget +
                           "Vous ne pourrez pas payer. De plus vous ne pourrez pas utiliser "
                           "votre cagnotte car votre coffre est plein.\n" +
                           pasPaye,
                       "",
                       false,
                       97},
             CasCaisse{"2",
                       {100, 100, 20},
                       100,
                       1,
                       "",
                       b20 + "Attention : " + budget +
                           "Vous ne pourrez pas payer. De plus vous ne pourrez pas utiliser "
                           "votre cagnotte car votre carte est suspendu.\n" +
                           pasPaye,
                       "",
                       false,
                       97},
             CasCaisse{"3, sans budget",
                       {100, 100, -1},
                       100,
                       1,
                       "",
                       sans +
                           "Vous ne pourrez pas utiliser votre cagnotte car votre carte est "
                           "suspendu.\n" +
                           paye,
                       "",
                       true,
                       100},
             CasCaisse{"4",
                       {100, 100, 20},
                       5,
                       0,
                       "",
                       b20 + "Cagnotte totale : 5.00 euros\nAttention : " + budget +
                           "Vous ne pourrez pas payer. De plus vous n'avez pas assez dans votre "
                           "cagnotte pour la déduire et payer\n" +
                           pasPaye,
                       "",
                       false,
                       2},
             CasCaisse{"4, état 2",
                       {100, 100, 20},
                       5,
                       2,
                       "",
                       b20 + "Attention : " + budget +
                           "Vous ne pourrez pas payer. De plus vous n'avez pas assez dans votre "
                           "cagnotte pour la déduire et payer\n" +
                           pasPaye,
                       "",
                       false,
                       2},
             CasCaisse{"5, solde 10",
                       {100, 100, 20},
                       10,
                       0,
                       "1\n10\n",
                       b20 + "Cagnotte totale : 10.00 euros\nAttention : " + budget + suffisant +
                           INVITE_MONTANT + DEDUIT +
                           "Il vous reste 0.00 euros dans votre cagnotte.\n" + paye,
                       "",
                       true,
                       0},
             CasCaisse{"5, minimum",
                       {100, 100, 20},
                       15,
                       0,
                       "1\n8\n10\n",
                       solde15 + INVITE_MONTANT + "Montant minimum à déduire pour payer : 10.00\n" +
                           INVITE_MONTANT + DEDUIT +
                           "Il vous reste 5.00 euros dans votre cagnotte.\n" + paye,
                       ERREUR_MINIMUM,
                       true,
                       5},
             CasCaisse{"5, tout le prix",
                       {100, 100, 20},
                       40,
                       0,
                       "1\n30\n",
                       b20 + "Cagnotte totale : 40.00 euros\nAttention : " + budget + suffisant +
                           INVITE_MONTANT + DEDUIT +
                           "Il vous reste 10.00 euros dans votre cagnotte.\n" + paye,
                       "",
                       true,
                       10},
             CasCaisse{"5, refus dans l'ordre sans rien jeter",
                       {100, 100, 20},
                       15,
                       0,
                       "1\n8 31 16 12\n",
                       solde15 + INVITE_MONTANT + "Montant minimum à déduire pour payer : 10.00\n" +
                           INVITE_MONTANT + INVITE_MONTANT + INVITE_MONTANT + DEDUIT +
                           "Il vous reste 3.00 euros dans votre cagnotte.\n" + paye,
                       ERREUR_MINIMUM + erreur("Le montant dépasse le prix total à payer.") +
                           ERREUR_INSUFFISANTE,
                       true,
                       3},
             CasCaisse{"5, décline",
                       {100, 100, 20},
                       15,
                       0,
                       "2\n0\n",
                       solde15 + pasPaye,
                       ERREUR_OUI_NON,
                       false,
                       12},
             CasCaisse{"6, sans déduction",
                       {100, 100, -1},
                       15,
                       0,
                       "0\n",
                       sans + "Cagnotte totale : 15.00 euros\n" + QUESTION_DEDUCTION + paye,
                       "",
                       true,
                       15},
             CasCaisse{"6, au-delà du prix puis du solde",
                       {100, 100, 30},
                       15,
                       0,
                       "1\n40 20\n",
                       b30 + "Cagnotte totale : 15.00 euros\n" + QUESTION_DEDUCTION +
                           INVITE_MONTANT + INVITE_MONTANT + paye,
                       erreur("Le montant dépasse le prix total à payer.") + ERREUR_INSUFFISANTE,
                       true,
                       15},
             CasCaisse{"6, tout le solde",
                       {100, 100, -1},
                       15,
                       0,
                       "1\n15\n",
                       sans + "Cagnotte totale : 15.00 euros\n" + QUESTION_DEDUCTION +
                           INVITE_MONTANT + DEDUIT +
                           "Il vous reste 0.00 euros dans votre cagnotte.\n" + paye,
                       "",
                       true,
                       0},
             CasCaisse{"6, tout le prix",
                       {100, 100, -1},
                       40,
                       0,
                       "1\n30\n",
                       sans + "Cagnotte totale : 40.00 euros\n" + QUESTION_DEDUCTION +
                           INVITE_MONTANT + DEDUIT +
                           "Il vous reste 10.00 euros dans votre cagnotte.\n" + paye,
                       "",
                       true,
                       10},
             CasCaisse{"6, état 2",
                       {100, 100, -1},
                       15,
                       2,
                       "1\n0\n",
                       sans + QUESTION_DEDUCTION + INVITE_MONTANT + DEDUIT +
                           "Il vous reste 15.00 euros dans votre cagnotte.\n" + paye,
                       "",
                       true,
                       15},
         }) {
        // The row starts 3 below the balance wanted, since the checkout adds the cart's 3.00 to
        // it. Client 2 comes first in the table to show that the right row is found and the other
        // left alone.
        TableClients clients = fichier_clients({{2, 1, 0}, {1, cas.solde - 3, cas.etat}});
        Console c(cas.saisie);
        const IssueCaisse issue = quitter_application(c.t, panier, clients, cas.limites, 1);
        EXPECT_EQ(c.out(), "Prix total à payer: 30.00 euros\n" + cas.sortie) << cas.nom;
        EXPECT_EQ(c.err(), cas.erreurs) << cas.nom;
        EXPECT_EQ(issue.paye, cas.paye) << cas.nom;
        EXPECT_EQ(issue.avant, cas.solde - 3) << cas.nom;
        EXPECT_EQ(issue.apres, cas.soldeFinal) << cas.nom;
        // The parts of the outcome must add up: in "5, minimum", 12 + 3 - 10 leaves 5.
        EXPECT_EQ(issue.avant + issue.gagnee - issue.deduite, issue.apres) << cas.nom;
        // The session's rows are as it found them: the outcome says what to save.
        EXPECT_EQ(clients.cagnotte[1], cas.solde - 3) << cas.nom;
        EXPECT_EQ(clients.cagnotte[0], 1.0f) << cas.nom;
    }
}

TEST(DeduireCagnotte, ClientAbsentOuSoldeInsuffisant) {
    // One unit at 10 earns 1.00: the kitty of client 1 is 6.00 at the checkout.
    const TableArticles articles = catalogue({{1, 1, 1, 10}});
    const Panier panier = panier_de(articles, {{1, 1}});
    const TableClients clients = fichier_clients({{1, 5, 0}});
    struct Cas {
        const char* nom;
        int32_t numClient;
        const char* saisie;
        std::string erreurs;
        Debit debit;
        float apres;
    };
    // Client 2 is not in the table, yet the question is asked and the amount read before the
    // error. For client 1, 6.01 is one cent more than the kitty holds. Each case types a single
    // amount, so a second request would run out of input.
    for (const Cas& cas : {
             Cas{"absent", 2, "1\n1\n",
                 "\033[31mERREUR : Client non trouvé. Impossible de déduire la cagnotte.\033[0m\n ",
                 Debit::client_absent, 0},
             Cas{"insuffisant", 1, "1\n6.01\n", ERREUR_INSUFFISANTE, Debit::cagnotte_insuffisante,
                 6},
         }) {
        Console c(cas.saisie);
        // There is no budget to keep to, so a deduction that fails does not prevent the payment;
        // the outcome must then report nothing deducted.
        const IssueCaisse issue =
            quitter_application(c.t, panier, clients, {100, 100, -1}, cas.numClient);
        EXPECT_EQ(c.err(), cas.erreurs) << cas.nom;
        EXPECT_EQ(c.out().find("Montant déduit"), std::string::npos) << cas.nom;
        EXPECT_TRUE(c.out().ends_with("Payement effectué.\n")) << cas.nom;
        EXPECT_EQ(issue.debit, cas.debit) << cas.nom;
        EXPECT_EQ(issue.deduite, 0) << cas.nom;
        EXPECT_EQ(issue.apres, cas.apres) << cas.nom;
    }
}

TEST(Caisse, UnMontantInfiniNEstPasPaye) {
    // Finite prices whose sum is not: two lines at 3.4e38 go beyond the largest float. panier_de()
    // is needed to build such a cart, because the dialogue that adds an article asks again for a
    // quantity that would do this.
    const TableArticles articles = catalogue({{1, 1, 1, 3.4e38f}, {2, 1, 1, 1e38f}});
    const Panier prixInfini = panier_de(articles, {{1, 1}, {1, 1}});
    const std::string fin =
        "Volume utilise : 2.00 litres\nCharge Actuelle: 2.00 kg\nPayement non effectué.\n";
    struct Cas {
        const char* nom;
        Panier panier;
        float solde;
        int32_t etat;
        LimitesPanier limites;
        std::string sortie;
    };
    // The checkout stops after the totals: no warning, no question, and no payment, even with a
    // budget that an infinite price exceeds. In the last case the price is finite, about 2e38, but
    // its share added to a balance of FLT_MAX is not, and that is enough to refuse.
    for (const Cas& cas : {
             Cas{"prix total infini",
                 prixInfini,
                 12.5f,
                 0,
                 {100, 100, -1},
                 "Prix total à payer: inf euros\n" + fin},
             Cas{"carte suspendue",
                 prixInfini,
                 12.5f,
                 1,
                 {100, 100, -1},
                 "Prix total à payer: inf euros\n" + fin},
             Cas{"avec un budget",
                 prixInfini,
                 12.5f,
                 0,
                 {100, 100, 20},
                 "Prix total à payer: inf euros\nBudget : 20.00 euros\n" + fin},
             Cas{"cagnotte infinie",
                 panier_de(articles, {{2, 1}, {2, 1}}),
                 FLT_MAX,
                 0,
                 {100, 100, -1},
                 "Prix total à payer: 199999993605713849301312521538346418176.00 euros\n" + fin},
         }) {
        TableClients clients = fichier_clients({{1, cas.solde, cas.etat}});
        Console c("1\n1\n");  // a deduction would take these; none is asked
        const IssueCaisse issue = quitter_application(c.t, cas.panier, clients, cas.limites, 1);
        EXPECT_FALSE(issue.paye) << cas.nom;
        EXPECT_EQ(c.out(), cas.sortie) << cas.nom;
        EXPECT_EQ(c.err(), "") << cas.nom;
        EXPECT_EQ(issue.apres, cas.solde) << cas.nom;  // the cart earned nothing
    }
}

// ---- the whole session, on files ----

class SessionSurDisque : public testing::Test {
  protected:
    // Runs before each test of the fixture, so that no test sees the balances saved by another. An
    // article line gives reference, weight, volume and price; a client line gives number, balance
    // and state.
    void SetUp() override {
        dossier.ecrire("donnee/articles.txt", "1 2.5 3 12.5\n2 1 1 10\n");
        dossier.ecrire("donnee/client.txt", "1 0.00 0\n2 12.50 0\n3 3.00 0\n");
    }
    DossierDeTravail dossier;
    StockageReel disque;
};

TEST_F(SessionSurDisque, ChaqueChoixDuMenu) {
    // Client 1, no budget, 20 litres and 20 kg. Then the choices: 0, which only brings the menu
    // back; 2, the list; 3, two units of article 1; 5, three units instead; 4, article 1 removed;
    // 6, the cart emptied; 9, quit, and 0 to decline the deduction.
    Console c("1\n0\n20\n20\n0\n2\n3\n1\n2\n5\n1\n3\n4\n1\n6\n9\n0\n");
    global_client(c.t, disque.entrepot, disque.statut);
    const std::string recapVide = ENTETE_RECAP +
                                  "Prix total à payer: 0.00 euros\n"
                                  "Cagnotte totale : 0.00 euros\n"
                                  "Volume utilise : 0.00 litres\n"
                                  "Charge Actuelle: 0.00 kg\n";
    // A removal is followed by a recap, which the session adds, as the dialogue alone prints none.
    // A change of quantity goes straight back to the menu.
    EXPECT_EQ(c.out(), INVITE_CLIENT + INVITE_BUDGET_OUI_NON + INVITES_VEHICULE + MENU + MENU +
                           "\t Liste des articles\n\n\t Ref\t Poids\t Volume\t Prix\n"
                           "\t 1\t  2.50\t  3.00\t  12.50\n\n\t 2\t  1.00\t  1.00\t  10.00\n\n" +
                           MENU + INVITE_REF + INVITE_QUANTITE + "Contenu du panier : 1 \n" +
                           ENTETE_RECAP +
                           "1\t 2\t 2.50\t 3.00\t 12.50\t 5.00\t 6.00\t 25.00\n"
                           "Prix total à payer: 25.00 euros\n"
                           "Cagnotte totale : 2.50 euros\n"
                           "Volume utilise : 6.00 litres\n"
                           "Charge Actuelle: 5.00 kg\n" +
                           MENU + INVITE_REF + INVITE_QUANTITE +
                           "\033[32mQuantité modifiée avec succès.\033[0m\n" + MENU +
                           "Entrez la référence de l'article à supprimer : "
                           "\033[32mArticle supprimé du panier avec succès.\033[0m\n" +
                           recapVide + MENU +
                           "\033[32mLe panier a été réinitialisé avec succès.\033[0m\n" + MENU +
                           "Prix total à payer: 0.00 euros\n"
                           "Volume utilise : 0.00 litres\n"
                           "Charge Actuelle: 0.00 kg\n"
                           "Cagnotte totale : 0.00 euros\n" +
                           QUESTION_DEDUCTION + "Payement effectué.\nAu revoir !\n");
    EXPECT_EQ(c.err(), "");
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 0.00 0\n2 12.50 0\n3 3.00 0\n");
}

TEST_F(SessionSurDisque, UnPanierNonPayeNeLaissePasSesCredits) {
    // Client 2 (12.50) or 3 (3.00) buys three units at 10, which credits 3.00, then quits.
    struct Cas {
        const char* nom;
        const char* reglages;
        const char* caisse;
        const char* fichier;
        bool paye;
    };
    // Client 2 has 15.50 with the credit: paying with 10 deducted leaves 5.50, paying without
    // leaves 15.50. Client 3 has only 6.00 for the 10 over budget and cannot pay, and in the last
    // case 3 litres do not fit into 1. Unpaid, the file must come back with the balances it had,
    // without the 3.00.
    for (const Cas& cas : {
             Cas{"5, décliné", "2\n1\n20\n100\n100\n", "0\n", "1 0.00 0\n2 12.50 0\n3 3.00 0\n",
                 false},
             Cas{"5, payé", "2\n1\n20\n100\n100\n", "1\n10\n", "1 0.00 0\n2 5.50 0\n3 3.00 0\n",
                 true},
             Cas{"4", "3\n1\n20\n100\n100\n", "", "1 0.00 0\n2 12.50 0\n3 3.00 0\n", false},
             Cas{"6", "2\n0\n100\n100\n", "0\n", "1 0.00 0\n2 15.50 0\n3 3.00 0\n", true},
             Cas{"1", "2\n0\n1\n100\n", "", "1 0.00 0\n2 12.50 0\n3 3.00 0\n", false},
         }) {
        // A paid case changes the file, so each one starts from the same balances again.
        dossier.ecrire("donnee/client.txt", "1 0.00 0\n2 12.50 0\n3 3.00 0\n");
        // Choice 3, article 2, quantity 3, then choice 9; what follows answers the checkout, if it
        // asks anything.
        Console c(std::string(cas.reglages) + "3\n2\n3\n9\n" + cas.caisse);
        global_client(c.t, disque.entrepot, disque.statut);
        EXPECT_TRUE(c.out().ends_with(
            std::string(cas.paye ? "Payement effectué.\n" : "Payement non effectué.\n") +
            "Au revoir !\n"))
            << cas.nom;
        EXPECT_EQ(dossier.lire("donnee/client.txt"), cas.fichier) << cas.nom;
    }
}

TEST_F(SessionSurDisque, UneCagnotteSousZeroGagneEncore) {
    // One unit at 12.50 paid brings 1.25; nothing bought leaves the row as it is.
    struct Cas {
        const char* achats;
        const char* fichier;
    };
    // -2.00 and 1.25 make -0.75: a negative balance is raised by the share like another, not
    // brought to 0 first. The session without purchases pays a total of 0.00 and must leave -2.00.
    for (const Cas& cas : {Cas{"3\n1\n1\n", "5 -0.75 0\n"}, Cas{"", "5 -2.00 0\n"}}) {
        dossier.ecrire("donnee/client.txt", "5 -2.00 0\n");
        // A new storage for each case, so that the status checked below belongs to this session
        // alone.
        StockageReel stockage;
        Console c("5\n0\n100\n100\n" + std::string(cas.achats) + "9\n0\n");
        global_client(c.t, stockage.entrepot, stockage.statut);
        EXPECT_TRUE(c.out().ends_with(QUESTION_DEDUCTION + "Payement effectué.\nAu revoir !\n"))
            << cas.achats;
        EXPECT_EQ(c.err(), "") << cas.achats;
        EXPECT_EQ(stockage.statut, 0) << cas.achats;
        EXPECT_EQ(dossier.lire("donnee/client.txt"), cas.fichier) << cas.achats;
    }
}

TEST_F(SessionSurDisque, UneLigneMalTapeeNeFaitPerdreAucunClient) {
    // The load stops at the decimal comma, so clients 3 and 4 cannot log in; a checkout keeps
    // them all the same, as they were typed.
    dossier.ecrire("donnee/client.txt", "1 12.50 0\n2 0,00 0\n3 40.00 1\n4 5.25 0\n");
    // Client 1 buys one unit at 12.50 and pays: 12.50 and 1.25 make 13.75. Only that row may
    // change, so a save built from the loaded clients alone would fail here by losing rows 2 to 4.
    Console c("1\n0\n100\n100\n3\n1\n1\n9\n0\n");
    global_client(c.t, disque.entrepot, disque.statut);
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 13.75 0\n2 0,00 0\n3 40.00 1\n4 5.25 0\n");
    EXPECT_FALSE(dossier.existe("donnee/client.txt.bak"));
    EXPECT_EQ(c.err(), "");
    EXPECT_EQ(disque.statut, 0);
    EXPECT_TRUE(c.out().ends_with("Payement effectué.\nAu revoir !\n"));
}

// The sample data, whose client 1 has 12.50.
class SessionExemple : public testing::Test {
  protected:
    void SetUp() override {
        // Tabs and repeated spaces between the fields, which the load has to accept.
        dossier.ecrire("donnee/articles.txt",
                       "\t 1\t  2.50\t 3.00\t 12.50\n\t 2\t  1.20\t 0.80\t 4.99\n"
                       "\t 3\t  8.00\t 20.00\t 15.00\n\t 4\t  25.00\t 40.00\t 89.90\n"
                       "\t 5\t  0.30\t 0.50\t 2.50\n");
        dossier.ecrire("donnee/client.txt", CLIENTS);
    }
    // A session that changes no balance must leave exactly these bytes. Being static, it can serve
    // both for laying out the file and for the comparison.
    static constexpr const char* CLIENTS = "1 12.50 0\n2 0.00 0\n3 40.00 1\n4 5.25 0\n";
    DossierDeTravail dossier;
    StockageReel disque;
};

// A line of article 4 whose kitty share dwarfs client 1's 12.50, added then removed, in a
// vehicle of 100 litres and 100 kg: its quantity, and the recap once it is added.
struct LigneEnorme {
    std::string quantite;
    std::string recap;
};
// The amounts are single precision, and near 25 billion two neighbouring floats are 2048 apart:
// 1000000000 × 25.00 shows as 24999999488.00. The limit of 100 kg is smaller than half that step,
// so the excess prints the same number as the load. In the same way 12.50 disappears in the kitty
// of 8990000128.00.
const LigneEnorme MILLIARD{
    "1000000000",
    "4\t 1000000000\t 25.00\t 40.00\t 89.90\t 24999999488.00\t 40000000000.00\t "
    "89899999232.00\n" +
        totaux("89899999232.00", "8990000128.00", "40000000000.00", "24999999488.00") +
        "Attention : \nDépassement de la charge autorisée de 24999999488.00 kg.\n"
        "Dépassement du volume autorisé de 40000000000.00 litres.\n"};
// The largest int32_t becomes 2147483648 once converted to a float, and 25 times that is
// 53687091200, which a float holds exactly.
const LigneEnorme PLUS_GRANDE{
    "2147483647",
    "4\t 2147483647\t 25.00\t 40.00\t 89.90\t 53687091200.00\t 85899345920.00\t "
    "193058783232.00\n" +
        totaux("193058783232.00", "19305877504.00", "85899345920.00", "53687091200.00") +
        "Attention : \nDépassement de la charge autorisée de 53687091200.00 kg.\n"
        "Dépassement du volume autorisé de 85899345920.00 litres.\n"};

const std::string REGLAGES_EXEMPLE = "1\n0\n100\n100\n";  // client 1, no budget
// Choice 3 with article 4 and the quantity, then choice 4 with article 4: one addition and its
// removal, back to an empty cart.
std::string saisie_cycle(const LigneEnorme& ligne) {
    return "3\n4\n" + ligne.quantite + "\n4\n4\n";
}
// What one cycle writes, from the menu before the addition to the recap after the removal, where
// the kitty must be 12.50 again. It does not end with a menu, so cycles can be put one after the
// other.
std::string sortie_cycle(const LigneEnorme& ligne) {
    return MENU + INVITE_REF + INVITE_QUANTITE + "Contenu du panier : 4 \n" + ENTETE_RECAP +
           ligne.recap + MENU +
           "Entrez la référence de l'article à supprimer : "
           "\033[32mArticle supprimé du panier avec succès.\033[0m\n" +
           ENTETE_RECAP + totaux("0.00", "12.50", "0.00", "0.00");
}

// The kitty has to be worked out again from the cart at each display. A balance to which the share
// is added and then taken away would not come back: 12.50 is lost as soon as it is added to
// 8990000128.00.
TEST_F(SessionExemple, UneLigneEnormeAjouteePuisRetireeLaisseLaCagnotteIntacte) {
    for (const LigneEnorme* ligne : {&MILLIARD, &PLUS_GRANDE}) {
        // Both rounds start from the same file, so a balance spoiled by the first cannot hide in
        // the second.
        dossier.ecrire("donnee/client.txt", CLIENTS);
        Console c(REGLAGES_EXEMPLE + saisie_cycle(*ligne) + "9\n0\n");
        global_client(c.t, disque.entrepot, disque.statut);
        EXPECT_EQ(c.out(), INVITE_CLIENT + INVITE_BUDGET_OUI_NON + INVITES_VEHICULE +
                               sortie_cycle(*ligne) + MENU +
                               "Prix total à payer: 0.00 euros\n"
                               "Volume utilise : 0.00 litres\n"
                               "Charge Actuelle: 0.00 kg\n"
                               "Cagnotte totale : 12.50 euros\n" +
                               QUESTION_DEDUCTION + "Payement effectué.\nAu revoir !\n")
            << ligne->quantite;
        EXPECT_EQ(c.err(), "") << ligne->quantite;
        EXPECT_EQ(dossier.lire("donnee/client.txt"), CLIENTS) << ligne->quantite;
    }
}

TEST_F(SessionExemple, DesCyclesRepetesPuisUnePetiteLignePayeeNeRapportentQueSaPart) {
    // Three cycles with huge lines, then one unit of article 1 that is paid for. Its 1.25 is the
    // only gain allowed, so client 1 ends at 13.75; any trace of the earlier lines would show in
    // the recap, at the checkout or in the file.
    Console c(REGLAGES_EXEMPLE + saisie_cycle(MILLIARD) + saisie_cycle(PLUS_GRANDE) +
              saisie_cycle(MILLIARD) + "3\n1\n1\n9\n0\n");
    global_client(c.t, disque.entrepot, disque.statut);
    EXPECT_EQ(c.out(), INVITE_CLIENT + INVITE_BUDGET_OUI_NON + INVITES_VEHICULE +
                           sortie_cycle(MILLIARD) + sortie_cycle(PLUS_GRANDE) +
                           sortie_cycle(MILLIARD) + MENU + INVITE_REF + INVITE_QUANTITE +
                           "Contenu du panier : 1 \n" + ENTETE_RECAP +
                           "1\t 1\t 2.50\t 3.00\t 12.50\t 2.50\t 3.00\t 12.50\n" +
                           totaux("12.50", "13.75", "3.00", "2.50") + MENU +
                           "Prix total à payer: 12.50 euros\n"
                           "Volume utilise : 3.00 litres\n"
                           "Charge Actuelle: 2.50 kg\n"
                           "Cagnotte totale : 13.75 euros\n" +
                           QUESTION_DEDUCTION + "Payement effectué.\nAu revoir !\n");
    EXPECT_EQ(c.err(), "");
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 13.75 0\n2 0.00 0\n3 40.00 1\n4 5.25 0\n");
}

// Client 4's 5.25 and the share of one unit at 12.50 make 6.50, just what a budget of 6.00 leaves
// to pay: half a cent more is more than the kitty holds, and is asked again.
TEST_F(SessionExemple, UneDeductionNecessaireNePrendPasUnDemiCentimeDeTrop) {
    // Client 4, a budget of 6, 100 litres and 100 kg, one unit of article 1, then the checkout.
    // The excess equals the kitty, so no smaller amount would do, and 6.505 must be compared as
    // typed: rounded down to a cent it would pass.
    Console c("4\n1\n6\n100\n100\n3\n1\n1\n9\n1\n6.505\n6.50\n");
    global_client(c.t, disque.entrepot, disque.statut);
    EXPECT_TRUE(c.out().ends_with(
        "Prix total à payer: 12.50 euros\nBudget : 6.00 euros\nVolume utilise : 3.00 litres\n"
        "Charge Actuelle: 2.50 kg\nCagnotte totale : 6.50 euros\n"
        "Attention : Dépassement du budget autorisé de 6.50 euros.\n"
        "Vous ne pourrez pas payer, mais vous avez suffisamment dans votre cagnotte pour déduire "
        "le prix.\n" +
        QUESTION_DEDUCTION + INVITE_MONTANT + INVITE_MONTANT + DEDUIT +
        "Il vous reste 0.00 euros dans votre cagnotte.\nPayement effectué.\nAu revoir !\n"))
        << c.out();
    EXPECT_EQ(c.err(), ERREUR_INSUFFISANTE);
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 12.50 0\n2 0.00 0\n3 40.00 1\n4 0.00 0\n");
    EXPECT_EQ(disque.statut, 0);
}

// ---- the texts kept from one display to the next ----

// A cart, its client, and the texts its displays keep.
struct EtatPanier {
    // The balance starts at 0, so the kitty in a recap is the share of the cart alone.
    TableClients clients = fichier_clients({{1, 0, 0}});
    Panier panier{};
    TextesPanier textes;
};

// Every change a cart line goes through, each shown by the dialogues that print cart lines: one
// cart keeps its texts from step to step, the other has each step shown with none kept. Both
// write the same bytes, rows moved down by a removal and rows too long to keep included.
TEST(TextesGardes, ChaqueLigneDuPanierSuitSesValeurs) {
    // Articles 1 and 2 are ordinary. The values of article 3 have 38 digits each, which makes rows
    // too long to keep, and those of article 4 are 0, so its products do not change with the
    // quantity.
    const TableArticles articles =
        catalogue({{1, 2.5f, 3, 12.5f}, {2, 1, 1, 4.99f}, {3, 1e37f, 1e37f, 1e37f}, {4, 0, 0, 0}});
    const LimitesPanier limites{100, 100, -1};
    using Dialogue = std::function<void(Terminal&, EtatPanier&)>;
    const Dialogue recap = [&](Terminal& t, EtatPanier& e) {
        affiche_recap_panier(t, e.panier, e.clients, limites, 1, e.textes);
    };
    const Dialogue ajout = [&](Terminal& t, EtatPanier& e) {
        ajouter_article_au_panier(t, 1, articles, e.clients, limites, e.panier, e.textes);
    };
    // Removing a line or changing a quantity prints no row, so a recap is added to show the
    // effect. The inner lambda has to capture by copy: `dialogue` refers to a temporary that is
    // gone by the time the step runs.
    const auto puis_recap = [&](const Dialogue& dialogue) {
        return Dialogue([=](Terminal& t, EtatPanier& e) {
            dialogue(t, e);
            recap(t, e);
        });
    };
    const Dialogue quantite = puis_recap([&](Terminal& t, EtatPanier& e) {
        modifier_quantite_article_panier(t, e.panier, e.clients, 1, articles);
    });
    const Dialogue retrait =
        puis_recap([&](Terminal& t, EtatPanier& e) { supprimer_article_du_panier(t, e.panier); });
    // The kept texts still describe the old rows when the cart is emptied, and the first line
    // added afterwards must not be shown with one of them.
    const Dialogue vidage_puis_ajout = [&](Terminal& t, EtatPanier& e) {
        reinitialiser_panier(t, e.panier);
        ajout(t, e);
    };
    // The row of 2 units of article 3, longer than a kept text holds: it must come out whole.
    const std::string unite = formater("%.2f", static_cast<double>(1e37f));
    const std::string ligne = formater("%.2f", static_cast<double>(1e37f * 2));
    const std::string longue = "3\t 2\t " + unite + "\t " + unite + "\t " + unite + "\t " + ligne +
                               "\t " + ligne + "\t " + ligne + "\n";
    struct Etape {
        const char* nom;
        const char* saisie;
        Dialogue dialogue;
        std::string montre;  // a row the step's output holds, as the step left it
    };
    // A row searched for with this in front must be the first of the recap, which shows that a
    // removal did move it up.
    const std::string tete = "PrixTot\n";  // the end of the recap's heading, before its first row
    // The steps build on one another, so their order matters. After the first five the cart holds
    // 0 of article 1, 7 of article 2 and 4 of article 1; removing reference 1 takes its first
    // line, and the 7 comes to the top. Later, removing reference 2 takes that line, and the 4 of
    // article 1 comes first. Between the two, article 4 goes from 1 to 3 units while its other
    // columns stay the same, so only the quantity tells the old row from the new.
    const Etape etapes[] = {
        {"ajout", "1\n1\n", ajout, "1\t 1\t 2.50\t 3.00\t 12.50\t 2.50\t 3.00\t 12.50\n"},
        {"deuxième ajout", "2\n2\n", ajout, "2\t 2\t 1.00\t 1.00\t 4.99\t 2.00\t 2.00\t 9.98\n"},
        {"même référence", "1\n4\n", ajout,
         "1\t 4\t 2.50\t 3.00\t 12.50\t 10.00\t 12.00\t 50.00\n"},
        {"quantité", "2\n7\n", quantite, "2\t 7\t 1.00\t 1.00\t 4.99\t 7.00\t 7.00\t 34.93\n"},
        {"quantité nulle", "1\n0\n", quantite,
         "1\t 0\t 2.50\t 3.00\t 12.50\t 0.00\t 0.00\t 0.00\n"},
        {"première ligne retirée", "1\n", retrait,
         tete + "2\t 7\t 1.00\t 1.00\t 4.99\t 7.00\t 7.00\t 34.93\n"},
        {"ajout après le retrait", "2\n3\n", ajout,
         "2\t 3\t 1.00\t 1.00\t 4.99\t 3.00\t 3.00\t 14.97\n"},
        {"ligne trop longue à garder", "3\n2\n", ajout, longue},
        {"article sans poids, volume ni prix", "4\n1\n", ajout,
         "4\t 1\t 0.00\t 0.00\t 0.00\t 0.00\t 0.00\t 0.00\n"},
        {"sa quantité seule change", "4\n3\n", quantite,
         "4\t 3\t 0.00\t 0.00\t 0.00\t 0.00\t 0.00\t 0.00\n"},
        {"récapitulatif seul", "", recap, longue},
        {"ligne du milieu retirée", "2\n", retrait,
         tete + "1\t 4\t 2.50\t 3.00\t 12.50\t 10.00\t 12.00\t 50.00\n"},
        {"panier vidé", "1\n5\n", vidage_puis_ajout,
         tete + "1\t 5\t 2.50\t 3.00\t 12.50\t 12.50\t 15.00\t 62.50\n"},
    };
    EtatPanier garde;
    EtatPanier neuf;
    for (const Etape& etape : etapes) {
        Console avecTextes(etape.saisie);
        etape.dialogue(avecTextes.t, garde);
        Console sansTextes(etape.saisie);
        // Emptied before each step, so that every row of this cart is written afresh and can serve
        // as the reference for the other.
        neuf.textes = TextesPanier{};
        etape.dialogue(sansTextes.t, neuf);
        EXPECT_EQ(avecTextes.out(), sansTextes.out()) << etape.nom;
        EXPECT_EQ(avecTextes.err(), "") << etape.nom;
        // find() succeeds at once for an empty string, so a step without an expected row would
        // pass without checking anything.
        ASSERT_FALSE(etape.montre.empty()) << etape.nom;
        EXPECT_NE(avecTextes.out().find(etape.montre), std::string::npos) << etape.nom;
    }
}

// ---- carts of every size ----

// Whether every number a dialogue wrote is finite: printf writes the others as inf or nan.
bool nombres_finis(const std::string& texte) {
    // The text is cut at blanks and whole words are compared, so "inf" counts only when it stands
    // alone, as in "inf euros", and not as a part of an ordinary word.
    std::istringstream mots(texte);
    for (std::string mot; mots >> mot;) {
        if (mot == "inf" || mot == "-inf" || mot == "nan" || mot == "-nan") return false;
    }
    return true;
}

// Comparing the bits is stricter than comparing the floats, for which 0.0 and -0.0 are equal.
uint32_t bits(float valeur) {
    return std::bit_cast<uint32_t>(valeur);
}

// Draws taken straight from the engine, whose sequence the standard fixes: the same on every
// library.
class Alea {
  public:
    // The engine's result type may be wider than 32 bits, although its values are not; the cast
    // brings it back to the same type everywhere.
    uint32_t tirage() { return static_cast<uint32_t>(moteur_()); }
    // A value from 0 to n - 1; n must not be 0, as the remainder would then be undefined.
    uint32_t entier(uint32_t n) { return tirage() % n; }
    // The cart must have a line, otherwise entier() is called with 0. A reference present on
    // several lines is drawn more often.
    int32_t ref_du_panier(const Panier& panier) {
        return panier.ref[entier(static_cast<uint32_t>(panier.nb))];
    }
    bool pile() { return entier(2) == 0; }
    // A finite value of 0 or more: a price in cents, any float at all, or one near the largest.
    float reel() {
        switch (entier(3)) {
            case 0:
                return static_cast<float>(entier(100'000)) / 100;
            case 1:
                // 0x7F800000 is the bit pattern of infinity, and those below it are the finite
                // floats from 0 up, the tiniest included. Drawing the pattern spreads the values
                // over all orders of magnitude.
                return std::bit_cast<float>(entier(0x7F800000));
            default:
                // From FLT_MAX down to a 64th of it, where a few units or a few lines are enough
                // to go past the largest float.
                return FLT_MAX / static_cast<float>(1 + entier(64));
        }
    }
    int32_t quantite() {
        switch (entier(4)) {
            case 0:
                return INT32_MAX;
            case 1:
                return static_cast<int32_t>(entier(20));
            default:
                // 31 random bits shifted right by 0 to 30 places: large and small quantities come
                // about as often as each other. Since C++17 the left operand is drawn first, so
                // the sequence does not depend on the compiler.
                return static_cast<int32_t>((tirage() & 0x7FFFFFFF) >> entier(31));
        }
    }

  private:
    // The seed is fixed, so a failing session comes back the same at each run.
    std::mt19937 moteur_{20240611};
};

std::string texte_entier(int32_t n) {
    return std::to_string(n) + "\n";
}

// Random sessions of additions, removals, quantity changes and emptyings, with values up to the
// largest float and quantities up to the largest int: whatever a dialogue shows and whatever a
// checkout would save stays finite, the kitty depends on the cart alone, and a cart emptied
// again leaves the client's balance exactly as it started.
TEST(PaniersDeToutesTailles, LaCagnotteNeDependQueDuPanierEtResteFinie) {
    Alea alea;
    // Three counters, checked at the end, that show whether the draws reached a refusal, a line
    // above 1e37 and a balance changed by its cart. Without them the test could pass on carts that
    // prove nothing.
    int refus = 0;
    int lignesEnormes = 0;
    int cagnottesDeplacees = 0;
    for (int session = 0; session < 200; ++session) {
        TableArticles table{};
        for (int32_t ref = 1; ref <= 6; ++ref) {
            const std::size_t i = rang(table.nb++);
            table.ref[i] = ref;
            table.poids[i] = alea.reel();
            table.volume[i] = alea.reel();
            table.prix[i] = alea.reel();
        }
        const Catalogue articles(table);
        // Half of the sessions start from a balance of 0 or below, as a client's row may hold one.
        const float depart = alea.pile() ? alea.reel() : -alea.reel();
        const int32_t etat = static_cast<int32_t>(alea.entier(2));
        TableClients clients = fichier_clients({{1, depart, etat}});
        // Values in braces are evaluated from left to right, so these draws too keep their order.
        // Half of the sessions have no budget.
        const LimitesPanier limites{alea.reel(), alea.reel(), alea.pile() ? alea.reel() : -1};
        Panier panier{};
        TextesPanier textes;
        const auto recap = [&](Terminal& t, const Panier& p, const TableClients& c) {
            affiche_recap_panier(t, p, c, limites, 1, textes);
        };

        for (int pas = 0; pas < 30; ++pas) {
            // 0 to 4 adds a line, 5 and 6 remove one, 7 and 8 change a quantity and 9 empties the
            // cart. An empty cart gets an addition, as the other choices need a line; the same
            // test keeps ref_du_panier() from being called on it.
            const uint32_t choix = panier.nb == 0 ? 0 : alea.entier(10);
            const int32_t refPanier = panier.nb == 0 ? 0 : alea.ref_du_panier(panier);
            const int32_t quantite = alea.quantite();
            // A refused quantity is asked again, and 0 always fits.
            if (choix < 5) {
                const int32_t ref = static_cast<int32_t>(1 + alea.entier(6));
                Console c(texte_entier(ref) + texte_entier(quantite) + "0\n");
                const int32_t avant = panier.nb;
                ajouter_article_au_panier(c.t, 1, articles, clients, limites, panier, textes);
                // A line is added even when the drawn quantity was refused, since the 0 that
                // follows is accepted.
                ASSERT_EQ(panier.nb, avant + 1);
                if (!c.err().empty()) ++refus;
                // The quantity is read back from the cart, so a refused one replaced by 0 does not
                // count as a huge line.
                if (valeurs_ligne(articles, ref, panier.quantite[rang(avant)]).prix > 1e37f) {
                    ++lignesEnormes;
                }
                EXPECT_TRUE(c.err().empty() || c.err() == ERREUR_INT) << c.err();
                EXPECT_TRUE(nombres_finis(c.out())) << c.out();
            } else if (choix < 9) {
                // A removal reads the reference only and leaves the two quantities unread; a
                // change of quantity uses the first, and the 0 if that one is refused.
                Console c(texte_entier(refPanier) + texte_entier(quantite) + "0\n");
                if (choix < 7) {
                    supprimer_article_du_panier(c.t, panier);
                } else {
                    modifier_quantite_article_panier(c.t, panier, clients, 1, articles);
                    if (!c.err().empty()) ++refus;
                }
                // Neither dialogue prints the rows, so the recap is what shows whether the totals
                // are still finite.
                recap(c.t, panier, clients);
                EXPECT_TRUE(c.err().empty() || c.err() == ERREUR_INT) << c.err();
                EXPECT_TRUE(nombres_finis(c.out())) << c.out();
            } else {
                Console c("");
                reinitialiser_panier(c.t, panier);
            }
            // The row holds the starting balance until a checkout is paid.
            ASSERT_EQ(bits(clients.cagnotte[0]), bits(depart));
        }

        // What a checkout of the cart as it stands would show and save.
        Console caisse("0\n");
        // The 0 declines a deduction, if one is offered. The checkout reports the new balance
        // without writing it to the client's row or touching the cart, so both can go on being
        // used below.
        const IssueCaisse paye = quitter_application(caisse.t, panier, clients, limites, 1);
        EXPECT_TRUE(nombres_finis(caisse.out())) << caisse.out();
        EXPECT_TRUE(std::isfinite(paye.apres)) << paye.apres;

        // The same cart added line by line in a new session shows the same recap.
        Panier neuf{};
        TableClients clientsNeufs = fichier_clients({{1, depart, etat}});
        for (std::size_t i = 0; i < rang(panier.nb); ++i) {
            // No 0 in reserve this time: these quantities were accepted once, and the totals on
            // the way do not exceed those of the full cart. A refusal would run out of input and
            // fail the test.
            Console c(texte_entier(panier.ref[i]) + texte_entier(panier.quantite[i]));
            // The kept texts are shared with the first cart, whose lines differ along the way, so
            // they have to follow the values of a row and not its place.
            ajouter_article_au_panier(c.t, 1, articles, clientsNeufs, limites, neuf, textes);
        }
        Console recapSession("");
        recap(recapSession.t, panier, clients);
        Console recapNeuf("");
        recap(recapNeuf.t, neuf, clientsNeufs);
        // The first cart reached its lines through removals and changes, the second by additions
        // alone: equal recaps show that the history leaves no trace in the totals or the kitty.
        EXPECT_EQ(recapSession.out(), recapNeuf.out());
        // A small share added to a very large balance can be lost in rounding, which is why only
        // some of the sessions count here.
        if (bits(bilan_panier(panier, clients, 1, limites).compte.solde) != bits(depart)) {
            ++cagnottesDeplacees;
        }

        // Emptied again, line by line in any order or all at once.
        while (panier.nb > 0) {
            Console c(texte_entier(alea.ref_du_panier(panier)));
            // One time in four the whole cart goes, otherwise one line of the reference drawn.
            // Each turn takes out at least one line, so the loop ends.
            if (alea.entier(4) == 0) {
                reinitialiser_panier(c.t, panier);
            } else {
                supprimer_article_du_panier(c.t, panier);
            }
        }
        Console fin("0\n");
        const IssueCaisse vide = quitter_application(fin.t, panier, clients, limites, 1);
        EXPECT_TRUE(nombres_finis(fin.out())) << fin.out();
        // After all the additions and removals, paying for an empty cart must give back the
        // starting balance bit for bit, not just to the cent, even where huge shares had been
        // shown on top of it.
        EXPECT_EQ(bits(vide.apres), bits(depart)) << depart;
    }
    // The sessions did reach what they are meant to show.
    EXPECT_GT(refus, 0);
    EXPECT_GT(lignesEnormes, 0);
    EXPECT_GT(cagnottesDeplacees, 0);
}

}  // namespace
