#include "app/interface/chargeur_moteur.hpp"

#include <chrono>

#include "app/interface/ligne_de_commande.hpp"
#include "app/interface/programme.hpp"
#include "app/interface/rapports.hpp"
#include "app/interface/transfert.hpp"
#include "app/plateforme/machine.hpp"
#include "app/stockage/entrepot_postgresql.hpp"

int boutique_executer_sur_base(Terminal& t, EntrepotFichiers& fichiers,
                               const LigneDeCommande& ligne) {
    EntrepotPostgresql base(*ligne.base, std::chrono::seconds(10),
                            {ligne.caisse, identifiantAleatoire(), nullptr});
    switch (ligne.action) {
        case LigneDeCommande::Action::importer:
            return importer(t, fichiers, base);
        case LigneDeCommande::Action::exporter:
            return exporter(t, base, fichiers, ligne.dossier);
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
    return executerDemande(t, base, ligne);
}
