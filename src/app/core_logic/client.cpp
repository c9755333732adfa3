/*
 * Values a cart line by line, works out what it earns the client's kitty, and decides how the
 * checkout ends. Each cart line keeps the values computed when it was added or changed, and the
 * totals, warnings and kitty are all derived from those. The *_possible checks run the same sums
 * on a cart that does not exist yet, so they belong before the call that alters it. bilan_panier
 * then gathers everything about the cart, issue_caisse turns that into an outcome, and vente_de
 * turns the outcome into a record.
 */
#include "app/core_logic/client.hpp"

#include <cmath>

#include "app/core_logic/question.hpp"

int32_t verifInt(Terminal& t) {
    const int32_t valeur = demanderEntier(
        t, [](int32_t v) { return v >= 0; }, ERREUR_ENTIER_POSITIF);
    t.ignorerLigne();
    return valeur;
}

// Adding 0.0f changes only the sign of a negative zero: -0.0f + 0.0f is +0.0f, and other values
// come through as they are.
float verifFloat(Terminal& t) {
    // "-0" is accepted as zero, and kept as zero: shown and saved as "0.00", never "-0.00".
    return 0.0f + demander(
                      t, [](Terminal& terminal) { return terminal.lireFloat(); },
                      [](float v) { return v >= 0; },
                      [&] {
                          t.signaler(
                              "\033[31mERREUR : Veuillez entrer une valeur valide (valeur "
                              "positive) :\033[0m ");
                      });
}

int32_t trouver_index_article(int32_t ref, const Colonne<int32_t>& refs, int32_t nb) {
    return premiereLigneAvec(refs, nb, ref);
}

int32_t trouver_index_client(int32_t numClient, const Colonne<int32_t>& numeros, int32_t nb) {
    return premiereLigneAvec(numeros, nb, numClient);
}

Chargement charger_clients(Entrepot& entrepot, TableClients& table, int32_t capacite) {
    return entrepot.charger(table, capacite);
}

SauvegardeCagnotte sauvegarde_clients(Entrepot& entrepot, int32_t numClient, float depart,
                                      float final, const std::optional<Vente>& vente) {
    // The store gets a pointer into the caller's optional, or null when there is no sale to
    // record.
    return entrepot.enregistrerCagnotte(numClient, depart, final, vente ? &*vente : nullptr);
}

// ---- the cart and the kitty ----

namespace {

bool fini(float valeur) {
    return std::isfinite(valeur);
}

// The running totals one line further on, in single precision, as the recap adds them.
void cumuler(TotauxPanier& totaux, const ValeursLigne& ligne) {
    // Single-precision additions round at each step, so the order of lines matters. The finiteness
    // checks and the recap both add through here and therefore reach the same totals.
    totaux.poids += ligne.poids;
    totaux.volume += ligne.volume;
    totaux.prix += ligne.prix;
}

bool totaux_finis(const TotauxPanier& totaux) {
    return fini(totaux.poids) && fini(totaux.volume) && fini(totaux.prix);
}

// The session's kitty in double precision: the starting balance plus the share of each line, in
// cart order. `valeur(i)` is what line i is worth.
template <typename Valeur>
double cagnotte_des_lignes(float soldeDepart, int32_t nb, Valeur valeur) {
    // A hundred shares of the largest line stay far within double precision: only the final
    // rounding to single precision can overflow, and a check of the result sees it.
    double cagnotte = soldeDepart;
    for (int32_t i = 0; i < nb; ++i)
        cagnotte += part_cagnotte(valeur(i).prix);
    return cagnotte;
}

// Whether `nb` lines worth `valeur(i)` keep the totals and the session client's kitty finite.
// Once a total is infinite, no later line brings it back: the last running totals tell for all.
template <typename Valeur>
bool lignes_finies(int32_t nb, Valeur valeur, const TableClients& clients, int32_t numClient) {
    TotauxPanier totaux;
    for (int32_t i = 0; i < nb; ++i)
        cumuler(totaux, valeur(i));
    if (!totaux_finis(totaux)) return false;
    // A client without a row has no kitty to overflow, so finite totals are enough.
    const int32_t client = trouver_index_client(numClient, clients.numClient, clients.nb);
    // The kitty is tested after narrowing, since a sum such as 1e39 is finite in double precision
    // but not in single.
    return client < 0 || fini(static_cast<float>(
                             cagnotte_des_lignes(clients.cagnotte[rang(client)], nb, valeur)));
}

}  // namespace

bool budget_valide(double budget) {
    // Testing the narrowed value catches both ends: 1e39 is too large for single precision, and
    // 1e-50 becomes 0.
    const auto simple = static_cast<float>(budget);
    return budget > 0 && std::isfinite(simple) && simple > 0;
}

LimitesPanier limites_session(const ParametresSession& session) {
    return {session.tailleVehicule, session.chargeMax, static_cast<float>(session.budget)};
}

ValeursLigne valeurs_ligne(const Catalogue& catalogue, int32_t ref, int32_t quantite) {
    const int32_t index = catalogue.ligne(ref);
    if (index < 0) return {};
    const TableArticles& articles = catalogue.articles();
    const std::size_t i = rang(index);
    // Single precision holds integers exactly up to 16777216; a quantity of 16777217 counts as
    // 16777216.
    const auto q = static_cast<float>(quantite);
    return {articles.poids[i],     articles.volume[i],     articles.prix[i],
            articles.poids[i] * q, articles.volume[i] * q, prix_ligne(articles.prix[i], quantite)};
}

float prix_ligne(float prixUnitaire, int32_t quantite) {
    return prixUnitaire * static_cast<float>(quantite);
}

double part_cagnotte(float prixLigne) {
    return 0.1 * static_cast<double>(prixLigne);
}

float cagnotte_panier(float soldeDepart, const Panier& panier) {
    return static_cast<float>(cagnotte_des_lignes(
        soldeDepart, panier.nb,
        [&](int32_t i) -> const ValeursLigne& { return panier.valeurs[rang(i)]; }));
}

// Only judges the addition: the cart is untouched, and a full cart is not detected here.
// ajouter_ligne does not repeat this check, so it has to come first.
bool ajout_possible(const Panier& panier, const Catalogue& catalogue, const TableClients& clients,
                    int32_t numClient, int32_t ref, int32_t quantite) {
    const ValeursLigne ajoutee = valeurs_ligne(catalogue, ref, quantite);
    const auto valeur = [&](int32_t i) -> const ValeursLigne& {
        return i < panier.nb ? panier.valeurs[rang(i)] : ajoutee;
    };
    // Index `panier.nb` stands for the line to come, hence one line more than the cart holds.
    return lignes_finies(panier.nb + 1, valeur, clients, numClient);
}

void ajouter_ligne(Panier& panier, const Catalogue& catalogue, int32_t ref, int32_t quantite) {
    // Keeps `nb` within the capacity, which the row writes below and the warnings array of
    // bilan_panier depend on.
    if (panier.nb >= CAPACITE_TABLE) return;
    const std::size_t i = rang(panier.nb);
    panier.ref[i] = ref;
    panier.quantite[i] = quantite;
    panier.valeurs[i] = valeurs_ligne(catalogue, ref, quantite);
    ++panier.nb;
}

// `ligne` must be a row from 0 to nb - 1; it is used as an index without a check.
bool modification_possible(const Panier& panier, const Catalogue& catalogue,
                           const TableClients& clients, int32_t numClient, int32_t ligne,
                           int32_t quantite) {
    const ValeursLigne modifiee = valeurs_ligne(catalogue, panier.ref[rang(ligne)], quantite);
    // The new value takes the place of the old one at the same position, so the sums round just as
    // they will once the quantity is changed.
    const auto valeur = [&](int32_t i) -> const ValeursLigne& {
        return i == ligne ? modifiee : panier.valeurs[rang(i)];
    };
    return lignes_finies(panier.nb, valeur, clients, numClient);
}

void modifier_quantite(Panier& panier, const Catalogue& catalogue, int32_t ligne,
                       int32_t quantite) {
    const std::size_t i = rang(ligne);
    panier.quantite[i] = quantite;
    // The totals and the kitty read `valeurs`, not `quantite`, so a quantity changed without this
    // line would leave the old price in the bill.
    panier.valeurs[i] = valeurs_ligne(catalogue, panier.ref[i], quantite);
}

void supprimer_article(Panier& panier, int32_t ref) {
    const int32_t ligne = trouver_index_article(ref, panier.ref, panier.nb);
    if (ligne >= 0) retirerLigne(panier, ligne);
}

void vider_panier(Panier& panier) {
    // The rows keep their contents; readers stop at `nb`, and the next additions overwrite them.
    panier.nb = 0;
}

// ---- what the recap and the checkout show ----

namespace {

bool hors_budget(const TotauxPanier& totaux, const LimitesPanier& limites) {
    // A total equal to the budget is still within it, and a budget of 0 or less is never exceeded.
    return limites.budget > 0 && totaux.prix > limites.budget;
}

// The warnings of one line, on the running totals so far.
void avertir(BilanPanier& bilan, const LimitesPanier& limites) {
    const TotauxPanier& totaux = bilan.totaux;
    const auto ajouter = [&bilan](Limite limite, float depassement) {
        // There is no bound check: one call adds at most three warnings, and bilan_panier makes
        // one call per cart line, which fits 3 * CAPACITE_TABLE.
        bilan.avertissements[rang(bilan.nbAvertissements)] = {limite, depassement};
        ++bilan.nbAvertissements;
    };
    // The totals are cumulative, so a limit once passed warns again at the following lines. With a
    // maximum load of 50 and running weights of 30, 60 and 70, the second line warns of 10 and the
    // third of 20.
    if (totaux.poids > limites.chargeMax) {
        ajouter(Limite::charge, totaux.poids - limites.chargeMax);
    }
    if (totaux.volume > limites.tailleVehicule) {
        ajouter(Limite::volume, totaux.volume - limites.tailleVehicule);
    }
    if (hors_budget(totaux, limites)) ajouter(Limite::budget, totaux.prix - limites.budget);
}

// Only state 0 shows the balance. cas_paiement treats state 1 alone as suspended, so another value
// can reach these cases and is hidden here.
bool cagnotte_montree(CasPaiement cas, int32_t etat) {
    switch (cas) {
        case CasPaiement::hors_budget_cagnotte_courte:
        case CasPaiement::hors_budget_cagnotte_suffisante:
        case CasPaiement::payable:
            return etat == 0;
        default:
            return false;
    }
}

// For a total of 120 against a budget of 100, the client must take between 20 and 120. When the
// cart is payable anyway, the range starts at 0.
DeductionPermise deduction_permise(CasPaiement cas, const TotauxPanier& totaux,
                                   const LimitesPanier& limites) {
    switch (cas) {
        case CasPaiement::hors_budget_cagnotte_suffisante:
            return {depassement_budget(totaux, limites), totaux.prix, true};
        case CasPaiement::payable:
            return {0, totaux.prix, false};
        default:
            return {};
    }
}

}  // namespace

CompteClient compte_client(const TableClients& clients, int32_t numClient) {
    const int32_t index = trouver_index_client(numClient, clients.numClient, clients.nb);
    if (index < 0) return {};
    return {clients.cagnotte[rang(index)], clients.etat[rang(index)]};
}

float depassement_budget(const TotauxPanier& totaux, const LimitesPanier& limites) {
    // Means something only when a budget is set; the callers here establish that through
    // hors_budget or the payment case first.
    return totaux.prix - limites.budget;
}

CasPaiement cas_paiement(const TotauxPanier& totaux, const LimitesPanier& limites, float solde,
                         int32_t etat) {
    // Against an infinite or undefined amount every comparison below would mean nothing.
    if (!totaux_finis(totaux) || !fini(solde)) return CasPaiement::montants_infinis;
    // The vehicle's limits come before the kitty's state and the budget, so an overloaded cart is
    // reported as such even for a suspended client. Reaching a limit exactly is allowed.
    if (totaux.volume > limites.tailleVehicule || totaux.poids > limites.chargeMax) {
        return CasPaiement::coffre_plein;
    }
    if (etat == 1) {
        return hors_budget(totaux, limites) ? CasPaiement::suspendu_hors_budget
                                            : CasPaiement::suspendu;
    }
    if (!hors_budget(totaux, limites)) return CasPaiement::payable;
    // With a total of 120 and a budget of 100, a kitty of 19 is too short and one of 20 is enough.
    // bilan_panier passes a balance that already includes this cart's shares.
    return solde < depassement_budget(totaux, limites)
               ? CasPaiement::hors_budget_cagnotte_courte
               : CasPaiement::hors_budget_cagnotte_suffisante;
}

RefusMontant refus_deduction(float montant, const DeductionPermise& permise, float solde) {
    if (montant < permise.minimum) return RefusMontant::sous_le_minimum;
    if (montant > permise.maximum) return RefusMontant::au_dela_du_prix;
    // When the deduction is optional, an amount above the balance passes here, and issue_caisse
    // reports it as cagnotte_insuffisante.
    if (permise.pourPayer && montant > solde) return RefusMontant::au_dela_de_la_cagnotte;
    return RefusMontant::aucun;
}

BilanPanier bilan_panier(const Panier& panier, const TableClients& clients, int32_t numClient,
                         const LimitesPanier& limites) {
    BilanPanier bilan;
    for (std::size_t i = 0; i < rang(panier.nb); ++i) {
        // The line is added before the limits are checked, so a warning includes the line that
        // caused it.
        cumuler(bilan.totaux, panier.valeurs[i]);
        avertir(bilan, limites);
    }
    if (limites.budget > 0) bilan.budget = limites.budget;
    const int32_t client = trouver_index_client(numClient, clients.numClient, clients.nb);
    if (client >= 0) {
        const std::size_t c = rang(client);
        bilan.clientConnu = true;
        bilan.soldeDepart = clients.cagnotte[c];
        bilan.compte = {cagnotte_panier(clients.cagnotte[c], panier), clients.etat[c]};
    }
    // The order matters from here: the case needs the final totals and the kitty, and the next two
    // results need the case.
    bilan.cas = cas_paiement(bilan.totaux, limites, bilan.compte.solde, bilan.compte.etat);
    bilan.ligneCagnotte = cagnotte_montree(bilan.cas, bilan.compte.etat);
    bilan.deduction = deduction_permise(bilan.cas, bilan.totaux, limites);
    return bilan;
}

// ---- the checkout ----

namespace {

// Whether the case offers a deduction.
bool deduction_offerte(CasPaiement cas) {
    return cas == CasPaiement::hors_budget_cagnotte_suffisante || cas == CasPaiement::payable;
}

// A case that needs the deduction to pay counts as unpaid here, while a suspended kitty within
// budget pays in full.
bool paye_sans_deduction(const BilanPanier& bilan) {
    switch (bilan.cas) {
        case CasPaiement::suspendu:
            return true;
        case CasPaiement::hors_budget_cagnotte_suffisante:
        case CasPaiement::payable:
            return !bilan.deduction.pourPayer;
        case CasPaiement::coffre_plein:
        case CasPaiement::suspendu_hors_budget:
        case CasPaiement::hors_budget_cagnotte_courte:
        case CasPaiement::montants_infinis:
            break;
    }
    return false;
}

}  // namespace

IssueCaisse issue_caisse(const BilanPanier& bilan, std::optional<float> deduction) {
    IssueCaisse issue;
    issue.cas = bilan.cas;
    issue.avant = bilan.soldeDepart;
    issue.totaux = bilan.totaux;
    issue.budget = bilan.budget;
    // An amount given in a case that offers no deduction is ignored, and the outcome is then the
    // same as without one.
    const bool demandee = deduction.has_value() && deduction_offerte(bilan.cas);
    const float montant = demandee ? deduction.value() : 0.0f;
    issue.paye = demandee || paye_sans_deduction(bilan);
    if (!issue.paye) {
        // Drops the shares the cart would have earned by going back to the starting balance.
        issue.apres = issue.avant;
        return issue;
    }
    float solde = bilan.compte.solde;
    // Taken before the deduction, so that the gain and the amount spent stay separate. Starting
    // from 10 with a paid cart of 50, the kitty is 15 and the gain 5; a deduction of 12 then
    // leaves 3.
    issue.gagnee = solde - issue.avant;
    if (demandee) {
        // The client's absence is tested first. Unless the debit is done, `deduite` stays 0 and
        // the kitty keeps its whole balance.
        issue.debit = !bilan.clientConnu ? Debit::client_absent
                      : montant > solde  ? Debit::cagnotte_insuffisante
                                         : Debit::fait;
        if (issue.debit == Debit::fait) {
            issue.deduite = montant;
            solde -= montant;
        }
    }
    issue.apres = solde;
    return issue;
}

std::optional<Vente> vente_de(const Panier& panier, const Catalogue& catalogue, int32_t numClient,
                              const IssueCaisse& issue) {
    if (panier.nb <= 0) return std::nullopt;
    Vente vente;
    vente.numClient = numClient;
    for (std::size_t i = 0; i < rang(panier.nb); ++i) {
        // Lines are valued again from the catalogue while the totals come from `issue`. The two
        // agree when this is the catalogue that valued the cart.
        const ValeursLigne v = valeurs_ligne(catalogue, panier.ref[i], panier.quantite[i]);
        vente.lignes.push_back({panier.ref[i], panier.quantite[i], v.prixUnitaire, v.prix});
    }
    vente.prix = issue.totaux.prix;
    vente.poids = issue.totaux.poids;
    vente.volume = issue.totaux.volume;
    vente.budget = issue.budget;
    vente.paye = issue.paye;
    // The case is recorded as its number, 1 for coffre_plein to 7 for montants_infinis, so
    // reordering the enum would change what existing records mean.
    vente.cas = static_cast<int32_t>(issue.cas);
    vente.gagnee = issue.gagnee;
    vente.deduite = issue.deduite;
    return vente;
}
