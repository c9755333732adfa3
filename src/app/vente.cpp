#include "app/vente.hpp"

EntreeVentes::Sorte sorteDe(const OperationClient& operation) {
    switch (operation.sorte) {
        case OperationClient::Sorte::ajout:
            return EntreeVentes::Sorte::ajout;
        case OperationClient::Sorte::suppression:
            return EntreeVentes::Sorte::suppression;
        case OperationClient::Sorte::etat:
            break;
    }
    return operation.etat == 0 ? EntreeVentes::Sorte::reactivation
                               : EntreeVentes::Sorte::suspension;
}
