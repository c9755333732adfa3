/*
 * Runs the manager's side of the program: a password check, then a session that works on three
 * tables in memory and writes them back when the manager quits. global_resp opens the store, loads
 * articles, clients and reductions, then hands each menu choice to one dialogue, which asks its
 * questions, checks the answers and calls the core logic. Client changes are also recorded as
 * operations, because the save replays them on the client rows as they stand then, while articles
 * and reductions are saved from their tables. The password dialogue stands apart: it goes to the
 * store at once, without waiting for the quit choice.
 */
#include "app/interface/interface_resp.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/core_logic/client.hpp"
#include "app/core_logic/question.hpp"
#include "app/interface/rapports.hpp"

namespace {

// The middle of the menu, printed by affiche_resp between ENTETE_MENU and PIED_MENU. The numbers
// are plain text: each must match a case of the switch in global_resp, and nothing checks that
// they agree.
constexpr const char* CHOIX_RESP =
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
    "||\t14 : Quittez.\t\t\t\t\t\t||\n";

// Both the upper bound that menu_resp accepts and the case that ends global_resp. A new entry
// placed before it means changing the menu text, this value and the switch together.
constexpr int32_t CHOIX_QUITTER = 14;

constexpr const char* ERREUR_CONFIRMATION =
    "\033[31mERREUR : Veuillez entrer un choix valide ! : \033[0m";
constexpr const char* ARTICLE_NON_TROUVE = "\t Article non trouvé.\n";

// Accepts a client number that the table holds.
auto clientConnu(const TableClients& clients) {
    // The returned test holds a reference to the table, not a copy, so it must not outlive it; the
    // row count is read at each call.
    return [&clients](int32_t numero) {
        return trouver_index_client(numero, clients.numClient, clients.nb) >= 0;
    };
}

// `ligne` must be a row of the table, since nothing checks it here. The text is kept under the
// row's index with the values it was made from: a column added to the format must also go into
// valeurs_montrees, or the kept row could not be told from a changed one.
void afficherLigneClient(Terminal& t, const TableClients& clients, int32_t ligne,
                         TextesClients& textes) {
    const std::size_t i = rang(ligne);
    const int32_t numero = clients.numClient[i];
    const float cagnotte = clients.cagnotte[i];
    const int32_t etat = clients.etat[i];
    textes.ecrire(t, i, valeurs_montrees(numero, cagnotte, etat), [&](Destination& d) {
        formaterDans(d, "\t %d\t\t %.2f\t\t %d\n\n", numero, static_cast<double>(cagnotte), etat);
    });
}

// Saves the three tables all or nothing, the client rows as they stand then with the manager's
// changes replayed; a save that failed says so and is not reported as done. 1 when it failed.
int quitterResp(Terminal& t, Entrepot& entrepot, ChangementsResponsable& changements,
                const TableArticles& articles, const TableReductions& reductions) {
    // Articles and reductions have to be put into `changements` before the store is called, as
    // they are not recorded while the dialogues run. The client operations are already there,
    // added one by one during the session.
    sauvegardArticles(changements, articles);
    sauvegardeReduc(changements, reductions);
    const SauvegardeResponsable sauvegarde = entrepot.enregistrerResponsable(changements);
    signalerSauvegardeResponsable(t, sauvegarde);
    // The three success lines stand or fall together, because the save is all or nothing. The
    // synchronisation report concerns a write that was made, so it belongs to this branch too.
    if (sauvegarde.ecriture.reussie()) {
        t.ecrire("Sauvegarde des articles effectuée.\n");
        t.ecrire("Sauvegarde des clients effectuée.\n");
        t.ecrire("Sauvegarde des réductions effectuée.\n");
        signalerSynchro(t, sauvegarde.ecriture);
    }
    t.ecrire("Au revoir !\n");
    // The status comes from the whole save and not from `ecriture` alone, which decides just the
    // messages above.
    return sauvegarde.echec() ? 1 : 0;
}

}  // namespace

// ---- login and session ----

int32_t affichageConnexion(Terminal& t, Entrepot& entrepot) {
    // The entry is the next whole line, not what followed the interface choice on its own.
    t.ignorerLigne();
    t.ecrire("Entrer le mot de passe responsable : ");
    // A whole line is read here, so a space typed in the password is part of the entry.
    std::string saisie = t.lireLigneSecrete();
    Acces acces;
    // `acces` is read back in the -3 case alone, to explain why the store could not be reached.
    // Any code other than 0, -1 and -3 counts as a wrong password and comes out as -2.
    switch (decodageMDP(entrepot, saisie, &acces)) {
        case 0:
            t.ecrire("+--------------------------------------------+\n");
            t.ecrire("|| Mot de passe correct, bienvenue patron ! ||\n");
            t.ecrire("+--------------------------------------------+\n");
            return 0;
        case -1:
            t.ecrire("\t Problème ouverture fichier !\n");
            return -1;
        case -3:
            signalerAcces(t, acces);
            return -3;
        default:
            t.ecrire("+--------------------------------------------------+\n");
            t.ecrire("|| \tMot de passe incorrect, Au revoir ! \t||\n");
            t.ecrire("+--------------------------------------------------+\n");
            return -2;
    }
}

void affiche_resp(Terminal& t) {
    t.ecrire(ENTETE_MENU);
    t.ecrire(CHOIX_RESP);
    t.ecrire(PIED_MENU);
}

// Gives back a number from 0 to CHOIX_QUITTER. An entry such as 15 fails the test, so the whole
// menu is shown again before the next attempt. 0 passes the test though the menu does not list it,
// and global_resp answers it with a message and another turn of the loop.
int32_t menu_resp(Terminal& t) {
    affiche_resp(t);
    t.ecrire("Vous choisissez: ");
    return demander(
        t, [](Terminal& terminal) { return terminal.lireEntier(); },
        [](int32_t v) { return v >= 0 && v <= CHOIX_QUITTER; },
        [&] {
            affiche_resp(t);
            t.ecrire("Veuillez entrer un choix valide : ");
        });
}

// `statut` is raised to 1 and not lowered again, so a failed password change still counts after a
// successful final save. The caller sets its starting value.
void global_resp(Terminal& t, Entrepot& entrepot, int& statut) {
    // Declared before everything else so that it covers each way out, the early return included.
    // Locals are destroyed in reverse order, so it goes after the tables and the recorded changes.
    const FinDeSession fin(entrepot);
    // Nothing may be loaded before the store grants the manager session. On a refusal the menu is
    // not shown and no save is tried.
    if (const Acces acces = entrepot.ouvrir(SorteSession::responsable); !acces.accorde()) {
        signalerAcces(t, acces);
        statut = 1;
        return;
    }
    TableArticles articles;
    TableClients clients{};
    TableReductions reductions;
    TextesArticles textesArticles;
    TextesClients textesClients;
    // Each table follows the same three steps: load, report what the load met, then take the row
    // count from the result. The count must be set before any dialogue runs, since searches,
    // listings and capacity tests all rely on `nb`.
    const Chargement chargeArticles = chargementArticles(entrepot, articles, CAPACITE_TABLE);
    signalerChargement(t, Donnee::articles, chargeArticles);
    articles.nb = chargeArticles.lignes();
    const Chargement chargeClients = charger_clients(entrepot, clients, CAPACITE_TABLE);
    signalerChargement(t, Donnee::clients, chargeClients);
    clients.nb = chargeClients.lignes();
    const Chargement chargeReductions = chargementReduc(entrepot, reductions, CAPACITE_TABLE);
    signalerChargement(t, Donnee::reductions, chargeReductions);
    reductions.nb = chargeReductions.lignes();
    // Comes after the third load, because it tells the store that the loading stage as a whole is
    // over.
    entrepot.finirChargement();
    ChangementsResponsable changements;  // the changes to the client rows, replayed at the save
    // An alias and not a copy: what the client dialogues add to `faites` is what quitterResp later
    // hands to the store.
    OperationsClients& faites = changements.operations;

    // CHOIX_QUITTER is the one case that saves the tables and leaves. If an exception leaves a
    // dialogue, quitterResp is not reached and the changes made in memory are not written.
    for (;;) {
        switch (menu_resp(t)) {
            case 0:
                t.ecrire("Veuillez entrer un choix valide ! \n");
                break;
            case 1:
                affichUnClient(t, clients, textesClients);
                break;
            case 2:
                affichClients(t, clients, textesClients);
                break;
            case 3:
                affichAjoutClient(t, clients, faites);
                break;
            case 4:
                suppressionClient(t, clients, faites);
                break;
            case 5:
                affichModifClient(t, clients, faites);
                break;
            case 6:
                affichUnArticle(t, articles);
                break;
            case 7:
                affichArticles(t, articles, textesArticles);
                break;
            case 8:
                affichAjoutArticle(t, articles, CAPACITE_TABLE);
                break;
            case 9:
                affichSupprimerArticle(t, articles, reductions);
                break;
            case 10:
                affichModifierArticle(t, articles);
                break;
            case 11:
                creerReduc(t, reductions, CAPACITE_TABLE, articles);
                break;
            case 12:
                affichSuprReduc(t, reductions, articles);
                break;
            // The one dialogue here that is given the store itself. A failure marks the session as
            // failed but does not end it, and quitting later does not undo a password already
            // changed.
            case 13:
                if (affichModifMDP(t, entrepot) != 0) statut = 1;
                break;
            case CHOIX_QUITTER:
                // The session ends even when the save failed; `statut` and the messages of
                // quitterResp are what carry the failure out.
                if (quitterResp(t, entrepot, changements, articles, reductions) != 0) statut = 1;
                return;
        }
    }
}

// ---- clients ----

void affichUnClient(Terminal& t, const TableClients& clients, TextesClients& textes) {
    t.ecrire("Veuillez entrer le numéro du client à rechercher : ");
    // A negative index means that no row holds the number. This must be tested before the row is
    // shown, as afficherLigneClient uses the index directly.
    const int32_t ligne = trouver_index_client(verifInt(t), clients.numClient, clients.nb);
    if (ligne < 0) {
        t.ecrire("\t Client introuvable\n");
        return;
    }
    t.ecrire("\t NumClient\t Cagnotte\t Etat\n");
    afficherLigneClient(t, clients, ligne, textes);
}

void affichClients(Terminal& t, const TableClients& clients, TextesClients& textes) {
    t.ecrire("\t Liste des clients\n");
    t.ecrire("\t NumClient\t Cagnotte\t Etat\n");
    // With an empty table the loop does nothing and the heading is followed directly by the end
    // line.
    for (int32_t ligne = 0; ligne < clients.nb; ++ligne) {
        afficherLigneClient(t, clients, ligne, textes);
    }
    t.ecrire("\t Fin de la liste !\n");
}

void affichAjoutClient(Terminal& t, TableClients& clients, OperationsClients& faites) {
    // Tested before the question, so that the manager does not type a number that could not be
    // added.
    if (clients.nb >= CAPACITE_TABLE) {
        t.signaler("\033[31mERREUR : Tableau plein !\033[0m\n");
        return;
    }
    t.ecrire("Veuillez entrer le numéro du nouveau client : ");
    // The test is the reverse of clientConnu: a number is accepted when the search finds nothing.
    // If client 12 exists, entering 12 shows the error and asks again.
    const int32_t numero = demander(
        t, verifInt,
        [&](int32_t n) { return trouver_index_client(n, clients.numClient, clients.nb) < 0; },
        [&](int32_t) {
            t.signaler(
                "\033[31mERREUR : Client déjà existant. Veuillez entrer un numéro valide "
                ":\033[0m ");
        });
    // faireOperation takes both the table and the record, so the listing shows the new client at
    // once and the save can replay the addition. Writing to `clients` directly would leave the
    // change out of the save.
    faireOperation(clients, faites, {OperationClient::Sorte::ajout, numero, 0});
}

// Deletes by client number and not by row index, since the operation is replayed at the save on
// rows that may have moved or changed in the meantime.
void suppressionClient(Terminal& t, TableClients& clients, OperationsClients& faites) {
    // With no client, clientConnu would refuse every number and the question below could not be
    // answered, hence this way out first.
    if (clients.nb <= 0) {
        t.signaler("\033[31mERREUR : Aucun client enregistré.\033[0m\n");
        return;
    }
    t.ecrire("Entrez le numéro du client : ");
    const int32_t numero = demander(t, verifInt, clientConnu(clients), [&](int32_t absent) {
        t.signalerF(
            "\033[31mERREUR : Client %d non trouvé. Veuillez entrer un numéro valide :\033[0m ",
            absent);
    });
    t.ecrire("Êtes-vous sur de vouloir supprimer ce client ? ( Oui = 1 / Non = 0 ) : ");
    // A refusal leaves before faireOperation, so neither the table nor the record is touched.
    if (!demanderOuiNon(t, ERREUR_CONFIRMATION)) {
        t.afficher("\t Le client %d n'a pas été supprimé.\n", numero);
        return;
    }
    faireOperation(clients, faites, {OperationClient::Sorte::suppression, numero, 0});
    t.afficher("\033[32mLe client %d a été supprimé avec succès.\033[0m\n", numero);
}

// Flips the state of one kitty: the question, the recorded value and the closing message all
// follow from the state read before asking.
void affichModifClient(Terminal& t, TableClients& clients, OperationsClients& faites) {
    if (clients.nb <= 0) {
        t.signaler("\033[31mERREUR : Aucun client enregistré.\033[0m\n");
        return;
    }
    t.ecrire("Entrez le numéro du client : ");
    const int32_t numero = demander(t, verifInt, clientConnu(clients), [&](int32_t) {
        t.signaler(
            "\033[31mERREUR : Client non trouvé. Veuillez entrer un numéro valide :\033[0m ");
    });
    // The number has just been accepted by clientConnu and the table has not changed since, so the
    // index cannot be negative and needs no test.
    const int32_t ligne = trouver_index_client(numero, clients.numClient, clients.nb);
    // Any non-zero state counts as suspended, though this dialogue itself writes just 0 or 1.
    const bool suspendue = clients.etat[rang(ligne)] != 0;
    if (suspendue) {
        t.afficher(
            "La cagnotte du client %d est suspendue, voulez-vous l'activer à nouveau ? ( Oui = 1 "
            "/ Non = 0 ) : ",
            clients.numClient[rang(ligne)]);
    } else {
        t.ecrire(
            "La cagnotte du client n'est pas suspendu, voulez-vous le suspendre ? ( Oui = 1 / Non "
            "= 0 ) : ");
    }
    if (!demanderOuiNon(t, ERREUR_CONFIRMATION)) {
        t.ecrire("La cagnotte n'a pas été changé. Au revoir ! \n");
        return;
    }
    // The operation carries the state to reach, not an order to flip it. A suspended client (1)
    // gets 0 and an active one (0) gets 1, so replaying it gives the chosen state whatever the
    // stored row holds by then.
    faireOperation(clients, faites, {OperationClient::Sorte::etat, numero, suspendue ? 0 : 1});
    t.ecrire(suspendue ? "La cagnotte n'est plus suspendu\n"
                       : "La cagnotte est maintenant suspendu\n");
}

// ---- articles ----

void affichArticles(Terminal& t, const TableArticles& articles, TextesArticles& textes) {
    t.ecrire("\t Liste des articles\n\n");
    t.ecrire("\t Ref\t Poids\t Volume\t Prix\n");
    for (std::size_t i = 0; i < static_cast<std::size_t>(articles.nb); ++i) {
        const int32_t ref = articles.ref[i];
        const float poids = articles.poids[i];
        const float volume = articles.volume[i];
        const float prix = articles.prix[i];
        // The same arrangement as afficherLigneClient: the text is kept by row index, and the four
        // values listed must be the four that the formatter prints.
        textes.ecrire(t, i, valeurs_montrees(ref, poids, volume, prix), [&](Destination& d) {
            formaterDans(d, "\t %d\t  %.2f\t  %.2f\t  %.2f\n\n", ref, static_cast<double>(poids),
                         static_cast<double>(volume), static_cast<double>(prix));
        });
    }
}

void affichUnArticle(Terminal& t, const TableArticles& articles) {
    t.ecrire("Entrez la référence de l'article à rechercher : ");
    const int32_t ligne = trouver_index_article(verifInt(t), articles.ref, articles.nb);
    if (ligne < 0) {
        t.ecrire("\t Article introuvable\n");
        return;
    }
    const std::size_t i = rang(ligne);
    t.ecrire("\t Ref\t Poids\t Volume\t Prix\n");
    // Formatted directly, without the kept texts: this dialogue is not given them.
    t.afficher("\t %d\t %.2f\t %.2f\t  %.2f\n\n", articles.ref[i],
               static_cast<double>(articles.poids[i]), static_cast<double>(articles.volume[i]),
               static_cast<double>(articles.prix[i]));
}

// Fills an Article field by field, then leaves the decision to ajouterArticle, whose result picks
// the message. A successful addition prints nothing.
void affichAjoutArticle(Terminal& t, TableArticles& articles, int32_t capacite) {
    Article article;
    t.ecrire("Entrez la ref du nouveau produit : ");
    article.ref = demander(
        t, verifInt,
        [&](int32_t ref) { return trouver_index_article(ref, articles.ref, articles.nb) < 0; },
        [&](int32_t) {
            t.signaler(
                "\033[31mERREUR : Article déjà présent. Veuillez entrer une référence valide "
                ":\033[0m ");
        });
    t.ecrire("Entrez le poids du nouveau produit : ");
    article.poids = verifFloat(t);
    t.ecrire("Entrez le volume du nouveau produit : ");
    article.volume = verifFloat(t);
    t.ecrire("Entrez le prix du nouveau produit : ");
    article.prix = verifFloat(t);
    switch (ajouterArticle(articles, capacite, article)) {
        case AjoutArticle::tablePleine:
            t.signaler("Tableau plein !");
            break;
        // The question above already refuses a reference in use, so this answers the check that
        // ajouterArticle makes on its own account.
        case AjoutArticle::referencePresente:
            t.signaler("\t /!/ Article déjà existant. /!/ \n");
            break;
        case AjoutArticle::ajoute:
            break;
    }
}

void affichSupprimerArticle(Terminal& t, TableArticles& articles, TableReductions& reductions) {
    t.ecrire("Entrez la référence de l'article que vous voulez supprimer : ");
    // The reductions go along with the articles because both tables are open to change when an
    // article is removed. A false result is reported as an unknown reference.
    if (!supprimerArticle(articles, reductions, verifInt(t))) t.signaler(ARTICLE_NON_TROUVE);
}

void affichModifierArticle(Terminal& t, TableArticles& articles) {
    Article article;
    t.ecrire("\t Quelle est la référence de l'article que vous voulez modifier ?\n");
    article.ref = verifInt(t);
    t.ecrire("\t Quel est le nouveau poids à entrer ?\n");
    article.poids = verifFloat(t);
    t.ecrire("\t Quel est le nouveau volume à entrer ?\n");
    article.volume = verifFloat(t);
    t.ecrire("\t Quel est le nouveau prix à entrer ?\n");
    article.prix = verifFloat(t);
    // The lookup happens inside modifierArticle, so an unknown reference shows up here, once all
    // the values have been typed.
    if (!modifierArticle(articles, article)) t.signaler(ARTICLE_NON_TROUVE);
}

// ---- reductions ----

void creerReduc(Terminal& t, TableReductions& reductions, int32_t capacite,
                TableArticles& articles) {
    // The smaller limit wins: a `capacite` above CAPACITE_TABLE cannot push the row count beyond
    // the table's own size.
    if (reductions.nb >= std::min(capacite, CAPACITE_TABLE)) {
        t.signaler("\033[31mERREUR : Tableau pleins !\n \033[0m");
        return;
    }
    // Without articles no reference could pass the test below, and the question would repeat
    // without end.
    if (articles.nb <= 0) {
        t.signaler("\033[31mERREUR : Aucun article dans le catalogue.\033[0m\n");
        return;
    }
    t.ecrire("A quel article voulez-vous ajouter une promotion : ");
    const int32_t ref = demander(
        t, verifInt,
        [&](int32_t r) { return trouver_index_article(r, articles.ref, articles.nb) >= 0; },
        [&](int32_t) { t.ecrire("\033[31mERREUR : Entrez une référence existante ! : \033[0m"); });
    t.ecrire("Entrez le pourcentage pourcentage : ");
    // Whole percentages only: the file stores an integer, and removal must divide by the very
    // percentage that lowered the price.
    const float pourcentage = demander(
        t, [](Terminal& terminal) { return terminal.lireFloat(); },
        [](float p) { return p >= 0 && p <= 100 && std::trunc(p) == p; },
        [&] { t.ecrire("\033[31mERREUR : Entrez un nombre correcte ! : \033[0m"); });
    // The conversion loses nothing, as the value is already a whole number from 0 to 100. The
    // articles are passed too because the reduction lowers the price held in their table.
    appliquerReduction(reductions, articles, ref, static_cast<int32_t>(pourcentage));
    t.ecrire("\n\t\033[32mModification réussi !\033[0m\n\n");
}

void affichSuprReduc(Terminal& t, TableReductions& reductions, TableArticles& articles) {
    // As in creerReduc, an empty table has to be caught first, or no answer would be accepted.
    if (reductions.nb <= 0) {
        t.signaler("\033[31mERREUR : Aucune réduction enregistrée.\033[0m\n");
        return;
    }
    t.ecrire("Entrez la référence de l'article auquel il faut supprimer la réduction : ");
    // trouver_index_article is run on the reductions' column of references here, so it tells
    // whether the article has a reduction, not whether it is in the catalogue.
    const int32_t ref = demander(
        t, verifInt,
        [&](int32_t r) { return trouver_index_article(r, reductions.ref, reductions.nb) >= 0; },
        [&](int32_t) {
            t.ecrire("\033[31mERREUR : Entrez une référence qui a une réduction ! : \033[0m");
        });
    t.ecrire("\n\t\033[32mSuppression réussi !\033[0m\n");
    // Finds the row again, since the question gives back the reference and not its index. The
    // reference was accepted on the same unchanged table, so a row is found.
    const int32_t ligne = trouver_index_article(ref, reductions.ref, reductions.nb);
    // prixPerdu means that the price before the reduction could not be worked out, so the manager
    // is told to enter it by hand through the article menu.
    if (suppressionReduc(reductions, articles, ligne) == RetraitReduction::prixPerdu) {
        t.ecrire(
            "\tLe prix d'origine ne peut pas être retrouvé : modifiez le prix de l'article.\n");
    }
}

// ---- password ----

int affichModifMDP(Terminal& t, Entrepot& entrepot) {
    t.ecrire("\t /!/ Vous entrez dans le menu de modification du mot de passe /!/\n");
    t.ecrire(
        "\t Êtes-vous sur de vouloir changer le mot de passe ?\n Si oui, entrez 1 et sinon "
        "entrez 0\n");
    // Declining returns 0: no write was tried, so the session is not marked as failed.
    if (!demanderOuiNon(t, "\033[31mERREUR : /!/ Entrez une valeur valide : /!/ \033[0m")) {
        t.ecrire("\t Vous quittez le menu de modification du mot de passe.\n");
        return 0;
    }
    t.ecrire(
        "Veuillez entrer le nouveau mot de passe.\n\n\tMAXIXMUM 20 CARACTERES ET SEULEMENT DES "
        "LETTRES\n\t");
    std::string nouveau = t.lireMotSecret();
    // The length is counted in bytes, so an accented letter in UTF-8 takes two or more of them. An
    // entry over the limit ends the dialogue with 0, before the confirmation is asked.
    if (nouveau.size() > LONGUEUR_MAX_MDP) {
        t.ecrire("\t /!/ Mot de passe trop long /!/ \n");
        return 0;
    }
    // The two entries are not compared here; verifModifMDP receives both, along with the shift.
    t.ecrire("Veuillez entrer à nouveau le mot de passe.\n\t");
    const std::string confirmation = t.lireMotSecret();
    t.ecrire("\t Veuillez entrer le nouveau décalage\n");
    const int32_t decalage = demander(
        t, [](Terminal& terminal) { return terminal.lireEntier(); },
        [](int32_t v) { return v >= 0; },
        [&] { t.ecrire("\t Veuillez entrer un nombre valide : "); });
    // Filled in by verifModifMDP and read on both paths below, for the reports and for the
    // returned status.
    Ecriture ecriture;
    if (verifModifMDP(t, entrepot, nouveau, confirmation, decalage, ecriture) == 0) {
        t.ecrire("\t\033[32mMot de passe modifié avec succès!\033[0m\n");
        signalerSynchro(t, ecriture);
        return ecriture.echec() ? 1 : 0;
    }
    signalerEcriture(t, ecriture, false);
    t.ecrire("\t/!/ Erreur lors du changement de mot de passe. /!/\n");
    // The status depends on the write and not on the check, so a new password turned down without
    // a failed write does not make the session fail.
    return ecriture.echec() ? 1 : 0;
}
