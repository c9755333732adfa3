#include "app/stockage/fusion.hpp"

#include <algorithm>
#include <cmath>

namespace {

bool memeLigne(const TableClients& a, const TableClients& b, std::size_t i) {
    return a.numClient[i] == b.numClient[i] && a.cagnotte[i] == b.cagnotte[i] &&
           a.etat[i] == b.etat[i];
}

}  // namespace

std::optional<OperationClient> changementClients(const TableClients& avant,
                                                 const TableClients& apres) {
    const auto communes = static_cast<std::size_t>(std::min(avant.nb, apres.nb));
    std::size_t i = 0;
    while (i < communes && memeLigne(avant, apres, i))
        ++i;
    const auto nouvelle = static_cast<std::size_t>(avant.nb);
    if (apres.nb == avant.nb + 1) {
        return OperationClient{OperationClient::Sorte::ajout, apres.numClient[nouvelle], 0};
    }
    // Every row after the one removed has moved one place down: the first that differs is it.
    if (apres.nb + 1 == avant.nb) {
        return OperationClient{OperationClient::Sorte::suppression, avant.numClient[i], 0};
    }
    if (apres.nb == avant.nb && i < communes) {
        return OperationClient{OperationClient::Sorte::etat, apres.numClient[i], apres.etat[i]};
    }
    return std::nullopt;
}

RefusOperation rejouer(TableClients& clients, const OperationClient& operation) {
    const int32_t ligne = premiereLigne(clients.numClient, clients.nb, operation.numClient);
    switch (operation.sorte) {
        case OperationClient::Sorte::ajout: {
            if (ligne >= 0) return RefusOperation::client_present;
            if (clients.nb >= CAPACITE_TABLE) return RefusOperation::table_pleine;
            const auto nouvelle = static_cast<std::size_t>(clients.nb);
            clients.numClient[nouvelle] = operation.numClient;
            clients.cagnotte[nouvelle] = 0;
            clients.etat[nouvelle] = 0;
            ++clients.nb;
            return RefusOperation::aucun;
        }
        case OperationClient::Sorte::suppression:
            if (ligne < 0) return RefusOperation::client_absent;
            retirerLigne(clients, ligne);
            return RefusOperation::aucun;
        case OperationClient::Sorte::etat:
            if (ligne < 0) return RefusOperation::client_absent;
            clients.etat[static_cast<std::size_t>(ligne)] = operation.etat;
            return RefusOperation::aucun;
    }
    return RefusOperation::aucun;
}

IssueCagnotte fusionnerCagnotte(TableClients& clients, int32_t numClient, float depart,
                                float final) {
    const int32_t ligne = premiereLigne(clients.numClient, clients.nb, numClient);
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
