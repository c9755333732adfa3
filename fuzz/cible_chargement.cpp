// The three data-file readers on arbitrary bytes: they stop cleanly, and whatever they took is
// written back as a file that loads whole to the same rows and saves to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/stockage/formats.hpp"
#include "verifier.hpp"

namespace {

template <typename Table>
void allerRetour(const std::string& contenu) {
    Table table;
    const Chargement premier = decoder(contenu, table, CAPACITE_TABLE);
    VERIFIER(premier.nb >= 0 && premier.nb <= CAPACITE_TABLE);
    VERIFIER(!(premier.plein && premier.complet));
    table.nb = premier.nb;
    const std::string ecrit = encoder(table);

    Table relue;
    const Chargement second = decoder(ecrit, relue, CAPACITE_TABLE);
    VERIFIER(second.complet && !second.plein);
    VERIFIER(second.nb == premier.nb);
    relue.nb = second.nb;
    VERIFIER(encoder(relue) == ecrit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
    if (taille == 0) return 0;
    const std::string contenu(reinterpret_cast<const char*>(donnees + 1), taille - 1);
    switch (donnees[0] % 3) {
        case 0:
            allerRetour<TableArticles>(contenu);
            break;
        case 1:
            allerRetour<TableClients>(contenu);
            break;
        default:
            allerRetour<TableReductions>(contenu);
            break;
    }
    return 0;
}
