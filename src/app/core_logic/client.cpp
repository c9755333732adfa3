#include "app/core_logic/client.hpp"

#include "app/core_logic/question.hpp"
#include "app/plateforme/fichier.hpp"
#include "app/plateforme/format.hpp"

int32_t verifInt(Terminal& t) {
    const int32_t valeur = demanderEntier(
        t, [](int32_t v) { return v >= 0; },
        "\033[31mERREUR : Veuillez entrer une valeur valide (entier positif) :\033[0m ");
    t.ignorerLigne();
    return valeur;
}

float verifFloat(Terminal& t) {
    return demander(
        t, [](Terminal& terminal) { return terminal.lireFloat(); }, [](float v) { return v >= 0; },
        [&] {
            t.signaler(
                "\033[31mERREUR : Veuillez entrer une valeur valide (valeur positive) :\033[0m ");
        });
}

namespace {

int32_t premiereLigne(int32_t cle, const Colonne<int32_t>& colonne, int32_t nb) {
    for (int32_t i = 0; i < nb && i < CAPACITE_TABLE; ++i) {
        if (colonne[static_cast<std::size_t>(i)] == cle) return i;
    }
    return -1;
}

}  // namespace

int32_t trouver_index_article(int32_t ref, const Colonne<int32_t>& refs, int32_t nb) {
    return premiereLigne(ref, refs, nb);
}

int32_t trouver_index_client(int32_t numClient, const Colonne<int32_t>& numeros, int32_t nb) {
    return premiereLigne(numClient, numeros, nb);
}

Chargement lireClients(std::streambuf& source, TableClients& table, int32_t capacite) {
    Lecteur lecteur(source);
    int32_t numero = 0;
    float cagnotte = 0;
    int32_t etat = 0;
    return lireEnregistrements(
        lecteur, capacite, false,
        [&](Lecteur& l) {
            return lireChamp(l, numero) && lireChamp(l, cagnotte) && lireChamp(l, etat);
        },
        [&](int32_t i) {
            const auto ligne = static_cast<std::size_t>(i);
            table.numClient[ligne] = numero;
            table.cagnotte[ligne] = cagnotte;
            table.etat[ligne] = etat;
        });
}

std::string texteClients(const TableClients& table) {
    std::string texte;
    for (std::size_t i = 0; i < static_cast<std::size_t>(table.nb); ++i) {
        texte += formater("%d %.2f %d\n", table.numClient[i],
                          static_cast<double>(table.cagnotte[i]), table.etat[i]);
    }
    return texte;
}

Chargement charger_clients(Terminal& t, TableClients& table, int32_t capacite) {
    FichierLu fichier(CHEMIN_CLIENTS);
    if (!fichier.ouvert()) {
        t.signaler(rapportFopen(fichier.erreur()));
        return {};
    }
    TamponEntreeFd tampon(fichier.fd());
    const Chargement resultat = lireClients(tampon, table, capacite);
    if (resultat.plein) t.signaler("Tableau plein");
    return resultat;
}

bool sauvegarde_clients(Terminal& t, const TableClients& table, bool garderAncien) {
    return enregistrerDonnees(t, CHEMIN_CLIENTS, texteClients(table), garderAncien, "");
}

int32_t rechercheRefArticle(Terminal& t, const TableArticles& articles, int32_t ref) {
    const int32_t index = trouver_index_article(ref, articles.ref, articles.nb);
    if (index < 0) t.signaler("\t Article non trouvé.\n");
    return index;
}
