/*
 * Plays the manager's console dialogues against scripted input and compares what they write, byte
 * for byte, on the normal and error streams. A Console feeds the text and captures both streams,
 * while a temporary working folder holds the data files that the login, session and password tests
 * read back. The client, article and reduction dialogues run directly on in-memory tables, which
 * are then compared through their encoded file text. Expected screens are assembled from shared
 * string constants, so a change of wording in a dialogue usually has to be matched in one of
 * those. The last test compares listings that reuse row texts with listings that start with none.
 */
#include "app/interface/interface_resp.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core_logic/client.hpp"
#include "app/plateforme/octets.hpp"
#include "app/stockage/formats.hpp"
#include "outils.hpp"
#include "tables_de_test.hpp"

namespace {

// Has to stay above CHOIX and REFUS_MENU: namespace-scope strings in one source file are built in
// order of definition, and both copy this one while they are being initialised.
const std::string MENU =
    "\n"
    "+-------------+\n"
    "|| Bonjour ! ||\n"
    "+-------------+\n"
    "\n"
    "+----------------------------------------------------------------+\n"
    "|| Que voulez-vous faire ?\t\t\t\t\t||\n"
    "|| \t\t - Clients -\t\t\t\t\t||\n"
    "||\t\t\t\t\t\t\t\t||\n"
    "||\t1 : Afficher un client\t\t\t\t\t||\n"
    "||\t2 : Afficher les clients\t\t\t\t||\n"
    "||\t3 : Ajouter un client\t\t\t\t\t||\n"
    "||\t4 : Supprimer un client\t\t\t\t\t||\n"
    "||\t5 : Modifier le statut du client\t\t\t||\n"
    "||\t\t\t\t\t\t\t\t||\n"
    "|| \t\t - Articles -\t\t\t\t\t||\n"
    "||\t\t\t\t\t\t\t\t||\n"
    "||\t6 : Afficher un article\t\t\t\t\t||\n"
    "||\t7 : Afficher les articles\t\t\t\t||\n"
    "||\t8 : Ajouter un article\t\t\t\t\t||\n"
    "||\t9 : Supprimer un article\t\t\t\t||\n"
    "||\t10 : Modifier un article\t\t\t\t||\n"
    "||\t\t\t\t\t\t\t\t||\n"
    "|| \t\t - Réductions -\t\t\t\t\t||\n"
    "||\t\t\t\t\t\t\t\t||\n"
    "||\t11 : Ajouter réduction\t\t\t\t\t||\n"
    "||\t12 : Supprimer réduction\t\t\t\t||\n"
    "||\t\t\t\t\t\t\t\t||\n"
    "|| \t\t - Autres -\t\t\t\t\t||\n"
    "||\t\t\t\t\t\t\t\t||\n"
    "||\t13 : Modifier le mot de passe\t\t\t\t||\n"
    "||\t14 : Quittez.\t\t\t\t\t\t||\n"
    "+----------------------------------------------------------------+\n";
const std::string CHOIX = MENU + "Vous choisissez: ";
// A refused choice prints the whole menu again and not just a short prompt, so a transcript with
// three refusals contains this string three times after CHOIX.
const std::string REFUS_MENU = MENU + "Veuillez entrer un choix valide : ";
// The expected end of a session in which the three saves succeed: articles, then clients, then
// reductions, then the goodbye. A save that fails drops its own line, so tests of failing saves
// can't use this constant.
const std::string AU_REVOIR =
    "Sauvegarde des articles effectuée.\nSauvegarde des clients effectuée.\n"
    "Sauvegarde des réductions effectuée.\nAu revoir !\n";

// Expected on the error stream, while the question itself goes to the normal one. Despite the
// wording, 0 is an accepted value: a client numbered 0 can be added and searched for.
const std::string ERREUR_INT =
    "\033[31mERREUR : Veuillez entrer une valeur valide (entier positif) :\033[0m ";
// The counterpart for weights, volumes and prices. Zero passes here too; a negative number such as
// -2 brings this message and another read.
const std::string ERREUR_FLOAT =
    "\033[31mERREUR : Veuillez entrer une valeur valide (valeur positive) :\033[0m ";
const std::string ERREUR_OUI_NON = "\033[31mERREUR : Veuillez entrer un choix valide ! : \033[0m";

const std::string BIENVENUE =
    "+--------------------------------------------+\n"
    "|| Mot de passe correct, bienvenue patron ! ||\n"
    "+--------------------------------------------+\n";
const std::string INCORRECT =
    "+--------------------------------------------------+\n"
    "|| \tMot de passe incorrect, Au revoir ! \t||\n"
    "+--------------------------------------------------+\n";
// Written before the outcome of opening the password file is reported, so it begins the output
// even when that file is missing.
const std::string INVITE_MDP = "Entrer le mot de passe responsable : ";

// ---- login ----

TEST(Connexion, UneSeuleLigneComparee) {
    // The result is 0 for a match, -2 for a wrong password and -1 when the password file can't be
    // opened.
    struct Cas {
        std::optional<std::string> fichier;
        std::string saisie;  // starts with what followed the interface choice on its line
        int32_t resultat;
        std::string sortie;
    };
    // Exactly twenty letters, the longest password the change dialogue accepts. With a shift of 0
    // the stored text equals the password itself.
    const std::string vingt = "abcdefghijklmnopqrst";
    // "Khoor 3" is "Hello" with each letter moved three places, followed by the shift. What
    // remains of the interface choice's line is dropped first, then one line is compared whole. So
    // " Hello\nHello" passes on its second Hello, even without a final newline, whereas
    // "\n\nHello\n" fails because the empty second line is the one compared. A trailing space or a
    // 21st letter also makes the password wrong; neither is trimmed away.
    const Cas cas[] = {
        {"Khoor 3", "\nHello\n", 0, BIENVENUE},
        {"Khoor 3", " Hello\nHello", 0, BIENVENUE},
        {"Khoor 3", "\nhello\n", -2, INCORRECT},
        {"Khoor 3", "\nHello \n", -2, INCORRECT},
        {"Khoor 3", "\n\nHello\n", -2, INCORRECT},
        {std::nullopt, "\nHello\n", -1, "\t Problème ouverture fichier !\n"},
        {vingt + " 0", "\n" + vingt + "\n", 0, BIENVENUE},
        {vingt + " 0", "\n" + vingt + "u\n", -2, INCORRECT},
    };
    for (const Cas& c : cas) {
        DossierDeTravail dossier;
        StockageReel disque;
        // Without a value no file is written, which is how the case expecting -1 gets its missing
        // password file.
        if (c.fichier) dossier.ecrire("donnee/mdp.txt", *c.fichier);
        Console console(c.saisie);
        EXPECT_EQ(affichageConnexion(console.t, disque.entrepot), c.resultat) << c.saisie;
        EXPECT_EQ(console.out(), INVITE_MDP + c.sortie) << c.saisie;
        EXPECT_EQ(console.err(), "");
    }
}

// Running out of input before a password line begins must throw FinDeSaisie and not count as a
// wrong password. The third input ends inside the line that gets discarded, so it too leaves
// nothing to compare. The prompt has already been written by then.
TEST(Connexion, FinDeSaisieAvantLaLigne) {
    DossierDeTravail dossier;
    StockageReel disque;
    dossier.ecrire("donnee/mdp.txt", "Khoor 3");
    for (const char* saisie : {"", "\n", " reste de la ligne"}) {
        Console c(saisie);
        EXPECT_THROW(affichageConnexion(c.t, disque.entrepot), FinDeSaisie);
        EXPECT_EQ(c.out(), INVITE_MDP);
    }
}

// ---- the menu and the session loop ----

TEST(MenuResponsable, UnRefusReaffichesToutLeMenu) {
    // 15, "-1 3" and "abc" are refused, which makes three repeats of the menu. The 3 after -1 is
    // not taken as a choice, because a refusal discards the rest of its line. The blank line and
    // the leading spaces are then skipped and 0 is accepted, though the menu doesn't list it;
    // answering 0 is left to the session loop.
    Console c("15\n-1 3\nabc\n\n  0 7\n");
    EXPECT_EQ(menu_resp(c.t), 0);
    EXPECT_EQ(c.out(), CHOIX + REFUS_MENU + REFUS_MENU + REFUS_MENU);
    EXPECT_EQ(c.err(), "");
    EXPECT_EQ(menu_resp(c.t), 7);  // the rest of an accepted choice's line stays
}

// A working folder holding the three data files and the password "Hello".
class SessionResponsable : public testing::Test {
  protected:
    SessionResponsable() {
        dossier.ecrire("donnee/articles.txt", ARTICLES);
        dossier.ecrire("donnee/client.txt", CLIENTS);
        dossier.ecrire("donnee/promotion.txt", PROMOTIONS);
        dossier.ecrire("donnee/mdp.txt", "Khoor 3");
    }
    // These rows are spelled exactly as a save writes them, two decimals and spacing included, so
    // a session that changes nothing must leave identical bytes. The listing on screen pads
    // differently: the volume has one space before it in the file and two on screen.
    static constexpr const char* ARTICLES =
        "\t 1\t  2.50\t 3.00\t 10.00\n\t 2\t  1.00\t 0.50\t 4.00\n";
    static constexpr const char* CLIENTS = "1 12.50 0\n2 0.00 1\n";
    static constexpr const char* PROMOTIONS = "2\t20\n";
    DossierDeTravail dossier;
    StockageReel disque;
};

TEST_F(SessionResponsable, ZeroPuisSeptEtQuatorzeSurUneLigne) {
    // 0 gets through the menu but matches no action, so the loop answers with its own message and
    // shows the menu again. 7 and 14 share a line: the listing runs first, then the next menu
    // reads the 14 that is still waiting.
    Console c("0\n7 14\n");
    global_resp(c.t, disque.entrepot, disque.statut);
    EXPECT_EQ(c.out(), CHOIX + "Veuillez entrer un choix valide ! \n" + CHOIX +
                           "\t Liste des articles\n\n\t Ref\t Poids\t Volume\t Prix\n"
                           "\t 1\t  2.50\t  3.00\t  10.00\n\n\t 2\t  1.00\t  0.50\t  4.00\n\n" +
                           CHOIX + AU_REVOIR);
    EXPECT_EQ(c.err(), "");
    EXPECT_EQ(dossier.lire("donnee/articles.txt"), ARTICLES);
    EXPECT_EQ(dossier.lire("donnee/client.txt"), CLIENTS);
    EXPECT_EQ(dossier.lire("donnee/promotion.txt"), PROMOTIONS);
}

TEST_F(SessionResponsable, LaFinDeSaisieNEnregistreRien) {
    // Every cut of a session that changes each table, before its quit choice.
    const std::string session =
        "3\n7\n4\n1\n1\n5 2\n1\n8\n3\n1 1\n1\n9\n1\n10\n2\n0\n0\n0\n11\n2\n50\n12\n2\n"
        "13\n1\nNouveau Nouveau\n0\n6\n2\n1\n1\n2\n";
    // The upper bound is included, so the last round plays the whole script. It must throw as
    // well, since the script never reaches choice 14. A cut may also split a number: "10" cut to
    // "1" becomes another choice, which then runs out of input at its question.
    for (std::size_t n = 0; n <= session.size(); ++n) {
        Console c(session.substr(0, n));
        EXPECT_THROW(global_resp(c.t, disque.entrepot, disque.statut), FinDeSaisie) << n;
    }
    // Only the three tables are checked, because they are written on quitting. The password
    // dialogue writes its file as soon as it succeeds, so the longer cuts do replace
    // donnee/mdp.txt.
    EXPECT_EQ(dossier.lire("donnee/articles.txt"), ARTICLES);
    EXPECT_EQ(dossier.lire("donnee/client.txt"), CLIENTS);
    EXPECT_EQ(dossier.lire("donnee/promotion.txt"), PROMOTIONS);
}

TEST_F(SessionResponsable, UnFichierLuEnPartieEstGardeAvantSaLigneDeSauvegarde) {
    // The second row has "x" where the kitty should be and can't be read. Only client 1 is loaded,
    // and a plain save would therefore lose the text of the other row; that is why the old file
    // has to be kept under .bak.
    dossier.ecrire("donnee/client.txt", "1 12.50 0\n2 x 1\n");
    SourceMemoire entree("14\n");
    PuitsMemoire flux;  // both streams, to see their order
    Terminal t(entree, flux, flux);
    global_resp(t, disque.entrepot, disque.statut);
    // Pushes out what the terminal still holds before the sink is read; the text would otherwise
    // risk being incomplete.
    t.vider();
    EXPECT_EQ(flux.texte(), CHOIX +
                                "Attention : des enregistrements de donnee/client.txt n'ont pas pu "
                                "être lus ; l'ancien fichier est conservé dans "
                                "donnee/client.txt.bak.\n" +
                                AU_REVOIR);
    // The saved file contains just the row that could be read, while the .bak copy keeps the
    // original bytes, including the unreadable row. Checking both shows that the copy was taken
    // before the file was rewritten.
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 12.50 0\n");
    EXPECT_EQ(dossier.lire("donnee/client.txt.bak"), "1 12.50 0\n2 x 1\n");
}

TEST(SessionSansDossier, SeulesLesSauvegardesReussiesSontAnnoncees) {
    DossierDeTravail dossier;
    StockageReel disque;
    // With the folder gone the tables can neither be loaded nor saved. The session must still run:
    // choice 2 lists an empty client table and choice 14 ends with the goodbye alone, without a
    // single save line.
    std::filesystem::remove_all(dossier.chemin() / "donnee");
    Console c("2\n14\n");
    global_resp(c.t, disque.entrepot, disque.statut);
    EXPECT_EQ(c.out(), CHOIX +
                           "\t Liste des clients\n\t NumClient\t Cagnotte\t Etat\n"
                           "\t Fin de la liste !\n" +
                           CHOIX + "Au revoir !\n");
    EXPECT_EQ(c.err(),
              std::string("fopen: No such file or directory\nfopen: No such file or directory\n"
                          "Problème ouverture fichier"
                          "\n Problème ouverture ficher\n") +
                  AUCUNE_MODIFICATION);
    // A failed save must not create the folder as a side effect, and the failure has to show in
    // the status, which ends at 1.
    EXPECT_FALSE(dossier.existe("donnee"));
    EXPECT_EQ(disque.statut, 1);
}

// ---- clients ----

TableClients troisClients() {
    TableClients clients{};
    const int32_t numeros[] = {10, 20, 30};
    // The float nearest to 12.345 lies slightly above it, so two decimals give 12.35 and not
    // 12.34. The expected rows for client 30 depend on this.
    const float cagnottes[] = {1.5f, 0, 12.345f};
    // State 2 is there beside the usual 0 and 1 to show that a nonzero state is kept as it is when
    // displayed or saved, and counts as suspended in the kitty dialogue.
    const int32_t etats[] = {0, 1, 2};
    for (std::size_t i = 0; i < 3; ++i) {
        clients.numClient[i] = numeros[i];
        clients.cagnotte[i] = cagnottes[i];
        clients.etat[i] = etats[i];
    }
    clients.nb = 3;
    return clients;
}

// One scripted run of a client dialogue. The common signature lets displays, removals and state
// changes go through the same checks; a display is expected to leave the table's encoded text as
// it was.
struct DialogueClient {
    const char* nom;
    std::function<void(Terminal&, TableClients&, OperationsClients&)> dialogue;
    TableClients avant;
    const char* saisie;
    std::string sortie;
    std::string erreurs;
    std::string apres;  // the table as the client file would hold it
};

// The dialogue's bytes and the table it leaves; and what it recorded for the save, which makes
// the same change again on the table it started from, one operation at most.
void verifier(const DialogueClient& cas) {
    Console c(cas.saisie);
    // Works on a copy, because the starting table is needed again below, for the comparison and
    // for the replay.
    TableClients clients = cas.avant;
    OperationsClients faites;
    cas.dialogue(c.t, clients, faites);
    EXPECT_EQ(c.out(), cas.sortie) << cas.nom;
    EXPECT_EQ(c.err(), cas.erreurs) << cas.nom;
    EXPECT_EQ(encoder(clients), cas.apres) << cas.nom;
    // Whether an operation is due is decided by the encoded text: a table that reads the same
    // before and after must have recorded nothing, otherwise exactly one operation. A refused or
    // declined dialogue that still recorded something would fail here even if its output were
    // right.
    EXPECT_EQ(faites.size(), encoder(cas.avant) == cas.apres ? 0U : 1U) << cas.nom;
    // Replays the recorded operations on the starting table. Each must be accepted and the result
    // must match the dialogue's own, so the dialogue and the recorded operation can't drift apart.
    TableClients rejouee = cas.avant;
    for (const OperationClient& operation : faites)
        EXPECT_EQ(appliquer(rejouee, operation), RefusOperation::aucun) << cas.nom;
    EXPECT_EQ(encoder(rejouee), cas.apres) << cas.nom;
}

const std::string TROIS = "10 1.50 0\n20 0.00 1\n30 12.35 2\n";

// Each display with no row kept from before.
void un_client(Terminal& t, const TableClients& clients, OperationsClients&) {
    TextesClients textes;
    affichUnClient(t, clients, textes);
}
void liste_clients(Terminal& t, const TableClients& clients, OperationsClients&) {
    TextesClients textes;
    affichClients(t, clients, textes);
}
const std::string ENTETE_CLIENTS = "\t NumClient\t Cagnotte\t Etat\n";

TEST(AffichageClients, UnClientOuLaListe) {
    // In "absent", x is refused on the error stream and 11 is then looked up without success,
    // which ends the dialogue with no second question. "vide" searches for 0 in a table with no
    // rows: the search has to stop at the row count, or a zeroed unused slot would pass for client
    // 0.
    const DialogueClient cas[] = {
        {"un", un_client, troisClients(), "30\n",
         "Veuillez entrer le numéro du client à rechercher : " + ENTETE_CLIENTS +
             "\t 30\t\t 12.35\t\t 2\n\n",
         "", TROIS},
        {"absent", un_client, troisClients(), "x\n11\n",
         "Veuillez entrer le numéro du client à rechercher : \t Client introuvable\n", ERREUR_INT,
         TROIS},
        {"vide", un_client, TableClients{}, "0\n",
         "Veuillez entrer le numéro du client à rechercher : \t Client introuvable\n", "", ""},
        {"liste", liste_clients, troisClients(), "",
         "\t Liste des clients\n" + ENTETE_CLIENTS +
             "\t 10\t\t 1.50\t\t 0\n\n\t 20\t\t 0.00\t\t 1\n\n\t 30\t\t 12.35\t\t 2\n\n"
             "\t Fin de la liste !\n",
         "", TROIS},
        {"liste vide", liste_clients, TableClients{}, "",
         "\t Liste des clients\n" + ENTETE_CLIENTS + "\t Fin de la liste !\n", "", ""},
    };
    for (const DialogueClient& c : cas)
        verifier(c);
}

TEST(AjoutClient, UnNumeroPresentEstRedemandePuisLeClientCommenceAZero) {
    // 4 is already taken, "abc" is no number and 0 is accepted. Each refusal goes to the error
    // stream and replaces the prompt, so the question appears only once in the normal output.
    Console c("4\nabc\n0\n");
    TableClients clients{};
    clients.numClient[0] = 4;
    clients.cagnotte[0] = 3.5f;
    clients.etat[0] = 1;
    clients.nb = 1;
    OperationsClients faites;
    affichAjoutClient(c.t, clients, faites);
    // The new row goes after the existing one with an empty kitty and state 0, and client 4 keeps
    // its 3.50 and its state.
    EXPECT_EQ(encoder(clients), "4 3.50 1\n0 0.00 0\n");
    ASSERT_EQ(faites.size(), 1U);
    EXPECT_EQ(faites[0].sorte, OperationClient::Sorte::ajout);
    EXPECT_EQ(faites[0].numClient, 0);
    EXPECT_EQ(c.out(), "Veuillez entrer le numéro du nouveau client : ");
    EXPECT_EQ(c.err(),
              "\033[31mERREUR : Client déjà existant. Veuillez entrer un numéro valide :\033[0m " +
                  ERREUR_INT);
}

TEST(SuppressionClient, ConfirmeeRefuseeEtRedemandee) {
    const std::string invite = "Entrez le numéro du client : ";
    const std::string question =
        "Êtes-vous sur de vouloir supprimer ce client ? ( Oui = 1 / Non = 0 ) : ";
    // The "non" case goes through both questions. 99 is unknown and is asked again, 20 is found,
    // then 2, "-1 1" and "oui" are each refused, and 0 declines. The 1 after -1 must be thrown
    // away with its line, because reading it as the next answer would confirm the removal.
    const DialogueClient cas[] = {
        {"premiere", suppressionClient, troisClients(), "10\n1\n",
         invite + question + "\033[32mLe client 10 a été supprimé avec succès.\033[0m\n", "",
         "20 0.00 1\n30 12.35 2\n"},
        {"derniere", suppressionClient, troisClients(), "30\n1\n",
         invite + question + "\033[32mLe client 30 a été supprimé avec succès.\033[0m\n", "",
         "10 1.50 0\n20 0.00 1\n"},
        // A number on two rows, as a hand-edited file may hold: its first row goes.
        {"repete", suppressionClient, fichier_clients({{5, 1, 0}, {7, 2, 1}, {5, 3, 0}}), "5\n1\n",
         invite + question + "\033[32mLe client 5 a été supprimé avec succès.\033[0m\n", "",
         "7 2.00 1\n5 3.00 0\n"},
        {"non", suppressionClient, troisClients(), "99\n20\n2\n-1 1\noui\n0\n",
         invite + question + "\t Le client 20 n'a pas été supprimé.\n",
         "\033[31mERREUR : Client 99 non trouvé. Veuillez entrer un numéro valide :\033[0m " +
             ERREUR_OUI_NON + ERREUR_OUI_NON + ERREUR_OUI_NON,
         TROIS},
    };
    for (const DialogueClient& c : cas)
        verifier(c);
}

TEST(EtatCagnotte, SuspendreEtReactiver) {
    const std::string invite = "Entrez le numéro du client : ";
    const std::string active =
        "La cagnotte du client n'est pas suspendu, voulez-vous le suspendre ? ( Oui = 1 / Non = 0 "
        ") : ";
    const auto suspendue = [](int32_t numero) {
        return "La cagnotte du client " + std::to_string(numero) +
               " est suspendue, voulez-vous l'activer à nouveau ? ( Oui = 1 / Non = 0 ) : ";
    };
    const std::string inchange = "La cagnotte n'a pas été changé. Au revoir ! \n";
    // The question depends on the current state: 0 offers to suspend, anything else offers to
    // reactivate. Client 30 starts at 2 and comes back to 0, not to 1. Answering 0 leaves the
    // table alone, and an invalid answer such as 3 is asked again first.
    const DialogueClient cas[] = {
        {"suspendre", affichModifClient, troisClients(), "10\n1\n",
         invite + active + "La cagnotte est maintenant suspendu\n", "",
         "10 1.50 1\n20 0.00 1\n30 12.35 2\n"},
        {"reactiver", affichModifClient, troisClients(), "5\n20\n1\n",
         invite + suspendue(20) + "La cagnotte n'est plus suspendu\n",
         "\033[31mERREUR : Client non trouvé. Veuillez entrer un numéro valide :\033[0m ",
         "10 1.50 0\n20 0.00 0\n30 12.35 2\n"},
        {"etat 2", affichModifClient, troisClients(), "30\n1\n",
         invite + suspendue(30) + "La cagnotte n'est plus suspendu\n", "",
         "10 1.50 0\n20 0.00 1\n30 12.35 0\n"},
        {"non", affichModifClient, troisClients(), "10\n3\n0\n", invite + active + inchange,
         ERREUR_OUI_NON, TROIS},
        {"non suspendue", affichModifClient, troisClients(), "20\n0\n",
         invite + suspendue(20) + inchange, "", TROIS},
    };
    for (const DialogueClient& c : cas)
        verifier(c);
}

// ---- articles ----

TEST(AffichageArticle, PremiereLigneDeLaReference) {
    // Both rows carry reference 4. The 9s in the second one would show up in the output if the
    // search returned it instead of the first.
    TableArticles articles{};
    articles.nb = 2;
    articles.ref = {{4, 4}};
    articles.poids = {{1.5f, 9}};
    articles.volume = {{0.25f, 9}};
    articles.prix = {{12.345f, 9}};
    const std::string invite = "Entrez la référence de l'article à rechercher : ";
    struct Cas {
        int32_t nb;
        const char* saisie;
        std::string sortie;
    };
    // The last case sets the row count to 0 but leaves the arrays filled. Reference 4 must then be
    // reported as missing, since rows beyond the count don't exist for the search.
    for (const Cas& cas :
         {Cas{2, "4\n", invite + "\t Ref\t Poids\t Volume\t Prix\n\t 4\t 1.50\t 0.25\t  12.35\n\n"},
          Cas{2, "5\n", invite + "\t Article introuvable\n"},
          Cas{0, "4\n", invite + "\t Article introuvable\n"}}) {
        articles.nb = cas.nb;
        Console c(cas.saisie);
        affichUnArticle(c.t, articles);
        EXPECT_EQ(c.out(), cas.sortie) << cas.saisie;
    }
}

// Articles 1, 2 and 3, each with its reference for weight, volume and price.
TableArticles troisArticles() {
    return catalogue({{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}});
}

TEST(AjoutArticle, UneReferencePresenteEstRedemandee) {
    // 2 and 3 are already present and x is no number, so 7 becomes the reference. The weight 0.5
    // and the volume 1.5 are read from a single line, then -2 is refused as a price and 4.99 is
    // kept. The expected error text follows that same order.
    Console c("2\n3\nx\n7\n0.5 1.5\n-2\n4.99\n");
    TableArticles table = troisArticles();
    affichAjoutArticle(c.t, table, CAPACITE_TABLE);
    EXPECT_EQ(encoder(table),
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
    // Reference 100 has to be absent for the dialogue to go past its first question. The rows
    // below use references from 0 up, so this holds as long as CAPACITE_TABLE is at most 100.
    Console c("100\n1\n1\n1\n");
    TableArticles table{};
    for (int32_t i = 0; i < CAPACITE_TABLE; ++i) {
        table.ref[rang(i)] = i;
        table.poids[rang(i)] = table.volume[rang(i)] = table.prix[rang(i)] = 1;
    }
    table.nb = CAPACITE_TABLE;
    const std::string avant = encoder(table);
    affichAjoutArticle(c.t, table, CAPACITE_TABLE);
    EXPECT_EQ(table.nb, CAPACITE_TABLE);
    EXPECT_EQ(encoder(table), avant);
    // The full table is noticed only after the four answers have been read, unlike the client and
    // reduction additions, which refuse before asking anything.
    EXPECT_EQ(c.err(), "Tableau plein !");
    EXPECT_EQ(c.out(),
              "Entrez la ref du nouveau produit : Entrez le poids du nouveau produit : "
              "Entrez le volume du nouveau produit : Entrez le prix du nouveau produit : ");
}

TEST(SuppressionArticle, DecaleLesLignesSuivantesOuNeChangeRien) {
    struct Cas {
        TableArticles avant;
        const char* saisie;
        const char* apres;
        const char* erreurs;
    };
    // An unknown reference isn't asked again: -1 is refused as a number, then 9 ends the dialogue
    // with an error and an unchanged table. With reference 4 on two rows only the first goes, and
    // the second moves up into its place. Success prints nothing, so the normal output is the
    // prompt in all five cases.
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
        TableReductions reductions;
        affichSupprimerArticle(console.t, table, reductions);
        EXPECT_EQ(encoder(table), c.apres) << c.saisie;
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
    // Reference 9 doesn't exist, yet the three values are still asked and checked, -4 being
    // refused on the way, before the error appears. In the last case the rest of the reference's
    // line, "5 6 7", is dropped, so row one becomes 8, 9 and 10. The three values may share a
    // line, as "8 9 10" does. Zero is valid for each of them.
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
        affichModifierArticle(console.t, table);
        EXPECT_EQ(encoder(table), c.apres) << c.saisie;
        EXPECT_EQ(console.err(), c.erreurs) << c.saisie;
        EXPECT_EQ(console.out(), questions) << c.saisie;
    }
}

// ---- reductions ----

class AjoutReduction : public testing::Test {
  protected:
    // Two articles at prices 10 and 100, so that the reduced prices are easy to work out by hand.
    // Weight and volume play no part in a reduction.
    AjoutReduction() {
        articles.nb = 2;
        articles.ref[0] = 1;
        articles.prix[0] = 10.0f;
        articles.ref[1] = 2;
        articles.prix[1] = 100.0f;
        articles.poids.fill(1);
        articles.volume.fill(1);
    }
    TableArticles articles{};
    TableReductions reductions{};
};

const std::string INVITE_REF = "A quel article voulez-vous ajouter une promotion : ";
const std::string INVITE_POURCENTAGE = "Entrez le pourcentage pourcentage : ";
const std::string REFUS_POURCENTAGE = "\033[31mERREUR : Entrez un nombre correcte ! : \033[0m";
const std::string REUSSI = "\n\t\033[32mModification réussi !\033[0m\n\n";

TEST_F(AjoutReduction, RefusDeLaReferenceEtDuPourcentage) {
    // 7 is an unknown reference and -1 no valid number; their refusals go to different streams. "2
    // 9" selects article 2 and drops the 9, which would otherwise be taken as the percentage.
    // Seven percentages are then refused: negative, above 100, not a number, 12.5 written in two
    // ways, 1e39, which is too large for a float, and nan. 20 is accepted, the 30 is ignored, and
    // 100 becomes 80.
    Console c("7\n-1\n2 9\n-5\n100.5\nabc\n12.5\n1.25e1\n1e39\nnan\n20 30\n");
    creerReduc(c.t, reductions, CAPACITE_TABLE, articles);
    EXPECT_EQ(c.out(), INVITE_REF + "\033[31mERREUR : Entrez une référence existante ! : \033[0m" +
                           INVITE_POURCENTAGE + REFUS_POURCENTAGE + REFUS_POURCENTAGE +
                           REFUS_POURCENTAGE + REFUS_POURCENTAGE + REFUS_POURCENTAGE +
                           REFUS_POURCENTAGE + REFUS_POURCENTAGE + REUSSI);
    EXPECT_EQ(c.err(), ERREUR_INT);
    EXPECT_EQ(encoder(reductions), "2\t20\n");
    EXPECT_EQ(articles.prix[1], 80.0f);
    EXPECT_EQ(articles.prix[0], 10.0f);
}

TEST_F(AjoutReduction, PourcentagesEntiersAcceptes) {
    struct Cas {
        const char* saisie;
        int32_t pourcentage;
        float prix;
    };
    // What counts is the value, not the spelling: "12.0" and "1e1" are whole numbers, and
    // 12.0000001 becomes exactly 12 once stored as a float, so 10.00 drops to 8.80. Both ends of
    // the range are allowed. A reduction of 0 still adds a row, and one of 100 brings the price to
    // 0.
    for (const Cas& cas :
         {Cas{"1\n20\n", 20, 8.0f}, Cas{"1\n12.0\n", 12, 8.8f}, Cas{"1\n12.0000001\n", 12, 8.8f},
          Cas{"1\n1e1\n", 10, 9.0f}, Cas{"1\n0\n", 0, 10.0f}, Cas{"1\n100\n", 100, 0.0f}}) {
        // The tables are shared by all the cases, so the price and the row count are put back
        // first; otherwise reductions would pile up on the same article.
        articles.prix[0] = 10.0f;
        reductions.nb = 0;
        Console c(cas.saisie);
        creerReduc(c.t, reductions, CAPACITE_TABLE, articles);
        EXPECT_EQ(c.out(), INVITE_REF + INVITE_POURCENTAGE + REUSSI) << cas.saisie;
        EXPECT_EQ(reductions.nb, 1);
        EXPECT_EQ(reductions.pourcentage[0], cas.pourcentage) << cas.saisie;
        EXPECT_EQ(articles.prix[0], cas.prix) << cas.saisie;
    }
}

// Fills the table in the order given, using nb as the next free row. Repeated references are kept,
// which the removal tests need. Nothing checks the capacity here, so the list must fit in the
// table.
TableReductions reductions_de(std::initializer_list<std::pair<int32_t, int32_t>> lignes) {
    TableReductions table{};
    for (const auto& [ref, pourcentage] : lignes) {
        table.ref[rang(table.nb)] = ref;
        table.pourcentage[rang(table.nb)] = pourcentage;
        ++table.nb;
    }
    return table;
}

TEST(SuppressionReduction, PremiereLigneDeLaReferenceEtPrixRendu) {
    const std::string demande =
        "Entrez la référence de l'article auquel il faut supprimer la réduction : ";
    const std::string reussi = "\n\t\033[32mSuppression réussi !\033[0m\n";
    const std::string perdu =
        "\tLe prix d'origine ne peut pas être retrouvé : modifiez le prix de l'article.\n";
    // A 10 % then a 20 % reduction on article 1 (now 9.00 after the first), 50 % on article 2.
    const TableArticles deuxArticles = catalogue({{1, 1, 1, 9.0f}, {2, 1, 1, 5.0f}});
    const TableReductions troisReductions = reductions_de({{1, 10}, {2, 50}, {1, 20}});
    // One article whose reduction is about to be removed, plus a reduction on reference 3 that
    // must stay behind as the only row.
    const auto prixPerdu = [](int32_t pourcentage, float prix) {
        return std::pair{catalogue({{1, 1, 1, prix}}), reductions_de({{1, pourcentage}, {3, 5}})};
    };
    struct Cas {
        const char* nom;
        std::pair<TableArticles, TableReductions> avant;
        const char* saisie;
        const char* reductionsApres;
        std::vector<float> prixApres;
        std::string sortie;
        std::string erreurs;
    };
    // The old price is found by dividing by what the reduction left: 9.00 / 0.90 gives 10.00 and
    // 5.00 / 0.50 gives 10.00. That is impossible at 100 %, where the divisor is 0, at 150 %,
    // where it is negative, and for 3e38 at 50 %, because 6e38 exceeds the largest float, about
    // 3.4e38. The reduction is then removed anyway, the price stays and a message says so. If the
    // article itself is gone there is no price to restore and no message.
    for (const Cas& cas : {
             Cas{"première ligne de l'article 1",
                 {deuxArticles, troisReductions},
                 "1\n",
                 "2\t50\n1\t20\n",
                 {10.0f, 5.0f},
                 demande + reussi,
                 ""},
             Cas{"ligne du milieu",
                 {deuxArticles, troisReductions},
                 "2\n",
                 "1\t10\n1\t20\n",
                 {9.0f, 10.0f},
                 demande + reussi,
                 ""},
             Cas{"dernière ligne, après une référence sans réduction",
                 {catalogue({{1, 1, 1, 8.0f}, {2, 1, 1, 5.0f}}), reductions_de({{2, 50}, {1, 20}})},
                 "3\nx\n1\n",
                 "2\t50\n",
                 {10.0f, 5.0f},
                 demande + "\033[31mERREUR : Entrez une référence qui a une réduction ! : \033[0m" +
                     reussi,
                 ERREUR_INT},
             Cas{"100 % d'un prix de 0",
                 prixPerdu(100, 0.0f),
                 "1\n",
                 "3\t5\n",
                 {0.0f},
                 demande + reussi + perdu,
                 ""},
             Cas{"150 %",
                 prixPerdu(150, 2.0f),
                 "1\n",
                 "3\t5\n",
                 {2.0f},
                 demande + reussi + perdu,
                 ""},
             Cas{"un prix qui ne tiendrait plus",
                 prixPerdu(50, 3e38f),
                 "1\n",
                 "3\t5\n",
                 {3e38f},
                 demande + reussi + perdu,
                 ""},
             Cas{"un prix qui tient encore",
                 prixPerdu(50, 1e38f),
                 "1\n",
                 "3\t5\n",
                 {2e38f},
                 demande + reussi,
                 ""},
             Cas{"article supprimé entre-temps",
                 {catalogue({{2, 1, 1, 5.0f}}), reductions_de({{1, 100}})},
                 "1\n",
                 "",
                 {5.0f},
                 demande + reussi,
                 ""},
         }) {
        // The binding copies the pair, so cas.avant keeps the starting tables and can supply the
        // expected ones below.
        auto [articles, reductions] = cas.avant;
        Console c(cas.saisie);
        affichSuprReduc(c.t, reductions, articles);
        EXPECT_EQ(encoder(reductions), cas.reductionsApres) << cas.nom;
        // Only the leading prices are replaced; the rest of the table must match the start. Prices
        // are compared exactly as floats, since the encoded text would hide differences smaller
        // than a hundredth.
        TableArticles attendu = cas.avant.first;
        for (std::size_t i = 0; i < cas.prixApres.size(); ++i)
            attendu.prix[i] = cas.prixApres[i];
        EXPECT_EQ(articles.prix, attendu.prix) << cas.nom;
        EXPECT_EQ(encoder(articles), encoder(attendu)) << cas.nom;
        EXPECT_EQ(c.out(), cas.sortie) << cas.nom;
        EXPECT_EQ(c.err(), cas.erreurs) << cas.nom;
    }
}

// ---- dialogues that cannot succeed ----

TEST(DialoguesResponsable, RienNEstDemandeQuandIlsNePeuventAboutir) {
    struct Tables {
        TableClients clients{};
        TableArticles articles{};
        TableReductions reductions{};
    };
    Tables clientsPleins;
    clientsPleins.clients.nb = CAPACITE_TABLE;
    Tables reductionsPleines;
    reductionsPleines.reductions.nb = CAPACITE_TABLE;
    reductionsPleines.articles = catalogue({{1, 1, 1, 10}, {2, 1, 1, 100}});
    // Both obstacles at once: no room for a reduction and no article to put it on. The expected
    // message fixes the order of the checks, with the full table reported first.
    Tables pleinesSansArticle;
    pleinesSansArticle.reductions.nb = CAPACITE_TABLE;
    Tables sansReduction;
    sansReduction.articles = reductionsPleines.articles;
    const std::string aucunClient = "\033[31mERREUR : Aucun client enregistré.\033[0m\n";
    const std::string reductionsPleinesErreur = "\033[31mERREUR : Tableau pleins !\n \033[0m";
    using Dialogue = std::function<void(Terminal&, Tables&)>;
    // The three client dialogues record into this one list, and it is never cleared between cases,
    // so it must still be empty after each of them.
    OperationsClients faites;
    const Dialogue ajoutClient = [&](Terminal& t, Tables& s) {
        affichAjoutClient(t, s.clients, faites);
    };
    const Dialogue suppression = [&](Terminal& t, Tables& s) {
        suppressionClient(t, s.clients, faites);
    };
    const Dialogue etat = [&](Terminal& t, Tables& s) { affichModifClient(t, s.clients, faites); };
    const Dialogue ajoutReduction = [](Terminal& t, Tables& s) {
        creerReduc(t, s.reductions, CAPACITE_TABLE, s.articles);
    };
    const Dialogue retraitReduction = [](Terminal& t, Tables& s) {
        affichSuprReduc(t, s.reductions, s.articles);
    };
    struct Cas {
        const char* nom;
        Tables tables;
        Dialogue dialogue;
        std::string erreur;
    };
    for (const Cas& cas : {
             Cas{"ajout d'un client, table pleine", clientsPleins, ajoutClient,
                 "\033[31mERREUR : Tableau plein !\033[0m\n"},
             Cas{"suppression d'un client, table vide", Tables{}, suppression, aucunClient},
             Cas{"état de la cagnotte, table vide", Tables{}, etat, aucunClient},
             Cas{"ajout d'une réduction, table pleine", reductionsPleines, ajoutReduction,
                 reductionsPleinesErreur},
             Cas{"ajout d'une réduction, table pleine et catalogue vide", pleinesSansArticle,
                 ajoutReduction, reductionsPleinesErreur},
             Cas{"ajout d'une réduction, catalogue vide", Tables{}, ajoutReduction,
                 "\033[31mERREUR : Aucun article dans le catalogue.\033[0m\n"},
             Cas{"retrait d'une réduction, table vide", sansReduction, retraitReduction,
                 "\033[31mERREUR : Aucune réduction enregistrée.\033[0m\n"},
         }) {
        Tables tables = cas.tables;
        // A single answer is left waiting. If a dialogue consumed it, the lireEntier call further
        // down would find no 1 to return.
        Console c("1\n");
        cas.dialogue(c.t, tables);
        EXPECT_EQ(c.out(), "") << cas.nom;
        EXPECT_EQ(c.err(), cas.erreur) << cas.nom;
        EXPECT_EQ(c.t.lireEntier(), 1) << cas.nom;  // nothing was read
        EXPECT_EQ(encoder(tables.clients), encoder(cas.tables.clients)) << cas.nom;
        EXPECT_EQ(encoder(tables.articles), encoder(cas.tables.articles)) << cas.nom;
        EXPECT_EQ(encoder(tables.reductions), encoder(cas.tables.reductions)) << cas.nom;
        EXPECT_TRUE(faites.empty()) << cas.nom;
    }
}

// ---- password ----

class ChangementMotDePasse : public testing::Test {
  protected:
    // Starts from a known password file, so a test can tell whether the dialogue replaced it or
    // left it alone.
    ChangementMotDePasse() { dossier.ecrire("donnee/mdp.txt", ANCIEN); }
    static constexpr const char* ANCIEN = "Khoor 3";  // "Hello"
    DossierDeTravail dossier;
    StockageReel disque;
};

const std::string ENTREE_MDP =
    "\t /!/ Vous entrez dans le menu de modification du mot de passe /!/\n"
    "\t Êtes-vous sur de vouloir changer le mot de passe ?\n Si oui, entrez 1 et sinon entrez 0\n";
const std::string NOUVEAU_MDP =
    "Veuillez entrer le nouveau mot de passe.\n\n\tMAXIXMUM 20 CARACTERES ET SEULEMENT DES "
    "LETTRES\n\t";
const std::string CONFIRMATION = "Veuillez entrer à nouveau le mot de passe.\n\t";
const std::string DECALAGE = "\t Veuillez entrer le nouveau décalage\n";
const std::string MODIFIE = "\t\033[32mMot de passe modifié avec succès!\033[0m\n";
const std::string ECHEC = "\t/!/ Erreur lors du changement de mot de passe. /!/\n";

TEST_F(ChangementMotDePasse, Transcriptions) {
    const std::string vingt = "Abcdefghijklmnopqrst";
    const std::string valeurInvalide =
        "\033[31mERREUR : /!/ Entrez une valeur valide : /!/ \033[0m";
    const std::string differents = "\tLes mot de passe ne sont pas identiques !\n";
    struct Cas {
        std::string saisie;
        std::string sortie;
        std::string erreurs;
        std::string fichier;
    };
    // The password and its confirmation are words, so they may share a line, even with the answer
    // 1. The shift is stored as typed but works modulo 26: 27 turns Secret into Tfdsfu just as 1
    // does, and 26 leaves it readable. Non-letters are accepted and kept unshifted. A first entry
    // of 21 characters ends the dialogue at once, whereas a mismatch is only reported after the
    // shift has been asked. Twenty letters against the same twenty plus one don't match, so the
    // confirmation isn't cut to length.
    const Cas cas[] = {
        {"0\n", ENTREE_MDP + "\t Vous quittez le menu de modification du mot de passe.\n", "",
         ANCIEN},
        {"2\n-1\nun\n0\n",
         ENTREE_MDP + "\t Vous quittez le menu de modification du mot de passe.\n",
         valeurInvalide + valeurInvalide + valeurInvalide, ANCIEN},
        {"1 Secret\nSecret\n1\n", ENTREE_MDP + NOUVEAU_MDP + CONFIRMATION + DECALAGE + MODIFIE, "",
         "Tfdsfu 1"},
        {"1\nSecret Secret -1\nx\n27\n",
         ENTREE_MDP + NOUVEAU_MDP + CONFIRMATION + DECALAGE +
             "\t Veuillez entrer un nombre valide : \t Veuillez entrer un nombre valide : " +
             MODIFIE,
         "", "Tfdsfu 27"},
        {"1\nSe-cr3t! Se-cr3t! 0\n", ENTREE_MDP + NOUVEAU_MDP + CONFIRMATION + DECALAGE + MODIFIE,
         "", "Se-cr3t! 0"},
        {"1\nSecret Secret 26\n", ENTREE_MDP + NOUVEAU_MDP + CONFIRMATION + DECALAGE + MODIFIE, "",
         "Secret 26"},
        {"1\n" + vingt + "\n" + vingt + "\n2\n",
         ENTREE_MDP + NOUVEAU_MDP + CONFIRMATION + DECALAGE + MODIFIE, "",
         "Cdefghijklmnopqrstuv 2"},
        {"1\n" + vingt + "u\n", ENTREE_MDP + NOUVEAU_MDP + "\t /!/ Mot de passe trop long /!/ \n",
         "", ANCIEN},
        {"1\nSecret secret\n4\n", ENTREE_MDP + NOUVEAU_MDP + CONFIRMATION + DECALAGE + ECHEC,
         differents, ANCIEN},
        {"1\n" + vingt + " " + vingt + "u 4\n",
         ENTREE_MDP + NOUVEAU_MDP + CONFIRMATION + DECALAGE + ECHEC, differents, ANCIEN},
    };
    for (const Cas& c : cas) {
        // An earlier case may have changed the password, so the old one is written back before
        // each run; the cases expecting ANCIEN rely on it.
        dossier.ecrire("donnee/mdp.txt", ANCIEN);
        Console console(c.saisie);
        (void)affichModifMDP(console.t, disque.entrepot);
        EXPECT_EQ(console.out(), c.sortie) << c.saisie;
        EXPECT_EQ(console.err(), c.erreurs) << c.saisie;
        EXPECT_EQ(dossier.lire("donnee/mdp.txt"), c.fichier) << c.saisie;
    }
}

TEST_F(ChangementMotDePasse, LaConnexionSuivanteDemandeLeNouveau) {
    // A shift of 27 makes both Z and z wrap round to the start of the alphabet, while the digit
    // and the hyphen stay as they are. The login has to undo all of that.
    Console change("1\nZ9-zebre Z9-zebre 27\n");
    (void)affichModifMDP(change.t, disque.entrepot);
    struct Cas {
        const char* saisie;
        int32_t resultat;
    };
    // The new password opens the session, the old one no longer does, and a difference in case
    // alone is enough to be refused. The leading newline stands for the end of the interface
    // choice's line.
    for (const Cas& cas : {Cas{"\nZ9-zebre\n", 0}, Cas{"\nHello\n", -2}, Cas{"\nz9-zebre\n", -2}}) {
        Console c(cas.saisie);
        EXPECT_EQ(affichageConnexion(c.t, disque.entrepot), cas.resultat) << cas.saisie;
    }
}

TEST_F(ChangementMotDePasse, FichierQuiNePeutEtreEcrit) {
    // Removing the folder makes the final write fail although every answer is valid. The dialogue
    // must then report the failure and not the success message, with the reason on the error
    // stream.
    std::filesystem::remove_all(dossier.chemin() / "donnee");
    Console c("1\nSecret Secret 3\n");
    (void)affichModifMDP(c.t, disque.entrepot);
    EXPECT_EQ(c.out(), ENTREE_MDP + NOUVEAU_MDP + CONFIRMATION + DECALAGE + ECHEC);
    EXPECT_EQ(c.err(), "Erreur lors de l'ouverture du fichier.\n");
}

// ---- the texts kept from one listing to the next ----

// The manager's tables and the texts their listings keep.
struct EtatResponsable {
    // The reductions start empty and the clients carry states 0, 1 and 2. The prices are chosen so
    // that later steps give round figures, such as 10 halved to 5 and restored.
    TableArticles articles = catalogue({{1, 1.5f, 2, 3}, {2, 2.5f, 1, 10}, {3, 0.5f, 0.5f, 1}});
    TableClients clients = fichier_clients({{10, 1.5f, 0}, {20, 0, 1}, {30, 12.35f, 2}});
    TableReductions reductions{};
    TextesArticles textesArticles;
    TextesClients textesClients;
    OperationsClients faites;
};

// Every kind of change to a catalogue or client row, each followed by both listings: one set of
// tables keeps its texts from step to step, the other has each step listed with none kept. Both
// write the same bytes, rows moved down by a removal and rows too long to keep included.
TEST(TextesGardes, ChaqueLigneDesListesSuitSesValeurs) {
    using Changement = std::function<void(Terminal&, EtatResponsable&)>;
    // Client 30's kitty as a session's save leaves it: credited by a paid cart, or debited.
    const auto poser = [](EtatResponsable& e, float cagnotte) {
        // Writes the kitty straight into the table without telling the kept texts, so a listing
        // has to notice the new value by itself. The index is used unchecked, which requires
        // client 30 to stay in the table; no step removes it.
        e.clients.cagnotte[rang(trouver_index_client(30, e.clients.numClient, e.clients.nb))] =
            cagnotte;
    };
    // The cart is valued from the catalogue as the earlier steps left it.
    const auto paye = [=](std::vector<Ligne> lignes) {
        // The cart is built when the step runs, not when the list of steps is made. The inner
        // lambda holds its own copies of the lines and of poser, so it stays valid after paye has
        // returned.
        return Changement([=](Terminal&, EtatResponsable& e) {
            Panier panier{};
            for (const Ligne& l : lignes)
                ajouter_ligne(panier, e.articles, l.ref, l.quantite);
            poser(e, cagnotte_panier(compte_client(e.clients, 30).solde, panier));
        });
    };
    const auto credit = [&](int32_t ref, int32_t quantite) { return paye({{ref, quantite}}); };
    // 1e30 with two decimals takes more than thirty characters, which makes the row one of those
    // too long to keep.
    const std::string enorme = formater("%.2f", static_cast<double>(1e30f));
    struct Etape {
        const char* nom;
        const char* saisie;
        Changement changer;
        std::string montre;  // a row the step's output holds, as the step left it
    };
    // The steps build on one another, so their order matters. Client 30 starts at 12.35: three of
    // article 2 at 10.00 earn a tenth of 30.00, giving 15.35; then 10.00 plus twice 3.00 earns
    // 1.60, giving 16.95; the debit of 1.25 leaves 15.70. The two removals include the heading in
    // the expected text, which proves that the next row has moved up to first place.
    const Etape etapes[] = {
        {"listes", "", [](Terminal&, EtatResponsable&) {}, "\t 2\t  2.50\t  1.00\t  10.00\n\n"},
        {"article ajouté", "4\n1\n2\n3\n",
         [](Terminal& t, EtatResponsable& e) { affichAjoutArticle(t, e.articles, CAPACITE_TABLE); },
         "\t 4\t  1.00\t  2.00\t  3.00\n\n"},
        {"article modifié", "1\n5\n6\n7\n",
         [](Terminal& t, EtatResponsable& e) { affichModifierArticle(t, e.articles); },
         "\t 1\t  5.00\t  6.00\t  7.00\n\n"},
        {"réduction", "2\n50\n",
         [](Terminal& t, EtatResponsable& e) {
             creerReduc(t, e.reductions, CAPACITE_TABLE, e.articles);
         },
         "\t 2\t  2.50\t  1.00\t  5.00\n\n"},
        {"réduction retirée", "2\n",
         [](Terminal& t, EtatResponsable& e) { affichSuprReduc(t, e.reductions, e.articles); },
         "\t 2\t  2.50\t  1.00\t  10.00\n\n"},
        {"premier article retiré", "1\n",
         [](Terminal& t, EtatResponsable& e) {
             affichSupprimerArticle(t, e.articles, e.reductions);
         },
         "\t Ref\t Poids\t Volume\t Prix\n\t 2\t  2.50\t  1.00\t  10.00\n\n"},
        {"article trop long à garder", "3\n1e30\n1e30\n1e30\n",
         [](Terminal& t, EtatResponsable& e) { affichModifierArticle(t, e.articles); },
         "\t 3\t  " + enorme + "\t  " + enorme + "\t  " + enorme + "\n\n"},
        {"client ajouté", "40\n",
         [](Terminal& t, EtatResponsable& e) { affichAjoutClient(t, e.clients, e.faites); },
         "\t 40\t\t 0.00\t\t 0\n\n"},
        {"état changé", "20\n1\n",
         [](Terminal& t, EtatResponsable& e) { affichModifClient(t, e.clients, e.faites); },
         "\t 20\t\t 0.00\t\t 0\n\n"},
        {"premier client retiré", "10\n1\n",
         [](Terminal& t, EtatResponsable& e) { suppressionClient(t, e.clients, e.faites); },
         "\t NumClient\t Cagnotte\t Etat\n\t 20\t\t 0.00\t\t 0\n\n"},
        {"cagnotte créditée", "", credit(2, 3), "\t 30\t\t 15.35\t\t 2\n\n"},
        {"cagnotte d'un panier de deux lignes", "", paye({{2, 1}, {4, 2}}),
         "\t 30\t\t 16.95\t\t 2\n\n"},
        {"cagnotte déduite", "",
         [=](Terminal&, EtatResponsable& e) {
             poser(e, compte_client(e.clients, 30).solde - 1.25f);
         },
         "\t 30\t\t 15.70\t\t 2\n\n"},
        {"cagnotte trop longue à garder", "", credit(3, 10000),
         // the few euros the kitty held are lost beside such a credit
         formater("\t 30\t\t %.2f\t\t 2\n\n", static_cast<double>(static_cast<float>(
                                                  part_cagnotte(prix_ligne(1e30f, 10000)))))},
        {"un client", "30\n",
         [](Terminal& t, EtatResponsable& e) { affichUnClient(t, e.clients, e.textesClients); },
         "\t 30\t\t"},
    };
    // Both sets start equal and receive the same changes, so any difference in output can only
    // come from the texts that one of them keeps.
    EtatResponsable garde;
    EtatResponsable neuf;
    for (const Etape& etape : etapes) {
        Console avecTextes(etape.saisie);
        etape.changer(avecTextes.t, garde);
        affichArticles(avecTextes.t, garde.articles, garde.textesArticles);
        affichClients(avecTextes.t, garde.clients, garde.textesClients);
        Console sansTextes(etape.saisie);
        // Dropped before the change and not after it, because a step may itself display a client
        // using these texts.
        neuf.textesArticles = TextesArticles{};
        neuf.textesClients = TextesClients{};
        etape.changer(sansTextes.t, neuf);
        affichArticles(sansTextes.t, neuf.articles, neuf.textesArticles);
        affichClients(sansTextes.t, neuf.clients, neuf.textesClients);
        // Comparing the two runs alone would miss a mistake common to both, which is why the
        // expected row is also searched for below.
        EXPECT_EQ(avecTextes.out(), sansTextes.out()) << etape.nom;
        EXPECT_EQ(avecTextes.err(), "") << etape.nom;
        // An empty string is found in any output, so a step without an expected row would pass the
        // search below without checking anything.
        ASSERT_FALSE(etape.montre.empty()) << etape.nom;
        EXPECT_NE(avecTextes.out().find(etape.montre), std::string::npos) << etape.nom;
    }
}

}  // namespace
