#include <chrono>

#include "app/interface/chargeur_moteur.hpp"
#include "app/interface/liberation_postgresql.hpp"
#include "app/interface/ligne_de_commande.hpp"
#include "app/interface/programme.hpp"
#include "app/interface/rapports.hpp"
#include "app/interface/transfert.hpp"
#include "app/plateforme/machine.hpp"
#include "app/stockage/entrepot_postgresql.hpp"

namespace {

// How long a kiosk's save tries again to reach the base before it keeps the save on the till.
constexpr std::chrono::seconds INSISTANCE_BASE(20);

}  // namespace

int boutique_executer_sur_base(Terminal& t, EntrepotFichiers& fichiers,
                               const LigneDeCommande& ligne) {
    AttenteSignalee attente(t);
    EntrepotPostgresql base(*ligne.base, std::chrono::seconds(10),
                            {ligne.caisse, identifiantAleatoire(), nullptr},
                            {&fichiers.disque(), &attente, INSISTANCE_BASE});
    switch (ligne.action) {
        case LigneDeCommande::Action::importer:
            return importer(t, fichiers, base);
        case LigneDeCommande::Action::exporter:
            return exporter(t, base, fichiers, ligne.dossier);
        case LigneDeCommande::Action::liberer:
            return liberer(t, base, ligne.client);
        case LigneDeCommande::Action::session:
        case LigneDeCommande::Action::ventes:
        case LigneDeCommande::Action::cagnotte:
            break;
    }
    // Before anyone picks an interface; the connection then serves the session.
    if (const Acces acces = base.connecter(); !acces.accorde()) {
        signalerAcces(t, acces);
        return 1;
    }
    // What a former session kept goes first, so that it cannot come after what this one does.
    const int envois = signalerEnvoisGardes(t, base.envoyerCagnottesGardees());
    const int demande = executerDemande(t, base, ligne);
    return demande != 0 ? demande : envois;
}
