// The three data-file readers on arbitrary bytes: they stop cleanly, and whatever they took is
// written back as a file that loads whole to the same rows and saves to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/core_logic/client.hpp"
#include "app/core_logic/responsable.hpp"
#include "app/plateforme/octets.hpp"
#include "verifier.hpp"

namespace {

template <typename Table, typename Lire, typename Texte>
void allerRetour(const std::string& contenu, Lire lire, Texte texte) {
    Table table;
    const Chargement premier = lire(contenu, table, CAPACITE_TABLE);
    VERIFIER(premier.nb >= 0 && premier.nb <= CAPACITE_TABLE);
    VERIFIER(!(premier.plein && premier.complet));
    table.nb = premier.nb;
    const std::string ecrit = texte(table);

    Table relue;
    const Chargement second = lire(ecrit, relue, CAPACITE_TABLE);
    VERIFIER(second.complet && !second.plein);
    VERIFIER(second.nb == premier.nb);
    relue.nb = second.nb;
    VERIFIER(texte(relue) == ecrit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
    if (taille == 0) return 0;
    const std::string contenu(reinterpret_cast<const char*>(donnees + 1), taille - 1);
    switch (donnees[0] % 3) {
        case 0:
            allerRetour<TableArticles>(contenu, lireArticles, texteArticles);
            break;
        case 1:
            allerRetour<TableClients>(contenu, lireClients, texteClients);
            break;
        default:
            allerRetour<TableReductions>(contenu, lireReductions, texteReductions);
            break;
    }
    return 0;
}
