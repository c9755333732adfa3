/*
 * Runs a client's shopping session at the terminal: it opens the store, loads articles and
 * clients, reserves one client number, loops on a menu that edits the cart, then settles the
 * payment and saves the change to the kitty. One SessionClient carries the tables, the cart and
 * the session's settings through all of it. The cart dialogues follow one pattern: refuse at once
 * when no answer could be accepted, ask until a test passes, then change the cart. Totals, limits
 * and payment cases are worked out by calls such as bilan_panier and issue_caisse, and this code
 * turns their results into questions and messages. The reservation must come before the menu, and
 * the checkout before the save, which needs the balances it returns.
 */
#include "app/interface/interface_client.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "app/core_logic/question.hpp"
#include "app/core_logic/responsable.hpp"
#include "app/interface/interface_resp.hpp"
#include "app/interface/rapports.hpp"
#include "app/plateforme/format.hpp"

namespace {

// Ends without a line break, so the new answer is typed on the same line. The budget question and
// the deduction question share it.
constexpr std::string_view ERREUR_OUI_NON =
    "\033[31mERREUR : Veuillez entrer 1 pour Oui ou 0 pour Non :\033[0m ";
constexpr std::string_view ERREUR_HORS_PANIER =
    "\033[31mERREUR : Article non trouvé dans le panier. Veuillez entrer une référence valide "
    ":\033[0m ";
// Used twice: when an amount typed at the checkout is refused, and when the finished checkout
// reports that the debit failed.
constexpr std::string_view ERREUR_CAGNOTTE_INSUFFISANTE =
    "\033[31mERREUR : Cagnotte insuffisante. Impossible de déduire la cagnotte.\033[0m\n ";
constexpr std::string_view QUESTION_DEDUCTION =
    "Voulez-vous déduire de votre cagnotte avant de quitter ? (1 pour Oui, 0 pour Non) : ";
constexpr std::string_view INVITE_MONTANT = "Entrez le montant à déduire de votre cagnotte : ";
// Holds neither prefix, colour nor line break, because signaler_erreur adds them.
constexpr std::string_view DEPASSE_PRIX = "Le montant dépasse le prix total à payer.";
constexpr std::string_view NON_PAYE = "Payement non effectué.\n";
constexpr std::string_view PAYE = "Payement effectué.\n";

// A red error line on standard error: a dialogue refused before it asks anything, or an amount
// above the price.
void signaler_erreur(Terminal& t, std::string_view texte) {
    t.signaler("\033[31mERREUR : " + std::string(texte) + "\033[0m\n");
}

// What the client session works on, from its start to its end, and the texts it keeps of the
// rows it shows.
struct SessionClient {
    // The row counts of both tables are set by global_client after each load; code that walks a
    // table stops at its nb.
    TableArticles articles{};
    TableClients clients{};
    Panier panier{};
    ParametresSession parametres{};
    // These outlive a single display: each menu choice passes the same objects again, and rows are
    // addressed in them by their index.
    TextesArticles textesArticles;
    TextesPanier textesPanier;
};

// Carries out one menu choice. The menu lets through 0 to 6 and 9, and 9 ends the caller's loop
// before reaching this switch, so the default branch only ever sees 0.
void executer_choix(Terminal& t, int32_t choix, SessionClient& s, const Catalogue& catalogue,
                    const LimitesPanier& limites) {
    const int32_t numClient = s.parametres.numClient;
    switch (choix) {
        case 1:
            affiche_recap_panier(t, s.panier, s.clients, limites, numClient, s.textesPanier);
            break;
        case 2:
            affichArticles(t, s.articles, s.textesArticles);
            break;
        case 3:
            ajouter_article_au_panier(t, numClient, catalogue, s.clients, limites, s.panier,
                                      s.textesPanier);
            break;
        case 4:
            // The recap follows even when the removal was refused because the cart is empty.
            // Choice 3 needs no such call here, since the add dialogue ends with its own recap.
            supprimer_article_du_panier(t, s.panier);
            affiche_recap_panier(t, s.panier, s.clients, limites, numClient, s.textesPanier);
            break;
        case 5:
            modifier_quantite_article_panier(t, s.panier, s.clients, numClient, catalogue);
            break;
        case 6:
            reinitialiser_panier(t, s.panier);
            break;
        default:  // 0 only shows the menu again
            break;
    }
}

// A reference typed until the cart holds it.
int32_t demander_ref_panier(Terminal& t, const Panier& panier) {
    // The lookup gives a negative index for a reference that the cart lacks. Callers must rule out
    // an empty cart first: no reference could then pass the test, and the question would come back
    // without end.
    return demander(
        t, verifInt,
        [&](int32_t ref) { return trouver_index_article(ref, panier.ref, panier.nb) >= 0; },
        [&](int32_t) { t.signaler(ERREUR_HORS_PANIER); });
}

}  // namespace

// ---- the session ----

void global_client(Terminal& t, Entrepot& entrepot, int& statut) {
    // Declared before the store is opened, so it is destroyed on every return below, a refused
    // opening included, and after all the other locals of the session.
    const FinDeSession fin(entrepot);
    if (const Acces acces = entrepot.ouvrir(SorteSession::client); !acces.accorde()) {
        signalerAcces(t, acces);
        statut = 1;
        return;
    }
    SessionClient s;
    const Chargement articles = chargementArticles(entrepot, s.articles, CAPACITE_TABLE);
    signalerChargement(t, Donnee::articles, articles);
    // The count comes from what the load reports and must be set before the catalogue is built on
    // this table. A load that brought no article does not end the session here; the add dialogue
    // refuses by itself when the catalogue is empty.
    s.articles.nb = articles.lignes();
    const Chargement clients = charger_clients(entrepot, s.clients, CAPACITE_TABLE);
    signalerChargement(t, Donnee::clients, clients);
    s.clients.nb = clients.lignes();
    // Placed after the last table is read and before the client dialogue, which goes back to the
    // store for the reservation.
    entrepot.finirChargement();
    const Catalogue catalogue(s.articles);  // read only from here on
    // Filled by the dialogue below when the reservation is granted. When that dialogue returns
    // false, the session ends without reading it.
    CompteClient compte;
    if (!configurer_session_client(t, s.clients, s.parametres, &entrepot, &compte)) {
        statut = 1;
        return;
    }
    // Worked out once, because nothing after the setup dialogue changes the session's settings.
    const LimitesPanier limites = limites_session(s.parametres);
    // The index cannot be negative: the dialogue accepted this number only after the same lookup
    // found it in the same table, which has not changed since.
    const std::size_t client =
        rang(trouver_index_client(s.parametres.numClient, s.clients.numClient, s.clients.nb));
    // The session works from the row as it stood when the number was taken.
    s.clients.cagnotte[client] = compte.solde;
    // The state is copied along with the balance because the recap and the checkout are given this
    // table, never compte.
    s.clients.etat[client] = compte.etat;

    // 9 is tested before anything is carried out, so leaving goes straight to the checkout with
    // the cart as the last choice left it.
    for (int32_t choix = menu_client(t); choix != 9; choix = menu_client(t)) {
        executer_choix(t, choix, s, catalogue, limites);
    }

    // The checkout receives the cart and the client table as const: the new balance exists only in
    // the returned value until the save below takes avant and apres from it.
    const IssueCaisse caisse =
        quitter_application(t, s.panier, s.clients, limites, s.parametres.numClient);
    // Only the kitty's change is saved, into the client rows as they stand by then. A failed save
    // tells the user; the goodbye comes all the same.
    const SauvegardeCagnotte sauvegarde =
        sauvegarde_clients(entrepot, s.parametres.numClient, caisse.avant, caisse.apres,
                           vente_de(s.panier, catalogue, s.parametres.numClient, caisse));
    signalerSauvegardeCagnotte(t, sauvegarde, s.parametres.numClient);
    // statut is written only on failure, here and at the two early returns. After a session
    // without trouble it keeps the value that the caller gave it.
    if (sauvegarde.echec()) statut = 1;
    t.ecrire("Au revoir !\n");
}

// Fills session and returns true, or returns false when a reservation is impossible. Both pointers
// may be null: without a store no reservation is made and compte stays untouched, and without
// compte the reserved balance and state are simply not handed back.
bool configurer_session_client(Terminal& t, const TableClients& clients, ParametresSession& session,
                               Entrepot* entrepot, CompteClient* compte) {
    for (;;) {
        t.ecrire("Veuillez saisir votre numéro de client : ");
        session.numClient = demander(
            t, verifInt,
            [&](int32_t numero) {
                // This first test uses the table loaded at the start. The store has the last word
                // through the reservation, since a client listed here may be gone by then.
                return trouver_index_client(numero, clients.numClient, clients.nb) >= 0;
            },
            [&](int32_t) {
                t.signaler("\033[31mERREUR : Veuillez entrer un numéro de client valide :\033[0m ");
            });
        if (entrepot == nullptr) break;
        // Two kiosks must never spend the same kitty twice.
        const Reservation reservation = entrepot->reserverClient(session.numClient);
        if (reservation.issue == Reservation::Issue::accordee) {
            // The balance and state come from the reservation rather than from the loaded table,
            // which may be older; global_client copies them over its row.
            if (compte != nullptr) *compte = {reservation.cagnotte, reservation.etat};
            break;
        }
        // Another number would not help here, so the access problem is shown and the dialogue
        // gives up. The remaining outcomes concern this one client, and the loop asks for a number
        // again.
        if (reservation.issue == Reservation::Issue::impossible) {
            signalerAcces(t, reservation.acces);
            return false;
        }
        t.signaler(reservation.issue == Reservation::Issue::occupee
                       ? "\033[31mERREUR : Ce client a déjà une session en cours.\033[0m\n"
                       : "\033[31mERREUR : Ce client n'existe plus.\033[0m\n");
    }

    t.ecrire("Voulez-vous définir un budget à ne pas dépasser ? (1 pour Oui, 0 pour Non) : ");
    // A "no" leaves session.budget exactly as the caller prepared it.
    if (demanderOuiNon(t, ERREUR_OUI_NON)) {
        t.ecrire("Entrez le budget à ne pas dépasser : ");
        // The lambda wraps a member function of the terminal so that it can be passed as a reader
        // like verifInt. The refusal callback takes no value here, unlike the others in this code.
        session.budget = demander(
            t, [](Terminal& terminal) { return terminal.lireDouble(); }, budget_valide,
            [&] {
                t.signaler(
                    "\033[31mERREUR : Veuillez entrer un budget valide (nombre positif) :\033[0m ");
            });
    }

    t.ecrire("Veuillez saisir la taille disponible du véhicule (en litres) : ");
    session.tailleVehicule = verifFloat(t);
    t.ecrire("Veuillez saisir la charge maximale autorisée (en kg) : ");
    session.chargeMax = verifFloat(t);
    return true;
}

// Draws the menu once, then asks until the choice is listed. For example, 7 is above 6 and is not
// 9, so it gets the error and a new question, while 0 is accepted although the menu does not show
// it.
int32_t menu_client(Terminal& t) {
    affiche_client(t);
    t.ecrire("Vous choisissez: ");
    return demanderEntier(
        t, [](int32_t choix) { return (choix >= 0 && choix <= 6) || choix == 9; },
        "\033[31mERREUR : Veuillez entrer un choix valide :\033[0m ");
}

void affiche_client(Terminal& t) {
    t.ecrire(ENTETE_MENU);
    // The number of tabs differs from line to line so that the right-hand bars fall on the same
    // tab stop. A longer or shorter label may need a different count.
    t.ecrire(
        "||\t1 : Afficher le récapitulatif du panier.\t \t||\n"
        "||\t2 : Afficher les articles disponibles.\t\t\t||\n"
        "||\t3 : Ajouter un article au panier.   \t\t\t||\n"
        "||\t4 : Supprimer un article du panier. \t\t\t||\n"
        "||\t5 : Modifier la quantité d'un article du panier. \t||\n"
        "||\t6 : Réinitialiser le panier.\t\t\t\t||\n"
        "||\t9 : Quitter.\t\t\t\t\t\t||\n");
    t.ecrire(PIED_MENU);
}

// ---- the cart dialogues ----

void ajouter_article_au_panier(Terminal& t, int32_t numClient, const Catalogue& catalogue,
                               const TableClients& clients, const LimitesPanier& limites,
                               Panier& panier, TextesPanier& textes) {
    // Both refusals come before the first question. With an empty catalogue no reference could
    // pass the test below, and the dialogue would never end.
    if (catalogue.articles().nb <= 0) return signaler_erreur(t, "Aucun article dans le catalogue.");
    if (panier.nb >= CAPACITE_TABLE) return signaler_erreur(t, "Le panier est plein.");

    t.ecrire("Entrez la référence de l'article : ");
    // A negative row from the catalogue means that the reference is unknown.
    const int32_t ref = demander(
        t, verifInt, [&](int32_t r) { return catalogue.ligne(r) >= 0; },
        [&](int32_t) {
            t.signaler(
                "\033[31mERREUR : Article non trouvé. Veuillez entrer une référence valide "
                ":\033[0m ");
        });
    t.ecrire("Entrez la quantité : ");
    // The reference has to be settled first, because the test of the quantity depends on it as
    // well as on the cart and the client.
    const int32_t quantite = demander(
        t, verifInt,
        [&](int32_t q) { return ajout_possible(panier, catalogue, clients, numClient, ref, q); },
        [&](int32_t) { t.signaler(ERREUR_ENTIER_POSITIF); });
    ajouter_ligne(panier, catalogue, ref, quantite);

    t.ecrire("Contenu du panier : ");
    // Lists the references on one line, each followed by a space: a cart holding 12 and 40 shows
    // "12 40 " after the label.
    for (std::size_t i = 0; i < rang(panier.nb); ++i) {
        const int32_t r = panier.ref[i];
        textes.references.ecrire(t, i, valeurs_montrees(r),
                                 [&](Destination& d) { formaterDans(d, "%d ", r); });
    }
    t.ecrire("\n");
    affiche_recap_panier(t, panier, clients, limites, numClient, textes);
}

void supprimer_article_du_panier(Terminal& t, Panier& panier) {
    // Needed before demander_ref_panier, which could accept nothing from an empty cart.
    if (panier.nb <= 0) return signaler_erreur(t, "Le panier est vide.");
    t.ecrire("Entrez la référence de l'article à supprimer : ");
    const int32_t ref = demander_ref_panier(t, panier);
    supprimer_article(panier, ref);
    t.ecrire("\033[32mArticle supprimé du panier avec succès.\033[0m\n");
}

void modifier_quantite_article_panier(Terminal& t, Panier& panier, const TableClients& clients,
                                      int32_t numClient, const Catalogue& catalogue) {
    if (panier.nb <= 0) return signaler_erreur(t, "Le panier est vide.");
    t.ecrire("Entrez la référence de l'article : ");
    // Turns the reference into a row index, which the test and the change below both expect. It
    // cannot be negative, since demander_ref_panier only returns a reference found in this same
    // cart.
    const int32_t ligne =
        trouver_index_article(demander_ref_panier(t, panier), panier.ref, panier.nb);
    t.ecrire("Entrez la quantité : ");
    const int32_t quantite = demander(
        t, verifInt,
        [&](int32_t q) {
            // Unlike the test for an addition, this one takes the row of the cart, not the
            // reference.
            return modification_possible(panier, catalogue, clients, numClient, ligne, q);
        },
        [&](int32_t) { t.signaler(ERREUR_ENTIER_POSITIF); });
    modifier_quantite(panier, catalogue, ligne, quantite);
    t.ecrire("\033[32mQuantité modifiée avec succès.\033[0m\n");
}

void reinitialiser_panier(Terminal& t, Panier& panier) {
    vider_panier(panier);
    t.ecrire("\033[32mLe panier a été réinitialisé avec succès.\033[0m\n");
}

// ---- the recap ----

namespace {

void affiche_cagnotte(Terminal& t, float solde) {
    t.afficher("Cagnotte totale : %.2f euros\n", static_cast<double>(solde));
}

// The three total lines; `apres_le_prix()` writes what the recap or the checkout shows between
// the price and the volume.
template <typename ApresLePrix>
void affiche_totaux(Terminal& t, const TotauxPanier& totaux, ApresLePrix apres_le_prix) {
    t.afficher("Prix total à payer: %.2f euros\n", static_cast<double>(totaux.prix));
    // The recap puts the kitty here; the checkout puts the budget, or nothing when there is none.
    apres_le_prix();
    t.afficher("Volume utilise : %.2f litres\n", static_cast<double>(totaux.volume));
    t.afficher("Charge Actuelle: %.2f kg\n", static_cast<double>(totaux.poids));
}

// Only the first nbAvertissements entries are read. Each limit has its own sentence and unit: an
// excess of 12.5 on the load gives "Dépassement de la charge autorisée de 12.50 kg." A new kind of
// limit needs its own case, or it would pass in silence.
void affiche_avertissements(Terminal& t, const BilanPanier& bilan) {
    for (std::size_t i = 0; i < rang(bilan.nbAvertissements); ++i) {
        const Avertissement& avertissement = bilan.avertissements[i];
        const auto depassement = static_cast<double>(avertissement.depassement);
        switch (avertissement.limite) {
            case Limite::charge:
                t.afficher("Dépassement de la charge autorisée de %.2f kg.\n", depassement);
                break;
            case Limite::volume:
                t.afficher("Dépassement du volume autorisé de %.2f litres.\n", depassement);
                break;
            case Limite::budget:
                t.afficher("Dépassement du budget autorisé de %.2f euros.\n", depassement);
                break;
        }
    }
}

}  // namespace

void affiche_recap_panier(Terminal& t, const Panier& panier, const TableClients& clients,
                          const LimitesPanier& limites, int32_t numClient, TextesPanier& textes) {
    // Worked out afresh at each display from the current cart and client row, so totals and
    // warnings follow every change without being stored in the session.
    const BilanPanier bilan = bilan_panier(panier, clients, numClient, limites);
    t.ecrire("Récap :\n");
    t.ecrire("Réf   Qté   Poids   Vol     PrixU   PoidsTot   VolTot   PrixTot\n");
    for (std::size_t i = 0; i < rang(panier.nb); ++i) {
        const int32_t ref = panier.ref[i];
        const int32_t quantite = panier.quantite[i];
        const ValeursLigne& v = panier.valeurs[i];
        // These are the same eight values, in the same order, that the formatter below prints. A
        // new column has to be added to both, because textes keeps row texts from one display to
        // the next.
        const auto valeurs = valeurs_montrees(ref, quantite, v.poidsUnitaire, v.volumeUnitaire,
                                              v.prixUnitaire, v.poids, v.volume, v.prix);
        textes.recap.ecrire(t, i, valeurs, [&](Destination& d) {
            formaterDans(d, "%d\t %d\t %.2f\t %.2f\t %.2f\t %.2f\t %.2f\t %.2f\n", ref, quantite,
                         static_cast<double>(v.poidsUnitaire),
                         static_cast<double>(v.volumeUnitaire), static_cast<double>(v.prixUnitaire),
                         static_cast<double>(v.poids), static_cast<double>(v.volume),
                         static_cast<double>(v.prix));
        });
    }
    affiche_totaux(t, bilan.totaux, [&] { affiche_cagnotte(t, bilan.compte.solde); });
    // Here the heading has a line of its own and appears only when there is a warning, whereas
    // affiche_attention leaves the line open.
    if (bilan.nbAvertissements > 0) {
        t.ecrire("Attention : \n");
        affiche_avertissements(t, bilan);
    }
}

// ---- the checkout ----

namespace {

// The first warning stands on the same line.
void affiche_attention(Terminal& t, const BilanPanier& bilan) {
    t.ecrire("Attention : ");
    affiche_avertissements(t, bilan);
}

// A case that cannot be paid: its warnings and why.
void non_payable(Terminal& t, const BilanPanier& bilan, std::string_view raison) {
    affiche_attention(t, bilan);
    t.ecrire(raison);
}

// Explains one refused amount. The minimum is used only when the amount falls short. The aucun
// case says nothing: the caller comes here only with a refused amount, and the case completes the
// switch.
void signaler_refus(Terminal& t, RefusMontant refus, float minimum) {
    switch (refus) {
        case RefusMontant::sous_le_minimum:
            t.signaler(
                "\033[31mERREUR : Vous devez déduire suffisamment pour payer l'intégralité du "
                "montant dû.\033[0m\n");
            t.afficher("Montant minimum à déduire pour payer : %.2f\n",
                       static_cast<double>(minimum));
            break;
        case RefusMontant::au_dela_du_prix:
            signaler_erreur(t, DEPASSE_PRIX);
            break;
        case RefusMontant::au_dela_de_la_cagnotte:
            t.signaler(ERREUR_CAGNOTTE_INSUFFISANTE);
            break;
        case RefusMontant::aucun:
            break;
    }
}

// The deduction of the last two cases, within what the bilan allows; none when declined.
std::optional<float> demander_deduction(Terminal& t, const BilanPanier& bilan) {
    const DeductionPermise& permise = bilan.deduction;
    t.ecrire(QUESTION_DEDUCTION);
    // An empty result means that no deduction was chosen, which issue_caisse receives as such.
    if (!demanderOuiNon(t, ERREUR_OUI_NON)) return std::nullopt;
    // Shared by the test and by the error message, so that the reason shown is the very one that
    // refused the amount.
    const auto refus = [&](float montant) {
        return refus_deduction(montant, permise, bilan.compte.solde);
    };
    t.ecrire(INVITE_MONTANT);
    return demander(
        t, verifFloat, [&](float m) { return refus(m) == RefusMontant::aucun; },
        [&](float m) {
            signaler_refus(t, refus(m), permise.minimum);
            // The refusal messages end their line, so the prompt is written again before the next
            // amount is read.
            t.ecrire(INVITE_MONTANT);
        });
}

// What the checkout's case says, and the deduction the client chose where it offers one.
std::optional<float> choisir_deduction(Terminal& t, const BilanPanier& bilan) {
    // Only two cases ask for a deduction: the price is payable, or it is over budget but the kitty
    // can cover it. Every other case leaves the switch and returns no deduction, after a message
    // except for montants_infinis, which stays silent.
    switch (bilan.cas) {
        case CasPaiement::coffre_plein:
            non_payable(t, bilan,
                        "Vous ne pourrez pas payer. De plus vous ne pourrez pas utiliser votre "
                        "cagnotte car votre coffre est plein.\n");
            break;
        case CasPaiement::suspendu_hors_budget:
            non_payable(t, bilan,
                        "Vous ne pourrez pas payer. De plus vous ne pourrez pas utiliser votre "
                        "cagnotte car votre carte est suspendu.\n");
            break;
        // Unlike suspendu_hors_budget, this case does not announce that payment is impossible; it
        // only rules out the kitty.
        case CasPaiement::suspendu:
            t.ecrire("Vous ne pourrez pas utiliser votre cagnotte car votre carte est suspendu.\n");
            break;
        case CasPaiement::hors_budget_cagnotte_courte:
            non_payable(t, bilan,
                        "Vous ne pourrez pas payer. De plus vous n'avez pas assez dans votre "
                        "cagnotte pour la déduire et payer\n");
            break;
        case CasPaiement::hors_budget_cagnotte_suffisante:
            affiche_attention(t, bilan);
            t.ecrire(
                "Vous ne pourrez pas payer, mais vous avez suffisamment dans votre cagnotte pour "
                "déduire le prix.\n");
            return demander_deduction(t, bilan);
        case CasPaiement::payable:
            return demander_deduction(t, bilan);
        case CasPaiement::montants_infinis:
            break;
    }
    return std::nullopt;
}

}  // namespace

// Shows the totals, lets the client choose a deduction, then has issue_caisse decide from the
// bilan and that choice. It changes neither cart nor client table; its caller saves the outcome.
IssueCaisse quitter_application(Terminal& t, const Panier& panier, const TableClients& clients,
                                const LimitesPanier& limites, int32_t numClient) {
    const BilanPanier bilan = bilan_panier(panier, clients, numClient, limites);
    affiche_totaux(t, bilan.totaux, [&] {
        if (bilan.budget) t.afficher("Budget : %.2f euros\n", static_cast<double>(*bilan.budget));
    });
    // The bilan decides whether the kitty is shown at all. Here it comes after the three totals,
    // while the recap shows it right after the price.
    if (bilan.ligneCagnotte) affiche_cagnotte(t, bilan.compte.solde);
    const std::optional<float> deduction = choisir_deduction(t, bilan);
    const IssueCaisse issue = issue_caisse(bilan, deduction);
    // When debit is empty there is no debit to report, and only the payment line follows.
    if (issue.debit) deduire_cagnotte(t, issue);
    t.ecrire(issue.paye ? PAYE : NON_PAYE);
    return issue;
}

void deduire_cagnotte(Terminal& t, const IssueCaisse& issue) {
    switch (issue.debit.value_or(Debit::fait)) {
        case Debit::client_absent:
            t.signaler(
                "\033[31mERREUR : Client non trouvé. Impossible de déduire la cagnotte.\033[0m\n ");
            return;
        case Debit::cagnotte_insuffisante:
            t.signaler(ERREUR_CAGNOTTE_INSUFFISANTE);
            return;
        case Debit::fait:
            t.ecrire("\033[32mMontant déduit de la cagnotte avec succès.\033[0m\n");
            // The same apres that global_client passes to the save, so the balance shown is the
            // one it asks the store to record.
            t.afficher("Il vous reste %.2f euros dans votre cagnotte.\n",
                       static_cast<double>(issue.apres));
            return;
    }
}
