#include "app/core_logic/responsable.hpp"

#include "app/plateforme/fichier.hpp"
#include "app/plateforme/format.hpp"

// ---- the catalogue and reduction files ----

Chargement lireArticles(std::streambuf& source, TableArticles& table, int32_t capacite) {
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

Chargement lireReductions(std::streambuf& source, TableReductions& table, int32_t capacite) {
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

Chargement chargementArticles(Terminal& t, TableArticles& table, int32_t capacite) {
    FichierLu fichier(CHEMIN_ARTICLES);
    if (!fichier.ouvert()) {
        t.signaler(rapportFopen(fichier.erreur()));
        return {};
    }
    TamponEntreeFd tampon(fichier.fd());
    const Chargement resultat = lireArticles(tampon, table, capacite);
    if (resultat.plein) t.signaler("Tableau plein");
    return resultat;
}

bool sauvegardArticles(Terminal& t, const TableArticles& table, bool garderAncien) {
    return enregistrerDonnees(t, CHEMIN_ARTICLES, texteArticles(table), garderAncien,
                              "\n Problème ouverture ficher\n");
}

Chargement chargementReduc(Terminal& t, TableReductions& table, int32_t capacite) {
    FichierLu fichier(CHEMIN_REDUCTIONS);
    if (!fichier.ouvert()) {
        t.signaler("Problème ouverture fichier");
        return {};
    }
    TamponEntreeFd tampon(fichier.fd());
    return lireReductions(tampon, table, capacite);
}

bool sauvegardeReduc(Terminal& t, const TableReductions& table, bool garderAncien) {
    return enregistrerDonnees(t, CHEMIN_REDUCTIONS, texteReductions(table), garderAncien,
                              "Problème ouverture fichier.\n");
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

std::optional<MotDePasseStocke> lireMotDePasseStocke(std::streambuf& source) {
    Lecteur lecteur(source);
    if (!lecteur.sauterBlancs()) return std::nullopt;
    MotDePasseStocke stocke;
    stocke.mot = lecteur.mot();
    if (stocke.mot.size() > LONGUEUR_MAX_MDP) return std::nullopt;
    if (!lireChamp(lecteur, stocke.decalage)) return std::nullopt;
    return stocke;
}

int32_t decodageMDP(std::string& saisie) {
    FichierLu fichier(CHEMIN_MDP);
    if (!fichier.ouvert()) return -1;
    TamponEntreeFd tampon(fichier.fd());
    const auto stocke = lireMotDePasseStocke(tampon);
    if (!stocke || saisie.size() > LONGUEUR_MAX_MDP) return -2;
    dechiffrerCesar(saisie, stocke->decalage);
    return saisie == stocke->mot ? 0 : -2;
}

int32_t verifModifMDP(Terminal& t, std::string& nouveau, const std::string& confirmation,
                      int32_t decalage) {
    if (nouveau != confirmation) {
        t.signaler("\tLes mot de passe ne sont pas identiques !\n");
        return -1;
    }
    return enregistrerMotDePasse(t, nouveau, decalage);
}

int32_t enregistrerMotDePasse(Terminal& t, std::string& mdp, int32_t decalage) {
    std::string chiffre = mdp;
    chiffrementCesar(chiffre, decalage);
    // Owner-only: the file holds the manager's secret.
    const ResultatEcriture resultat = ecrireFichierAtomique(
        CHEMIN_MDP, chiffre + " " + std::to_string(decalage), mode_t{0600}, false);
    if (!resultat.reussi) {
        t.signaler("Erreur lors de l'ouverture du fichier.\n");
        return -1;
    }
    mdp = chiffre;
    return 0;
}
