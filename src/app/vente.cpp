/*
 * Builds the entries a save adds to the record, from the till, the time, the operation and the
 * kitty movement its caller supplies; nothing here reads the clock or a table. A sale carries the
 * session alone as its identifier, while a change carries the session and its number.
 */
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

EntreeVentes entreeDeVente(const Caisse& caisse, std::time_t instant, const Vente& vente,
                           const Mouvement& mouvement) {
    EntreeVentes e;
    e.sorte = EntreeVentes::Sorte::vente;
    e.identifiant = caisse.session;
    e.instant = instant;
    e.caisse = caisse.nom;
    e.numClient = vente.numClient;
    e.mouvement = mouvement;
    e.vente = vente;
    return e;
}

EntreeVentes entreeDeChangement(const Caisse& caisse, std::time_t instant, std::size_t numero,
                                const OperationClient& operation, const Mouvement& mouvement) {
    EntreeVentes e;
    e.sorte = sorteDe(operation);
    // Session S and number 3 give S-3, which keeps the changes of one session apart from each
    // other and from its sale.
    e.identifiant = caisse.session + "-" + std::to_string(numero);
    e.instant = instant;
    e.caisse = caisse.nom;
    e.numClient = operation.numClient;
    e.mouvement = mouvement;
    return e;
}
