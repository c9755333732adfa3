// Whole manager sessions on arbitrary input, in-process, with the terminal and the data folder
// in memory. Every input ends, at the quit choice or at the end of input; after a quit, every
// file the session saved loads back whole and saves to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/interface/interface_resp.hpp"
#include "app/plateforme/disque_posix.hpp"
#include "app/stockage/entrepot_fichiers.hpp"
#include "session.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
    const bool quitte = session_fuzz::jouer(donnees, taille, [&](Terminal& t) {
        DisquePosix disque;
        EntrepotFichiers entrepot(disque, session_fuzz::caisseDeTest());
        int statut = 0;
        // An odd first byte goes through the login first, as the program does.
        if (taille > 0 && donnees[0] % 2 == 1 && affichageConnexion(t, entrepot) != 0) {
            return false;
        }
        global_resp(t, entrepot, statut);
        return true;
    });
    if (!quitte) return 0;
    session_fuzz::verifierFichier<TableArticles>(description(Donnee::articles).fichier);
    session_fuzz::verifierFichier<TableClients>(description(Donnee::clients).fichier);
    session_fuzz::verifierFichier<TableReductions>(description(Donnee::reductions).fichier);
    VERIFIER(decoder(session_fuzz::lire(description(Donnee::motDePasse).fichier)).has_value());
    return 0;
}
