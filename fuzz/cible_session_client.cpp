// Whole client sessions on arbitrary input, in-process on string streams over a data folder
// in memory. Every input ends, at the quit choice or at the end of input; after a quit, the
// client file loads back whole and saves to the same bytes.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "app/interface/interface_client.hpp"
#include "session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
    session_fuzz::remettreDonnees();
    std::istringstream entree(std::string(reinterpret_cast<const char*>(donnees), taille));
    std::ostringstream sortie;
    std::ostringstream erreurs;
    Terminal t(entree, sortie, erreurs);
    try {
        global_client(t);
    } catch (const FinDeSaisie&) {
        return 0;
    }
    session_fuzz::verifierFichier<TableClients>(CHEMIN_CLIENTS, lireClients, texteClients);
    return 0;
}
