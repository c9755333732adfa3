#include "app/stockage/fusion.hpp"

#include <cmath>

IssueCagnotte fusionnerCagnotte(TableClients& clients, int32_t numClient, float depart,
                                float final) {
    const int32_t ligne = premiereLigneAvec(clients.numClient, clients.nb, numClient);
    if (ligne < 0) return IssueCagnotte::client_absent;
    float& cagnotte = clients.cagnotte[static_cast<std::size_t>(ligne)];
    // Untouched since the session loaded it: exactly the number the session ends with.
    const auto difference = static_cast<double>(final) - static_cast<double>(depart);
    const float nouvelle =
        cagnotte == depart ? final : static_cast<float>(static_cast<double>(cagnotte) + difference);
    if (!std::isfinite(nouvelle)) return IssueCagnotte::non_finie;
    // Only a row removed and added again meanwhile can take more than it holds. A row already
    // below zero (hand-edited, or from an older file) still earns: only a save that would take it
    // lower is refused.
    if (nouvelle < 0 && nouvelle < cagnotte) return IssueCagnotte::negative;
    cagnotte = nouvelle;
    return IssueCagnotte::enregistree;
}
