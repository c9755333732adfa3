/*
 * Checks the manager's password, asks the base to free a client's place or the manager's, and
 * turns the outcome into a sentence and an exit status. The status is 0 when the place was freed
 * or nobody held it, and 1 when a live connection still holds it, the password is refused, input
 * ends or the base reports a failure. The base is asked to free something only after the password
 * has been accepted.
 */
#include "app/interface/liberation_postgresql.hpp"

#include <string>

#include "app/core_logic/question.hpp"
#include "app/core_logic/responsable.hpp"
#include "app/interface/rapports.hpp"
#include "app/plateforme/format.hpp"

namespace {

constexpr const char* RIEN_LIBERE = "boutique : rien n'a été libéré\n";

// The manager's password, checked as the login checks it; false after saying why not.
bool motDePasseJuste(Terminal& t, EntrepotPostgresql& base) {
    t.ecrire("Entrer le mot de passe responsable : ");
    std::string saisie = t.lireLigneSecrete();
    Acces acces;
    switch (decodageMDP(base, saisie, &acces)) {
        case 0:
            return true;
        case -3:
            signalerAcces(t, acces);
            break;
        case -1:
            t.signaler("boutique : la base n'a pas de mot de passe responsable\n");
            break;
        default:
            t.signaler("boutique : mot de passe incorrect\n");
            break;
    }
    t.signaler(RIEN_LIBERE);
    return false;
}

}  // namespace

int liberer(Terminal& t, EntrepotPostgresql& base, std::optional<int32_t> client) {
    try {
        // End of input during the password counts as a refusal: base.liberer has not been called
        // yet, so the message that nothing was freed holds.
        if (!motDePasseJuste(t, base)) return 1;
    } catch (const FinDeSaisie&) {
        t.ecrire("\n");
        t.signaler(RIEN_LIBERE);
        return 1;
    }
    const Liberation liberation = base.liberer(client);
    const std::string place =
        client ? formater("le client %d", *client) : std::string("la place du responsable");
    // Capitalises by replacing the one-byte "l" that both forms begin with: "le client 12" gives
    // "Le client 12". A new form of place must begin with "l" too.
    const std::string phrase = "L" + place.substr(1);
    switch (liberation.issue) {
        case Liberation::Issue::liberee:
            t.ecrire(phrase + (client ? " est libéré : une borne peut maintenant le servir.\n"
                                      : " est libérée : un poste peut maintenant l'ouvrir.\n"));
            return 0;
        case Liberation::Issue::libre:
            t.ecrire(phrase + (client ? " n'était pris par aucune caisse.\n"
                                      : " n'était prise par aucun poste.\n"));
            return 0;
        case Liberation::Issue::tenue:
            t.signaler("boutique : " + place +
                       (client ? " est servi à une caisse" : " est tenue par un poste") +
                       " dont la connexion à la base vit encore ; " +
                       (client ? "il n'a pas été libéré\n" : "elle n'a pas été libérée\n"));
            return 1;
        case Liberation::Issue::impossible:
            break;
    }
    signalerAcces(t, liberation.acces);
    t.signaler(RIEN_LIBERE);
    return 1;
}
