#include "app/interface/interface_resp.hpp"

void affichArticles(Terminal& t, const TableArticles& articles) {
    t.ecrire("\t Liste des articles\n\n");
    t.ecrire("\t Ref\t Poids\t Volume\t Prix\n");
    for (std::size_t i = 0; i < static_cast<std::size_t>(articles.nb); ++i) {
        t.afficher("\t %d\t  %.2f\t  %.2f\t  %.2f\n\n", articles.ref[i],
                   static_cast<double>(articles.poids[i]), static_cast<double>(articles.volume[i]),
                   static_cast<double>(articles.prix[i]));
    }
}
