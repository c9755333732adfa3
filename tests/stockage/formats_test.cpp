// Every cut of a saved data file, for the three tables: the load stops cleanly with the records
// before the cut (a number cut short keeps what was read of it), and saving what was loaded
// writes back exactly those rows.
#include "app/stockage/formats.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> jetons(const std::string& texte) {
    std::vector<std::string> resultat;
    std::size_t debut = texte.find_first_not_of(" \t\n");
    while (debut != std::string::npos) {
        const std::size_t fin = texte.find_first_of(" \t\n", debut);
        // For the last token fin is npos; substr clamps the huge count that fin - debut gives to
        // what is left of the text.
        resultat.push_back(texte.substr(debut, fin - debut));
        debut = fin == std::string::npos ? fin : texte.find_first_not_of(" \t\n", fin);
    }
    return resultat;
}

template <typename Table>
Chargement lire(const std::string& texte, Table& table, int32_t capacite) {
    return decoder(texte, table, capacite);
}

template <typename Table>
std::string ecrire(const Table& table) {
    return encoder(table);
}

// Loads each prefix of fichier, from nothing to the whole file, saves what was loaded and compares
// it with an expectation built from the prefix's tokens. champs is the number of fields in a
// record. fichier must already be laid out as encoder writes it, since its rows are compared byte
// for byte.
template <typename Table>
void verifierChaqueCoupe(const std::string& fichier, std::size_t champs) {
    for (std::size_t coupe = 0; coupe <= fichier.size(); ++coupe) {
        SCOPED_TRACE("coupé après " + std::to_string(coupe) + " octets");
        const std::string debut = fichier.substr(0, coupe);
        Table table;
        const Chargement charge = lire(debut, table, CAPACITE_TABLE);
        // The row count comes back in the result; it is put into the table because encoder is
        // given nothing else.
        table.nb = charge.nb;
        const std::string ecrit = ecrire(table);

        // The records whose every field stands before the cut, the last one perhaps cut short.
        const std::vector<std::string> lus = jetons(debut);
        // The division drops an unfinished record: "12 12.35 0 -4 2" has 5 tokens, so 5 / 3 = 1
        // record, and the remainder 2 means an incomplete load. A cut inside a record's last field
        // still counts as complete.
        const std::size_t entiers = lus.size() / champs;
        EXPECT_EQ(static_cast<std::size_t>(charge.nb), entiers);
        EXPECT_EQ(charge.complet, lus.size() % champs == 0);
        std::string rangees;
        for (std::size_t i = 0; i < entiers * champs; ++i)
            rangees += lus[i] + " ";
        // The same whole records, laid out again with single spaces, must give the same table
        // wherever the cut fell among the blanks.
        Table attendu;
        attendu.nb = lire(rangees, attendu, CAPACITE_TABLE).nb;
        EXPECT_EQ(ecrit, ecrire(attendu));
        // All but the last of them are the file's own lines, byte for byte.
        const std::size_t finAvantDerniere =
            ecrit.rfind('\n', ecrit.size() < 2 ? 0 : ecrit.size() - 2);
        // The search starts before the final line break, so it finds the end of the last row but
        // one, or npos when there is a single row. The last row is left out because a shortened
        // number is written back in full form: 40.00 cut to 4 becomes 4.00.
        if (finAvantDerniere != std::string::npos && !ecrit.empty()) {
            EXPECT_TRUE(fichier.starts_with(ecrit.substr(0, finAvantDerniere + 1)));
        }

        // Saving must be stable: amounts already rounded to two decimals load and save again to
        // the same bytes.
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
        4);
    verifierChaqueCoupe<TableClients>("12 12.35 0\n-4 2.67 1\n7 1000000.00 12\n", 3);
    verifierChaqueCoupe<TableReductions>("4\t20\n13\t100\n-7\t5\n", 2);
}

TEST(FichiersDeDonnees, UnPrixCoupeGardeSonDebut) {
    // As a scan of the file always did: nothing tells a cut "40.00" from a price of 4.
    TableArticles table;
    const std::string fichier = "\t 1\t  2.50\t 3.00\t 40.00\n";
    // The text ends just after the 4, so the record still has its four fields.
    EXPECT_EQ(decoder(fichier.substr(0, fichier.find("40") + 1), table, CAPACITE_TABLE).nb, 1);
    EXPECT_EQ(table.prix[0], 4.0f);
}

Chargement charger(const std::string& contenu, TableClients& table) {
    const Chargement resultat = decoder(contenu, table, CAPACITE_TABLE);
    table.nb = resultat.lignes();
    return resultat;
}

// Line breaks carry no meaning of their own: records may share a line or spread over several, with
// tabs or a carriage return between fields. A plus sign, an exponent and a bare .0 are read as
// numbers too.
TEST(FichierClients, LaDispositionDesLignesNeComptePas) {
    for (const char* contenu : {"1 2.50 0\n2 0.00 1\n", "1 2.5 0 2 0 1", "1\n2.5\n0\n2\n0\n1\n\n",
                                "  \t1\t+2.50e0  0\r\n2 .0 1"}) {
        TableClients table;
        const Chargement resultat = charger(contenu, table);
        EXPECT_EQ(resultat.nb, 2) << contenu;
        EXPECT_TRUE(resultat.complet) << contenu;
        EXPECT_EQ(encoder(table), "1 2.50 0\n2 0.00 1\n") << contenu;
    }
}

TEST(FichierClients, UnEnregistrementIlliblesArreteLeChargement) {
    struct Cas {
        const char* contenu;
        int32_t nb;
    };
    // A bad field discards its record and those after it, even valid ones: client 3 is not loaded
    // in the first case. 2147483648 is one above the largest int32_t and 1e39 is above the largest
    // float. None of this is a matter of capacity, so plein stays false.
    for (const Cas& cas : {Cas{"1 2.5 0\n2 x 1\n3 1 0\n", 1}, Cas{"1 2.5 0\n2 1.0", 1},
                           Cas{"1 2.5 0\n2147483648 1 0\n", 1}, Cas{"1 1e39 0\n", 0},
                           Cas{"1 2.5 0 inf", 1}, Cas{"1 0x1 0", 0}}) {
        TableClients table;
        const Chargement resultat = charger(cas.contenu, table);
        EXPECT_EQ(resultat.nb, cas.nb) << cas.contenu;
        EXPECT_FALSE(resultat.complet) << cas.contenu;
        EXPECT_FALSE(resultat.plein) << cas.contenu;
    }
}

// A number of more than 400 bytes, or more than 1 MiB of white space in a row, is not a record:
// the load stops there, with the rows before it, and the file counts as not loaded whole.
TEST(FichierClients, UnJetonOuDesBlancsSansFinArretentLeChargement) {
    const std::size_t MIO = std::size_t{1} << 20;
    // Leading zeros lengthen a number without changing its value, so length alone decides: 399
    // zeros and a 2 make 400 bytes and read as 2.
    const std::string zeros399(399, '0');
    struct Cas {
        const char* nom;
        std::string contenu;
        int32_t nb;
        bool complet;
    };
    // Both sides of each bound are tried. The sign counts in the 400 bytes, as does the point:
    // "2." with 398 digits fits, with 399 it does not. Blanks after the last record are bounded
    // too: its row is kept, but the load is not complete.
    for (const Cas& cas : {
             Cas{"entier de 400 octets", "1 2.5 0\n" + zeros399 + "2 1 0\n", 2, true},
             Cas{"entier de 401 octets", "1 2.5 0\n" + zeros399 + "02 1 0\n", 1, false},
             Cas{"signe et 400 chiffres", "1 2.5 0\n-" + zeros399 + "2 1 0\n", 1, false},
             Cas{"réel de 400 octets", "1 2." + std::string(398, '5') + " 0\n", 1, true},
             Cas{"réel de 401 octets", "1 2." + std::string(399, '5') + " 0\n", 0, false},
             Cas{"exposant sans fin", "1 2e" + zeros399 + "1 0\n", 0, false},
             Cas{"1 Mio de blancs", "1 2.5 0" + std::string(MIO, ' ') + "2 1 0", 2, true},
             Cas{"un blanc de plus", "1 2.5 0" + std::string(MIO + 1, '\t') + "2 1 0", 1, false},
             Cas{"dans un enregistrement", "1" + std::string(MIO + 1, '\n') + "2.5 0", 0, false},
             Cas{"en fin de fichier", "1 2.5 0" + std::string(MIO + 1, '\n'), 1, false},
             Cas{"1 Mio en fin de fichier", "1 2.5 0" + std::string(MIO, '\n'), 1, true},
         }) {
        TableClients table;
        const Chargement resultat = charger(cas.contenu, table);
        EXPECT_EQ(resultat.nb, cas.nb) << cas.nom;
        EXPECT_EQ(resultat.complet, cas.complet) << cas.nom;
    }
}

// Hands out a text in small pieces, counting what it handed out.
class SourceComptee final : public SourceOctets {
  public:
    // Keeps a view, not a copy: the text must outlive the source.
    explicit SourceComptee(const std::string& texte) : texte_(texte) {}
    [[nodiscard]] std::string_view suivants() override {
        const std::string_view morceau = texte_.substr(donnes_, 4096);
        // donnes_ grows by what was really handed out, so it stops at the text's size, where
        // substr gives an empty view instead of throwing.
        donnes_ += morceau.size();
        return morceau;
    }
    [[nodiscard]] bool peutAttendre() const override { return false; }
    [[nodiscard]] std::size_t donnes() const { return donnes_; }

  private:
    std::string_view texte_;
    std::size_t donnes_ = 0;
};

TEST(FichierClients, LaLectureSArreteAuJetonOuAuxBlancsDeTrop) {
    const std::string cent(100u << 20, '7');
    // The endless run stands in turn as a client number, as blanks and as a kitty, each time after
    // one good record.
    for (const std::string& reste : {cent, std::string(100u << 20, ' '), "1 " + cent}) {
        const std::string contenu = "1 2.5 0\n" + reste;
        SourceComptee source(contenu);
        TableClients table;
        const Chargement resultat = decoder(source, table, CAPACITE_TABLE);
        EXPECT_EQ(resultat.nb, 1);
        EXPECT_FALSE(resultat.complet);
        // The reader may take a few pieces of 4096 bytes beyond the 1 MiB of blanks allowed; 2 MiB
        // leaves room for that and stays far below the 100 MiB offered.
        EXPECT_LT(source.donnes(), 2u << 20);
    }
}

// 1e-50 is below the smallest float above zero, about 1.4e-45. It becomes zero and the record is
// kept, whereas a number too large stops the load.
TEST(FichierClients, UnReelTropPetitSeLitZero) {
    TableClients table;
    EXPECT_EQ(charger("4 1e-50 0", table).nb, 1);
    EXPECT_EQ(table.cagnotte[0], 0.0f);
}

std::string clients(int n) {
    std::string texte;
    for (int i = 0; i < n; ++i)
        texte += std::to_string(i) + " 1.00 0\n";
    return texte;
}

// plein needs a whole record beyond the hundredth: exactly 100 rows load as complete, and a 101st
// cut after two of its fields leaves plein false though the load is incomplete.
TEST(FichierClients, CapaciteCentLignes) {
    TableClients table;
    Chargement cent = charger(clients(100), table);
    EXPECT_EQ(cent.nb, 100);
    EXPECT_TRUE(cent.complet);
    EXPECT_FALSE(cent.plein);

    Chargement plus = charger(clients(101), table);
    EXPECT_EQ(plus.nb, 100);
    EXPECT_TRUE(plus.plein);
    EXPECT_FALSE(plus.complet);

    Chargement coupe = charger(clients(100) + "100 2", table);  // a cut record: no message
    EXPECT_EQ(coupe.nb, 100);
    EXPECT_FALSE(coupe.plein);
    EXPECT_FALSE(coupe.complet);
}

TEST(FichierClients, ChaqueTroncatureDonneUnDebutDesLignes) {
    TableClients complet;
    complet.nb = 3;
    complet.numClient = {12, -4, 7};
    // 12.345f lies just above 12.345 and is written 12.35, while 2.675f lies just below 2.675 and
    // is written 2.67.
    complet.cagnotte = {12.345f, 2.675f, 1e6f};
    complet.etat = {0, 1, 2};
    const std::string texte = encoder(complet);
    EXPECT_EQ(texte, "12 12.35 0\n-4 2.67 1\n7 1000000.00 2\n");
    for (std::size_t coupe = 0; coupe <= texte.size(); ++coupe) {
        TableClients table;
        const Chargement resultat = charger(texte.substr(0, coupe), table);
        // The rows loaded are the first records, whole: each one's last field is one digit.
        std::size_t fin = 0;
        // fin ends just after the line break of the last loaded row, or stays 0 when none was
        // loaded.
        for (int32_t ligne = 0; ligne < resultat.nb; ++ligne)
            fin = texte.find('\n', fin) + 1;
        EXPECT_EQ(encoder(table), texte.substr(0, fin)) << coupe;
        // A row loads without its line break: the first is 11 bytes with it and is loaded from a
        // cut at 10, hence the one byte allowed.
        EXPECT_GE(coupe + 1, fin) << coupe;
    }
}

Chargement chargerArticles(const std::string& contenu, TableArticles& table) {
    const Chargement resultat = decoder(contenu, table, CAPACITE_TABLE);
    table.nb = resultat.lignes();
    return resultat;
}

TEST(FichierArticles, FormatEcritEtDispositionsLues) {
    const std::string attendu = "\t 1\t  2.50\t 3.00\t 12.50\n\t 20\t  0.00\t 0.50\t 8.99\n";
    for (const char* contenu :
         {"\t 1\t  2.50\t 3.00\t 12.50\n\t 20\t  0.00\t 0.50\t 8.99\n",
          "1 2.5 3 12.5 20 0 .5 8.991", "1\n2.5\n3\n12.5\n20\n0\n0.5\n8.99\n"}) {
        TableArticles table;
        const Chargement resultat = chargerArticles(contenu, table);
        EXPECT_EQ(resultat.nb, 2) << contenu;
        EXPECT_TRUE(resultat.complet) << contenu;
        EXPECT_EQ(encoder(table), attendu) << contenu;
    }
}

TEST(FichierArticles, ArretSurUnChampIllisibleOuCoupe) {
    struct Cas {
        const char* contenu;
        int32_t nb;
    };
    // -99999999999 is below the int32_t range and 1e40 above the float range, so each stops the
    // load like a letter does.
    for (const Cas& cas : {Cas{"1 1 1 1\n2 a 1 1\n3 1 1 1\n", 1}, Cas{"1 1 1 1\n2 1", 1},
                           Cas{"1 1 1 1\n2 1 1 1e40\n", 1}, Cas{"-99999999999 1 1 1", 0},
                           Cas{"1 1 1 1\n2 1,5 1 1\n", 1}}) {  // files keep the point alone
        TableArticles table;
        const Chargement resultat = chargerArticles(cas.contenu, table);
        EXPECT_EQ(resultat.nb, cas.nb) << cas.contenu;
        EXPECT_FALSE(resultat.complet) << cas.contenu;
    }
}

std::string articles(int n) {
    std::string texte;
    for (int i = 0; i < n; ++i)
        texte += std::to_string(i) + " 1 1 1\n";
    return texte;
}

std::string reductions(int n) {
    std::string texte;
    for (int i = 0; i < n; ++i)
        texte += std::to_string(i) + "\t10\n";
    return texte;
}

TEST(FichierArticles, UnEnregistrementDeTropRempliLaTable) {
    TableArticles table;
    EXPECT_FALSE(decoder(articles(100), table, CAPACITE_TABLE).plein);
    const Chargement plein = decoder(articles(101), table, CAPACITE_TABLE);
    EXPECT_EQ(plein.nb, 100);
    EXPECT_TRUE(plein.plein);
    EXPECT_FALSE(plein.complet);
}

// Order and duplicates are kept: both rows starting with 4 stay. Unlike the client and article
// tables, a 101st record here leaves plein false, and complet alone tells that something was left
// out.
TEST(FichierReductions, FormatEtCapaciteSansMessage) {
    TableReductions table;
    const Chargement trois = decoder("4 20\n4\t10 9 100", table, CAPACITE_TABLE);
    table.nb = trois.nb;
    EXPECT_EQ(trois.nb, 3);
    EXPECT_EQ(encoder(table), "4\t20\n4\t10\n9\t100\n");

    EXPECT_TRUE(decoder(reductions(100) + "\n\n", table, CAPACITE_TABLE).complet);
    const Chargement resultat = decoder(reductions(101), table, CAPACITE_TABLE);
    EXPECT_EQ(resultat.nb, 100);
    EXPECT_FALSE(resultat.plein);
    EXPECT_FALSE(resultat.complet);
}

TEST(FichierMotDePasse, LectureDuMotEtDuDecalage) {
    struct Cas {
        const char* contenu;
        bool lisible;
    };
    // A word and an integer shift, separated by blanks, are needed; what follows them is ignored.
    // The word may have 20 letters but not 21, and 99999999999 exceeds the int32_t range.
    for (const Cas& cas :
         {Cas{"Khoor 3", true}, Cas{"\n  Khoor \t 3\n\n", true}, Cas{"Khoor 3 suite", true},
          Cas{"Khoor", false}, Cas{"", false}, Cas{"Khoor x", false},
          Cas{"Khoor 99999999999", false}, Cas{"abcdefghijklmnopqrstu 1", false},
          Cas{"abcdefghijklmnopqrst 1", true}}) {
        EXPECT_EQ(decoder(cas.contenu).has_value(), cas.lisible) << cas.contenu;
    }
}

}  // namespace
