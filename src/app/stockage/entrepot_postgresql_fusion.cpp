/*
 * Carries the database engine's changes to the shared merge rules and translates their outcomes
 * back. Each function converts its arguments, calls the global function of the same name on the
 * caller's `clients`, then maps the result to this namespace's enums. No state is kept between
 * calls.
 */
#include "app/stockage/entrepot_postgresql_fusion.hpp"

#include "app/core_logic/fusion.hpp"

namespace fusion_postgresql {

Refus rejouer(TableClients& clients, Sorte sorte, int32_t numClient, int32_t etat) {
    OperationClient operation;
    operation.numClient = numClient;
    operation.etat = etat;
    switch (sorte) {
        case Sorte::ajout:
            operation.sorte = OperationClient::Sorte::ajout;
            break;
        case Sorte::suppression:
            operation.sorte = OperationClient::Sorte::suppression;
            break;
        case Sorte::etat:
            operation.sorte = OperationClient::Sorte::etat;
            break;
    }
    // The leading `::` selects the shared rule, which works directly on the caller's table.
    switch (::rejouer(clients, operation)) {
        case RefusOperation::aucun:
            return Refus::aucun;
        case RefusOperation::client_absent:
            return Refus::client_absent;
        case RefusOperation::client_present:
            return Refus::client_present;
        case RefusOperation::table_pleine:
            return Refus::table_pleine;
    }
    // Reached only by a value outside the four handled above.
    return Refus::aucun;
}

Cagnotte fusionnerCagnotte(TableClients& clients, int32_t numClient, float depart, float final) {
    // Without `::` the call would not single out the shared rule, since this function has the same
    // name and parameters.
    const IssueCagnotte issue = ::fusionnerCagnotte(clients, numClient, depart, final);
    // Compared rather than switched over: the rule may learn to refuse a negative kitty, and the
    // one outcome this list does not name is that one.
    if (issue == IssueCagnotte::enregistree) return Cagnotte::enregistree;
    if (issue == IssueCagnotte::client_absent) return Cagnotte::client_absent;
    if (issue == IssueCagnotte::non_finie) return Cagnotte::non_finie;
    return Cagnotte::negative;
}

}  // namespace fusion_postgresql
