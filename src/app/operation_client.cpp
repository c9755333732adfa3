/*
 * Applies one recorded change to a client table, looking up the client's row first and testing for
 * refusal before any write, so a refused change leaves the table as it was.
 */
#include "app/operation_client.hpp"

RefusOperation appliquer(TableClients& clients, const OperationClient& operation) {
    const int32_t ligne = premiereLigneAvec(clients.numClient, clients.nb, operation.numClient);
    switch (operation.sorte) {
        case OperationClient::Sorte::ajout: {
            // Checked before the capacity, so a duplicate in a full table is reported as
            // client_present.
            if (ligne >= 0) return RefusOperation::client_present;
            if (clients.nb >= CAPACITE_TABLE) return RefusOperation::table_pleine;
            // The first free row: with nb at 3, the client goes to index 3 and nb becomes 4.
            const std::size_t nouvelle = rang(clients.nb);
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
            clients.etat[rang(ligne)] = operation.etat;
            return RefusOperation::aucun;
    }
    return RefusOperation::aucun;
}
