/*
 * Checks the text form of the sales record in both directions: what the encoders write is compared
 * byte for byte with fixed texts, and what the reader makes of good, damaged and cut texts is
 * checked entry by entry. Each reading goes through lire, which wraps a text in an in-memory
 * source and gives lireVentes a receiver that stores the entries and the numbers of the unreadable
 * lines. The tests share one sale and its expected text, so a change of format must be made in
 * both together.
 */
#include "app/stockage/format_ventes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outils.hpp"

namespace {

// What reading a record handed on: each entry, and each unreadable line's number.
struct Lu final : ReceveurVentes {
    void entree(const EntreeVentes& e) override { entrees.push_back(e); }
    void illisible(std::size_t numero) override { illisibles.push_back(numero); }
    std::vector<EntreeVentes> entrees;
    std::vector<std::size_t> illisibles;
};

// By default the limit is the largest 64-bit value, so the text is read to its end.
Lu lire(const std::string& texte, std::uint64_t limite = UINT64_MAX) {
    Lu lu;
    SourceMemoire source(texte);
    lireVentes(source, limite, lu);
    return lu;
}

// The amounts agree with each other: 2 × 12.50 + 4.99 = 29.99. The kitty fields fit the movement
// the first test encodes with this sale: 10.00 - 5.00 + 2.99 = 7.99.
Vente venteDeTest() {
    Vente v;
    v.numClient = 7;
    v.lignes = {{1, 2, 12.5f, 25.0f}, {2, 1, 4.99f, 4.99f}};
    v.prix = 29.99f;
    v.poids = 6.2f;
    v.volume = 6.8f;
    v.budget = 40.0f;
    v.paye = true;
    v.cas = 6;
    v.gagnee = 2.99f;
    v.deduite = 5.0f;
    return v;
}

// The header ends with the number of lines that follow, 2 here, and each of those repeats the
// identifier s1, which ties it to its sale.
const std::string VENTE =
    "vente s1 2027-01-03T15:00:00Z essai 7 10.00 7.99 1 1 6 29.99 5.00 2.99 29.99 6.20 6.80 "
    "40.00 2\n"
    "ligne s1 1 2 12.50 25.00\n"
    "ligne s1 2 1 4.99 4.99\n";
// The 2 in s1-2 is the number passed to encoderChangement; an etat operation with value 1 is
// written as suspension.
const std::string SUSPENSION = "suspension s1-2 2027-01-03T15:00:00Z essai 7 7.99 7.99 1\n";

TEST(FormatVentes, UneVenteEtUnChangementSEcriventEtSeRelisent) {
    const std::string vente =
        encoderVente(caisseDeTest(), INSTANT_DE_TEST, venteDeTest(), {10.0f, 7.99f, true});
    EXPECT_EQ(vente, VENTE);
    const std::string changement =
        encoderChangement(caisseDeTest(), INSTANT_DE_TEST, 2, {OperationClient::Sorte::etat, 7, 1},
                          {7.99f, 7.99f, true});
    EXPECT_EQ(changement, SUSPENSION);
    // A sale without budget, unpaid, whose kitty the rows refused.
    Vente sansBudget = venteDeTest();
    sansBudget.budget.reset();
    sansBudget.paye = false;
    sansBudget.cas = 4;
    // The 89 bytes are the header line with its line break. The missing budget becomes a dash, so
    // the number of fields stays the same.
    EXPECT_EQ(
        encoderVente(caisseDeTest(), INSTANT_DE_TEST, sansBudget, {0, 0, false}).substr(0, 89),
        "vente s1 2027-01-03T15:00:00Z essai 7 0.00 0.00 0 0 4 0.00 5.00 2.99 29.99 6.20 "
        "6.80 - 2\n");

    const Lu lu = lire(vente + changement);
    EXPECT_TRUE(lu.illisibles.empty());
    ASSERT_EQ(lu.entrees.size(), 2u);
    const EntreeVentes& e = lu.entrees[0];
    EXPECT_EQ(e.sorte, EntreeVentes::Sorte::vente);
    EXPECT_EQ(e.identifiant, "s1");
    EXPECT_EQ(e.instant, INSTANT_DE_TEST);
    EXPECT_EQ(e.caisse, "essai");
    EXPECT_EQ(e.numClient, 7);
    EXPECT_EQ(e.mouvement.avant, 10.0f);
    EXPECT_EQ(e.mouvement.apres, 7.99f);
    EXPECT_EQ(e.vente.budget, 40.0f);
    EXPECT_EQ(e.vente.deduite, 5.0f);
    ASSERT_EQ(e.vente.lignes.size(), 2u);
    EXPECT_EQ(e.vente.lignes[1].ref, 2);
    EXPECT_EQ(e.vente.lignes[1].prix, 4.99f);
    EXPECT_EQ(lu.entrees[1].sorte, EntreeVentes::Sorte::suspension);
    EXPECT_EQ(lu.entrees[1].identifiant, "s1-2");
}

TEST(FormatVentes, UneLigneIllisibleEstDiteEtSauteeSeule) {
    const std::string changement = "ajout s2-1 2027-01-03T15:00:00Z essai 9 0.00 0.00 1\n";
    struct Cas {
        const char* nom;
        std::string texte;
        std::vector<std::size_t> illisibles;
        std::size_t entrees;
    };
    for (const Cas& cas : {
             Cas{"un champ de trop",
                 "ajout s2-1 2027-01-03T15:00:00Z essai 9 0.00 0.00 1 x\n" + changement,
                 {1},
                 1},
             Cas{"une date qui n'en est pas",
                 "ajout s2-1 2027-13-03T15:00:00Z essai 9 0.00 0.00 "
                 "1\n" +
                     changement,
                 {1},
                 1},
             Cas{"un montant qui n'en est pas",
                 "ajout s2-1 2027-01-03T15:00:00Z essai 9 abc 0.00 "
                 "1\n" +
                     changement,
                 {1},
                 1},
             Cas{"une sorte inconnue",
                 "remise s2-1 2027-01-03T15:00:00Z essai 9 0.00 0.00 1\n" + changement,
                 {1},
                 1},
             // A sale cut short is told at its first line, and what cut it is read.
             Cas{"une vente coupée", VENTE.substr(0, VENTE.rfind("ligne")) + changement, {1}, 1},
             Cas{"une ligne d'une autre vente",
                 VENTE.substr(0, VENTE.find("ligne")) + "ligne s3 1 2 12.50 25.00\n" + VENTE,
                 {1, 2},
                 1},
             Cas{"une ligne seule", "ligne s1 1 2 12.50 25.00\n" + VENTE, {1}, 1},
             Cas{"une ligne sans fin",
                 changement + std::string(1 << 17, 'x') + "\n" + changement,
                 {2},
                 2},
             Cas{"la dernière sans saut de ligne", changement + SUSPENSION.substr(0, 20), {2}, 1},
             Cas{"des lignes vides", "\n\n" + changement + "  \t\n", {}, 1},
         }) {
        SCOPED_TRACE(cas.nom);
        const Lu lu = lire(cas.texte);
        EXPECT_EQ(lu.illisibles, cas.illisibles);
        EXPECT_EQ(lu.entrees.size(), cas.entrees);
    }
}

TEST(FormatVentes, CeQuiSuitLaLimiteNEstPasLu) {
    // What a save adds once the reading began is not read: the record is read at one size.
    const std::string deux = VENTE + SUSPENSION;
    // The limit falls exactly at the end of the sale, so the suspension after it is neither read
    // nor told.
    EXPECT_EQ(lire(deux, VENTE.size()).entrees.size(), 1u);
    EXPECT_TRUE(lire(deux, VENTE.size()).illisibles.empty());
    // Cut inside a sale's last line: the sale is cut short, and the line without its end told.
    EXPECT_EQ(lire(deux, VENTE.size() - 3).illisibles, (std::vector<std::size_t>{1, 3}));
}

}  // namespace
