/*
 * Carries out the manager's work on the in-memory tables and the shifted password, leaving the
 * store itself to `Entrepot`. Tables are loaded through it, changed here row by row, then copied
 * into a change set that a later save hands over. The price and reduction tables are kept in step:
 * adding a reduction lowers the article's stored price, and removing it divides that price back.
 * Password checks and changes both go through the same letter shift, so only shifted words are
 * compared or stored.
 */
#include "app/core_logic/responsable.hpp"

#include <algorithm>
#include <cmath>

#include "app/core_logic/client.hpp"

// ---- the catalogue and reduction data ----

Chargement chargementArticles(Entrepot& entrepot, TableArticles& table, int32_t capacite) {
    return entrepot.charger(table, capacite);
}

Chargement chargementReduc(Entrepot& entrepot, TableReductions& table, int32_t capacite) {
    return entrepot.charger(table, capacite);
}

// Copies the whole table, count included, so edits made to `table` after this call are not in the
// change set unless it is called again.
void sauvegardArticles(ChangementsResponsable& changements, const TableArticles& table) {
    changements.articles = table;
}

void sauvegardeReduc(ChangementsResponsable& changements, const TableReductions& table) {
    changements.reductions = table;
}

// ---- the manager password ----

void chiffrementCesar(std::string& texte, int32_t decalage) {
    // Reduced first, so that no sum overflows and a negative shift still maps letters to letters.
    const int32_t k = ((decalage % 26) + 26) % 26;
    for (char& octet : texte) {
        // Read as signed, bytes above 127 are negative and match neither range, so accented
        // letters, like digits, pass through unchanged.
        const int32_t c = static_cast<signed char>(octet);
        if (c >= 'a' && c <= 'z') {
            // The modulo wraps past the end of the alphabet: 'y' shifted by 3 gives (24 + 3) % 26
            // = 1, so 'b'.
            octet = static_cast<char>('a' + (c - 'a' + k) % 26);
        } else if (c >= 'A' && c <= 'Z') {
            octet = static_cast<char>('A' + (c - 'A' + k) % 26);
        }
    }
}

int32_t decodageMDP(Entrepot& entrepot, std::string& saisie, Acces* acces) {
    const VerificationMotDePasse verification = entrepot.verifierMotDePasse([&](int32_t decalage) {
        // Shifts a copy, so `saisie` stays as typed whatever the outcome.
        std::string chiffre = saisie;
        chiffrementCesar(chiffre, decalage);
        return chiffre;
    });
    // Tested before `lu`, which is also false when the store could not be reached: -3 would
    // otherwise come out as -1.
    if (!verification.acces.accorde()) {
        if (acces != nullptr) *acces = verification.acces;
        return -3;
    }
    if (!verification.lu) return -1;
    return verification.juste ? 0 : -2;
}

int32_t verifModifMDP(Terminal& t, Entrepot& entrepot, std::string& nouveau,
                      const std::string& confirmation, int32_t decalage, Ecriture& ecriture) {
    if (nouveau != confirmation) {
        t.signaler("\tLes mot de passe ne sont pas identiques !\n");
        return -1;
    }
    return enregistrerMotDePasse(entrepot, nouveau, decalage, ecriture);
}

int32_t enregistrerMotDePasse(Entrepot& entrepot, std::string& mdp, int32_t decalage,
                              Ecriture& ecriture) {
    std::string chiffre = mdp;
    chiffrementCesar(chiffre, decalage);
    ecriture = entrepot.enregistrerMotDePasse({chiffre, decalage});
    if (!ecriture.reussie()) return -1;
    // Replaced only once the store has accepted it, so after a failure the caller still holds the
    // unshifted word and can try again without shifting it twice.
    mdp = chiffre;
    return 0;
}

// ---- the manager's operations on the tables ----

void faireOperation(TableClients& clients, OperationsClients& faites,
                    const OperationClient& operation) {
    // A refused operation is left out of `faites`, so the save does not replay a change the
    // session never made.
    if (appliquer(clients, operation) == RefusOperation::aucun) faites.push_back(operation);
}

AjoutArticle ajouterArticle(TableArticles& articles, int32_t capacite, const Article& article) {
    // The smaller bound wins, so a `capacite` larger than the table's fixed storage cannot lead to
    // a write past its last row.
    if (articles.nb >= std::min(capacite, CAPACITE_TABLE)) return AjoutArticle::tablePleine;
    if (trouver_index_article(article.ref, articles.ref, articles.nb) >= 0) {
        return AjoutArticle::referencePresente;
    }
    const std::size_t ligne = rang(articles.nb);
    articles.ref[ligne] = article.ref;
    articles.poids[ligne] = article.poids;
    articles.volume[ligne] = article.volume;
    articles.prix[ligne] = article.prix;
    ++articles.nb;
    return AjoutArticle::ajoute;
}

bool supprimerArticle(TableArticles& articles, TableReductions& reductions, int32_t ref) {
    const int32_t ligne = trouver_index_article(ref, articles.ref, articles.nb);
    if (ligne < 0) return false;
    retirerLigne(articles, ligne);
    // Another row with the same reference keeps the article in the catalogue, so its reductions
    // stay.
    if (trouver_index_article(ref, articles.ref, articles.nb) >= 0) return true;
    // Searches again after each removal, since the rows that followed have moved and an index
    // found earlier would be stale.
    for (int32_t r = trouver_index_article(ref, reductions.ref, reductions.nb); r >= 0;
         r = trouver_index_article(ref, reductions.ref, reductions.nb)) {
        retirerLigne(reductions, r);
    }
    return true;
}

bool modifierArticle(TableArticles& articles, const Article& nouveau) {
    const int32_t ligne = trouver_index_article(nouveau.ref, articles.ref, articles.nb);
    if (ligne < 0) return false;
    const std::size_t i = rang(ligne);
    articles.poids[i] = nouveau.poids;
    articles.volume[i] = nouveau.volume;
    articles.prix[i] = nouveau.prix;
    return true;
}

float prixReduit(float prix, int32_t pourcentage) {
    // For a price of 80 and 25 %, the quotient is 0.25, the rest 0.75 and the result 60.
    const float quotient = static_cast<float>(pourcentage) / 100.0f;
    const float reste = 1.0f - quotient;
    return prix * reste;
}

float retrouvePrix(int32_t pourcentage, float prix) {
    // Undoes the example of `prixReduit`: 60 / 0.75 gives 80. At 100 % the divisor is 0, which
    // `suppressionReduc` rules out before calling.
    const double reste = 1.0 - static_cast<double>(pourcentage) / 100.0;
    return static_cast<float>(static_cast<double>(prix) / reste);
}

void appliquerReduction(TableReductions& reductions, TableArticles& articles, int32_t ref,
                        int32_t pourcentage) {
    const auto article =
        static_cast<std::size_t>(trouver_index_article(ref, articles.ref, articles.nb));
    // Works on the current price, so reductions compound: 10 % twice takes 100 to 90, then 81.
    articles.prix[article] = prixReduit(articles.prix[article], pourcentage);
    const auto ligne = static_cast<std::size_t>(reductions.nb);
    reductions.ref[ligne] = ref;
    reductions.pourcentage[ligne] = pourcentage;
    ++reductions.nb;
}

RetraitReduction suppressionReduc(TableReductions& reductions, TableArticles& articles,
                                  int32_t ligne) {
    // Both values are copied before the row is removed, because another row may then stand at
    // `ligne`. The reduction is gone whichever result is returned.
    const int32_t ref = reductions.ref[rang(ligne)];
    const int32_t pourcentage = reductions.pourcentage[rang(ligne)];
    retirerLigne(reductions, ligne);
    const int32_t article = trouver_index_article(ref, articles.ref, articles.nb);
    if (article < 0) return RetraitReduction::articleAbsent;
    float& prix = articles.prix[rang(article)];
    // Under a reduction of 100 % or more nothing divides the price back, and a price too large
    // for a float once divided must not be stored.
    if (pourcentage >= 100) return RetraitReduction::prixPerdu;
    const float origine = retrouvePrix(pourcentage, prix);
    if (!std::isfinite(origine)) return RetraitReduction::prixPerdu;
    prix = origine;
    return RetraitReduction::prixRendu;
}
