#include "app/core_logic/responsable.hpp"

#include <algorithm>
#include <cmath>

#include "app/core_logic/client.hpp"
#include "app/plateforme/format.hpp"
#include "app/plateforme/octets.hpp"

// ---- the catalogue and reduction files ----

namespace {

// A password file holds one short word and a number: anything larger is not one.
constexpr std::size_t TAILLE_MAX_MDP = 4096;

}  // namespace

Chargement lireArticles(std::string_view texte, TableArticles& table, int32_t capacite) {
    SourceMemoire source(texte);
    Lecteur lecteur(source);
    int32_t ref = 0;
    float poids = 0;
    float volume = 0;
    float prix = 0;
    return lireEnregistrements(
        lecteur, capacite, false,
        [&](Lecteur& l) {
            return lireChamp(l, ref) && lireChamp(l, poids) && lireChamp(l, volume) &&
                   lireChamp(l, prix);
        },
        [&](int32_t i) {
            const auto ligne = static_cast<std::size_t>(i);
            table.ref[ligne] = ref;
            table.poids[ligne] = poids;
            table.volume[ligne] = volume;
            table.prix[ligne] = prix;
        });
}

std::string texteArticles(const TableArticles& table) {
    std::string texte;
    for (std::size_t i = 0; i < static_cast<std::size_t>(table.nb); ++i) {
        texte += formater("\t %d\t  %.2f\t %.2f\t %.2f\n", table.ref[i],
                          static_cast<double>(table.poids[i]), static_cast<double>(table.volume[i]),
                          static_cast<double>(table.prix[i]));
    }
    return texte;
}

Chargement lireReductions(std::string_view texte, TableReductions& table, int32_t capacite) {
    SourceMemoire source(texte);
    Lecteur lecteur(source);
    int32_t ref = 0;
    int32_t pourcentage = 0;
    return lireEnregistrements(
        lecteur, capacite, true,
        [&](Lecteur& l) { return lireChamp(l, ref) && lireChamp(l, pourcentage); },
        [&](int32_t i) {
            const auto ligne = static_cast<std::size_t>(i);
            table.ref[ligne] = ref;
            table.pourcentage[ligne] = pourcentage;
        });
}

std::string texteReductions(const TableReductions& table) {
    std::string texte;
    for (std::size_t i = 0; i < static_cast<std::size_t>(table.nb); ++i) {
        texte += formater("%d\t%d\n", table.ref[i], table.pourcentage[i]);
    }
    return texte;
}

Chargement chargementArticles(Terminal& t, Stockage& stockage, TableArticles& table,
                              int32_t capacite) {
    return chargerDonnees(t, stockage, CHEMIN_ARTICLES, "", table, capacite, lireArticles);
}

Sauvegarde sauvegardArticles(const TableArticles& table, bool garderAncien) {
    return {{CHEMIN_ARTICLES, texteArticles(table), garderAncien, std::nullopt},
            "\n Problème ouverture ficher\n"};
}

Chargement chargementReduc(Terminal& t, Stockage& stockage, TableReductions& table,
                           int32_t capacite) {
    return chargerDonnees(t, stockage, CHEMIN_REDUCTIONS, "Problème ouverture fichier", table,
                          capacite, lireReductions);
}

Sauvegarde sauvegardeReduc(const TableReductions& table, bool garderAncien) {
    return {{CHEMIN_REDUCTIONS, texteReductions(table), garderAncien, std::nullopt},
            "Problème ouverture fichier.\n"};
}

// ---- the manager password ----

namespace {

void decalerLettres(std::string& texte, int32_t decalage) {
    // Reduced first, so that no sum overflows and a negative shift still maps letters to letters.
    const int32_t k = ((decalage % 26) + 26) % 26;
    for (char& octet : texte) {
        const int32_t c = static_cast<signed char>(octet);
        if (c >= 'a' && c <= 'z') {
            octet = static_cast<char>('a' + (c - 'a' + k) % 26);
        } else if (c >= 'A' && c <= 'Z') {
            octet = static_cast<char>('A' + (c - 'A' + k) % 26);
        }
    }
}

}  // namespace

void chiffrementCesar(std::string& texte, int32_t decalage) {
    decalerLettres(texte, decalage);
}

void dechiffrerCesar(std::string& texte, int32_t decalage) {
    decalerLettres(texte, decalage);
}

std::optional<MotDePasseStocke> lireMotDePasseStocke(std::string_view texte) {
    SourceMemoire source(texte);
    Lecteur lecteur(source);
    if (!lecteur.sauterBlancs()) return std::nullopt;
    MotDePasseStocke stocke;
    stocke.mot = lecteur.mot();
    if (stocke.mot.size() > LONGUEUR_MAX_MDP) return std::nullopt;
    if (!lireChamp(lecteur, stocke.decalage)) return std::nullopt;
    return stocke;
}

int32_t decodageMDP(Stockage& stockage, std::string& saisie) {
    const Lecture fichier = stockage.disque().lire(CHEMIN_MDP, TAILLE_MAX_MDP);
    if (fichier.erreur != 0 || fichier.erreurLecture != 0) return -1;
    const auto stocke = lireMotDePasseStocke(fichier.contenu);
    if (!stocke || saisie.size() > LONGUEUR_MAX_MDP) return -2;
    dechiffrerCesar(saisie, stocke->decalage);
    return saisie == stocke->mot ? 0 : -2;
}

int32_t verifModifMDP(Terminal& t, Stockage& stockage, std::string& nouveau,
                      const std::string& confirmation, int32_t decalage) {
    if (nouveau != confirmation) {
        t.signaler("\tLes mot de passe ne sont pas identiques !\n");
        return -1;
    }
    return enregistrerMotDePasse(t, stockage, nouveau, decalage);
}

int32_t enregistrerMotDePasse(Terminal& t, Stockage& stockage, std::string& mdp, int32_t decalage) {
    std::string chiffre = mdp;
    chiffrementCesar(chiffre, decalage);
    // Owner-only: the file holds the manager's secret.
    const Sauvegarde fichier{
        {CHEMIN_MDP, chiffre + " " + std::to_string(decalage), false, mode_t{0600}},
        "Erreur lors de l'ouverture du fichier.\n"};
    if (!stockage.enregistrer(t, fichier)) return -1;
    mdp = chiffre;
    return 0;
}

// ---- the manager's operations on the tables ----

namespace {

template <typename... Colonnes>
void decalerLignes(int32_t ligne, int32_t& nb, Colonnes&... colonnes) {
    for (auto j = static_cast<std::size_t>(ligne); j + 1 < static_cast<std::size_t>(nb); ++j) {
        ((colonnes[j] = colonnes[j + 1]), ...);
    }
    --nb;
}

}  // namespace

void retirerLigne(TableArticles& table, int32_t ligne) {
    decalerLignes(ligne, table.nb, table.ref, table.poids, table.volume, table.prix);
}

void retirerLigne(TableClients& table, int32_t ligne) {
    decalerLignes(ligne, table.nb, table.numClient, table.cagnotte, table.etat);
}

void retirerLigne(TableReductions& table, int32_t ligne) {
    decalerLignes(ligne, table.nb, table.ref, table.pourcentage);
}

void ajouterClient(TableClients& clients, int32_t numero) {
    if (clients.nb >= CAPACITE_TABLE) return;
    const std::size_t ligne = rang(clients.nb);
    clients.numClient[ligne] = numero;
    clients.cagnotte[ligne] = 0;
    clients.etat[ligne] = 0;
    ++clients.nb;
}

AjoutArticle ajouterArticle(TableArticles& articles, int32_t capacite, const Article& article) {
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

bool supprimerArticle(TableArticles& articles, int32_t ref) {
    const int32_t ligne = trouver_index_article(ref, articles.ref, articles.nb);
    if (ligne < 0) return false;
    retirerLigne(articles, ligne);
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
    const float quotient = static_cast<float>(pourcentage) / 100.0f;
    const float reste = 1.0f - quotient;
    return prix * reste;
}

float retrouvePrix(int32_t pourcentage, float prix) {
    const double reste = 1.0 - static_cast<double>(pourcentage) / 100.0;
    return static_cast<float>(static_cast<double>(prix) / reste);
}

void appliquerReduction(TableReductions& reductions, TableArticles& articles, int32_t ref,
                        int32_t pourcentage) {
    const auto article =
        static_cast<std::size_t>(trouver_index_article(ref, articles.ref, articles.nb));
    articles.prix[article] = prixReduit(articles.prix[article], pourcentage);
    const auto ligne = static_cast<std::size_t>(reductions.nb);
    reductions.ref[ligne] = ref;
    reductions.pourcentage[ligne] = pourcentage;
    ++reductions.nb;
}

RetraitReduction suppressionReduc(TableReductions& reductions, TableArticles& articles,
                                  int32_t ligne) {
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
