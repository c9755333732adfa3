// Whole client sessions on arbitrary input, in-process, with the terminal and the data folder
// in memory. Every input ends, at the quit choice or at the end of input; after a quit, the
// client file loads back whole and saves to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/interface/interface_client.hpp"
#include "app/plateforme/disque_posix.hpp"
#include "app/stockage/entrepot_fichiers.hpp"
#include "session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
    const bool quitte = session_fuzz::jouer(donnees, taille, [](Terminal& t) {
        DisquePosix disque;
        EntrepotFichiers entrepot(disque, session_fuzz::caisseDeTest());
        int statut = 0;
        global_client(t, entrepot, statut);
        return true;
    });
    if (!quitte) return 0;
    session_fuzz::verifierFichier<TableClients>(description(Donnee::clients).fichier);
    return 0;
}
