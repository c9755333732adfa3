/*
 * Checks that a kitty kept on an in-memory disk comes back with its sale unchanged, and that a
 * file whose content was altered is not read back. Both tests keep the same sample kitty with
 * garderCagnotte and read it with cagnottesGardees; the second then overwrites the kept file
 * directly on the disk.
 */
#include "app/stockage/cagnottes_en_attente.hpp"

#include <gtest/gtest.h>

#include <string>

#include "app/stockage/format_ventes.hpp"
#include "disque_en_memoire.hpp"
#include "outils.hpp"

namespace {

// The figures agree with one another: 2 x 12.50 + 4.99 = 29.99 for the price, and 10.10 + 2.99 =
// 13.09 for the kitty. The exact file text in the second test depends on them.
CagnotteEnAttente cagnotteVendue() {
    Vente vente;
    vente.numClient = 4;
    vente.lignes = {{1, 2, 12.5f, 25.0f}, {7, 1, 4.99f, 4.99f}};
    vente.prix = 29.99f;
    vente.poids = 3.5f;
    vente.volume = 1.25f;
    vente.budget = 40.0f;
    vente.paye = true;
    vente.cas = 6;
    vente.gagnee = 2.99f;
    return {"a1b2", 3, 4, 10.1f, 13.09f, entreeDeVente(caisseDeTest(), INSTANT_DE_TEST, vente, {})};
}

// Needs a file already kept, as it takes the first entry of the map; assigning to the reference
// replaces the content in place.
std::string& fichierGarde(DisqueEnMemoire& disque) {
    return disque.fichiers.begin()->second;
}

TEST(CagnottesEnAttente, UneCagnotteGardeeSeRelitAvecSaVente) {
    CagnotteEnAttente sansVente = cagnotteVendue();
    sansVente.numero = 2;
    sansVente.vente.reset();
    for (const CagnotteEnAttente& gardee : {cagnotteVendue(), sansVente}) {
        DisqueEnMemoire disque;
        ASSERT_EQ(garderCagnotte(disque, gardee), 0);
        const std::vector<CagnotteEnAttente> relues = cagnottesGardees(disque);
        ASSERT_EQ(relues.size(), 1U);
        const CagnotteEnAttente& c = relues[0];
        EXPECT_EQ(c.session, gardee.session);
        EXPECT_EQ(c.numero, gardee.numero);
        EXPECT_EQ(c.numClient, gardee.numClient);
        EXPECT_EQ(c.depart, gardee.depart);
        EXPECT_EQ(c.final, gardee.final);
        ASSERT_EQ(c.vente.has_value(), gardee.vente.has_value());
        if (c.vente) {
            // Sales are compared through their encoded text, so whatever the format writes is
            // covered.
            EXPECT_EQ(encoderEntree(*c.vente), encoderEntree(*gardee.vente));
        }
        oublierCagnotte(disque, c);
        EXPECT_TRUE(cagnottesGardees(disque).empty());
    }
}

// A file the program did not write as it stands is left alone: its sale could be sent wrong.
TEST(CagnottesEnAttente, UnFichierQueLeProgrammeNAPasEcritEstLaisse) {
    // Nine significant digits identify a float exactly: 10.1f is written 10.1000004.
    const std::string debut = "a1b2 3 4 10.1000004 13.0900002\n";
    const std::string tete = "vente s1 2027-01-03T15:00:00Z essai ";
    const std::string reste =
        " 0.00 0.00 1 1 6 29.99 0.00 2.99 29.99 3.50 1.25 40.00 2\nligne s1 1 2 12.50 25.00\n"
        "ligne s1 7 1 4.99 4.99\n";
    const std::string vente = tete + "4" + reste;
    {
        DisqueEnMemoire disque;
        ASSERT_EQ(garderCagnotte(disque, cagnotteVendue()), 0);
        ASSERT_EQ(fichierGarde(disque), debut + vente);
        EXPECT_EQ(cagnottesGardees(disque).size(), 1U);
    }
    const std::string changement = "ajout s1-1 2027-01-03T15:00:00Z essai 4 0.00 0.00 1\n";
    // In turn: one of the two announced lines missing, a line too many, a stray character at the
    // end, a sale for client 5 under a kitty of client 4, an entry that is no sale, and a blank
    // line before the sale.
    for (const std::string& contenu :
         {debut + vente.substr(0, vente.rfind("ligne")), debut + vente + "ligne s1 7 1 4.99 4.99\n",
          debut + vente + "x", debut + tete + "5" + reste, debut + changement,
          debut + "\n" + vente}) {
        SCOPED_TRACE(contenu);
        DisqueEnMemoire disque;
        // Keeping a valid kitty first gives the file its proper name, so only the content can
        // explain the refusal.
        ASSERT_EQ(garderCagnotte(disque, cagnotteVendue()), 0);
        fichierGarde(disque) = contenu;
        EXPECT_TRUE(cagnottesGardees(disque).empty());
    }
}

}  // namespace
