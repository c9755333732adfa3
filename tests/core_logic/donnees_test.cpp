// Every cut of a saved data file, for the three tables: the load stops cleanly with the records
// before the cut (a number cut short keeps what was read of it), and saving what was loaded
// writes back exactly those rows.
#include "app/core_logic/donnees.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core_logic/client.hpp"
#include "app/core_logic/responsable.hpp"

namespace {

std::vector<std::string> jetons(const std::string& texte) {
    std::vector<std::string> resultat;
    std::size_t debut = texte.find_first_not_of(" \t\n");
    while (debut != std::string::npos) {
        const std::size_t fin = texte.find_first_of(" \t\n", debut);
        resultat.push_back(texte.substr(debut, fin - debut));
        debut = fin == std::string::npos ? fin : texte.find_first_not_of(" \t\n", fin);
    }
    return resultat;
}

template <typename Table, typename Lire, typename Ecrire>
void verifierChaqueCoupe(const std::string& fichier, std::size_t champs, Lire lire, Ecrire ecrire) {
    for (std::size_t coupe = 0; coupe <= fichier.size(); ++coupe) {
        SCOPED_TRACE("coupé après " + std::to_string(coupe) + " octets");
        const std::string debut = fichier.substr(0, coupe);
        Table table;
        const Chargement charge = lire(debut, table, CAPACITE_TABLE);
        table.nb = charge.nb;
        const std::string ecrit = ecrire(table);

        // The records whose every field stands before the cut, the last one perhaps cut short.
        const std::vector<std::string> lus = jetons(debut);
        const std::size_t entiers = lus.size() / champs;
        EXPECT_EQ(static_cast<std::size_t>(charge.nb), entiers);
        EXPECT_EQ(charge.complet, lus.size() % champs == 0);
        std::string rangees;
        for (std::size_t i = 0; i < entiers * champs; ++i)
            rangees += lus[i] + " ";
        Table attendu;
        attendu.nb = lire(rangees, attendu, CAPACITE_TABLE).nb;
        EXPECT_EQ(ecrit, ecrire(attendu));
        // All but the last of them are the file's own lines, byte for byte.
        const std::size_t finAvantDerniere =
            ecrit.rfind('\n', ecrit.size() < 2 ? 0 : ecrit.size() - 2);
        if (finAvantDerniere != std::string::npos && !ecrit.empty()) {
            EXPECT_TRUE(fichier.starts_with(ecrit.substr(0, finAvantDerniere + 1)));
        }

        Table relue;
        const Chargement relu = lire(ecrit, relue, CAPACITE_TABLE);
        relue.nb = relu.nb;
        EXPECT_TRUE(relu.complet);
        EXPECT_EQ(ecrire(relue), ecrit);
    }
}

TEST(FichiersDeDonnees, ChaqueCoupeDonneLesEnregistrementsAvantElle) {
    verifierChaqueCoupe<TableArticles>(
        "\t 1\t  2.50\t 3.00\t 12.50\n\t 22\t  1.20\t 0.80\t 40.00\n\t 333\t  0.00\t 10.00\t "
        "7.00\n",
        4, lireArticles, texteArticles);
    verifierChaqueCoupe<TableClients>("12 12.35 0\n-4 2.67 1\n7 1000000.00 12\n", 3, lireClients,
                                      texteClients);
    verifierChaqueCoupe<TableReductions>("4\t20\n13\t100\n-7\t5\n", 2, lireReductions,
                                         texteReductions);
}

TEST(FichiersDeDonnees, UnPrixCoupeGardeSonDebut) {
    // As a scan of the file always did: nothing tells a cut "40.00" from a price of 4.
    TableArticles table;
    const std::string fichier = "\t 1\t  2.50\t 3.00\t 40.00\n";
    EXPECT_EQ(lireArticles(fichier.substr(0, fichier.find("40") + 1), table, CAPACITE_TABLE).nb, 1);
    EXPECT_EQ(table.prix[0], 4.0f);
}

}  // namespace
