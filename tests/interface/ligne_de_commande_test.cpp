// The options, read before any dialogue: for each command line, the exit status, the stream that
// answers and its first line, and nothing on the other stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "outils.hpp"

namespace fs = std::filesystem;

namespace {

std::string premiereLigne(const std::string& texte) {
    return texte.substr(0, texte.find('\n'));
}

TEST(LigneDeCommande, StatutFluxEtPremiereLigne) {
    DossierDeTravail dossier;  // its own donnee/ stays empty: only -C reaches the sample data
    const fs::path magasin = dossier.chemin() / "magasin d'essai";
    fs::create_directory(magasin);
    fs::copy(BOUTIQUE_EXEMPLE, magasin / "donnee");
    const std::string absent = (dossier.chemin() / "absent").string();
    const std::string aide = "Utilisation : boutique [-C DOSSIER]";
    const std::string conseil = "\nEssayez « boutique --help » pour en savoir plus.\n";

    struct Cas {
        std::vector<std::string> arguments;
        std::string saisie;
        int statut;
        bool surErreurs;
        std::string premiere;
        std::string aussi;  // further text the answering stream holds
    };
    const std::vector<Cas> cas = {
        {{"--help"}, "", 0, false, aide, "\n  2  erreur dans la ligne de commande\n"},
        {{"-h"}, "", 0, false, aide, ""},
        {{"--version"}, "", 0, false, "boutique " BOUTIQUE_VERSION, ""},
        {{"--inconnue"}, "", 2, true, "boutique : option inconnue « --inconnue »", conseil},
        {{"-xh"}, "", 2, true, "boutique : option inconnue « -x »", conseil},
        {{"--help=3"},
         "",
         2,
         true,
         "boutique : l'option « --help » ne prend pas de valeur",
         conseil},
        // An abbreviation is named by the option it stands for.
        {{"--vers=1"},
         "",
         2,
         true,
         "boutique : l'option « --version » ne prend pas de valeur",
         conseil},
        {{"--inconnue=1"}, "", 2, true, "boutique : option inconnue « --inconnue=1 »", conseil},
        {{"fichier"}, "", 2, true, "boutique : argument inattendu « fichier »", conseil},
        {{"--", "-h"}, "", 2, true, "boutique : argument inattendu « -h »", conseil},
        {{"-C"}, "", 2, true, "boutique : il manque le dossier après « -C »", conseil},
        // The sample's password opens the manager interface: the program read the data there.
        {{"-C", magasin.string()},
         "1\nboutique\n",
         0,
         false,
         "Choix de l'interface: ",
         "Mot de passe correct"},
        {{"--dossier", absent},
         "1\nboutique\n",
         2,
         true,
         "boutique : impossible d'aller dans le dossier « " + absent + " » : il n'existe pas",
         ""},
    };
    for (const Cas& c : cas) {
        const Execution e = lancerProgramme(dossier.chemin(), c.saisie, {.arguments = c.arguments});
        const std::string& reponse = c.surErreurs ? e.erreurs : e.sortie;
        const std::string& silence = c.surErreurs ? e.sortie : e.erreurs;
        std::string ligne = "boutique";
        for (const std::string& argument : c.arguments)
            ligne += " " + argument;
        EXPECT_EQ(e.statut, c.statut) << ligne;
        EXPECT_EQ(premiereLigne(reponse), c.premiere) << ligne;
        EXPECT_NE(reponse.find(c.aussi), std::string::npos) << ligne << "\n" << reponse;
        EXPECT_EQ(silence, "") << ligne;
    }
}

}  // namespace
