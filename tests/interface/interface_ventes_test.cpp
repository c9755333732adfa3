/*
 * Checks the sales report and the history of one client's kitty by running them against an
 * in-memory disk and a scripted console, then comparing the printed text exactly. The cases build
 * a fixture, sometimes replace a file in it, call the display function and look at the return
 * code, the output and the error stream. Text and CSV layouts are both covered, as are damaged
 * records and a refused password.
 */
#include "app/interface/interface_ventes.hpp"

#include <gtest/gtest.h>

#include <string>

#include "disque_en_memoire.hpp"
#include "outils.hpp"

namespace {

// Passed to the display functions through the layout settings, so the expected times do not depend
// on the time zone of the machine: 23:59:59Z stays on 2027-01-03.
std::tm heureUtc(std::time_t instant) {
    std::tm heure{};
    gmtime_r(&instant, &heure);
    return heure;
}

// Two days, two tills: a paid sale that took from the kitty, an unpaid one, a paid one the next
// day, and the manager's changes; a line no program wrote among them.
const std::string VENTES =
    "ajout m-1 2027-01-02T09:00:00Z bureau 7 0.00 0.00 1\n"
    "vente a 2027-01-02T10:00:00Z caisse-1 7 0.00 2.50 1 1 6 25.00 0.00 2.50 25.00 5.00 5.00 - "
    "1\n"
    "ligne a 1 2 12.50 25.00\n"
    "vente b 2027-01-02T11:00:00Z caisse-2 7 2.50 2.50 1 0 1 0.00 0.00 0.00 50.00 10.00 10.00 - "
    "1\n"
    "ligne b 1 4 12.50 50.00\n"
    "n'importe quoi\n"
    "vente c 2027-01-03T23:59:59Z caisse-1 7 2.50 1.50 1 1 6 12.50 2.25 1.25 12.50 2.50 2.50 "
    "20.00 1\n"
    "ligne c 1 1 12.50 12.50\n"
    "suspension m2-1 2027-01-04T08:00:00Z bureau 7 1.50 1.50 1\n";

struct Chiffres {
    explicit Chiffres(bool csv) : forme{csv, heureUtc} {
        disque.fichiers = {{"donnee/mdp.txt", "erxwltxh 3"},
                           {"donnee/client.txt", "7 1.50 1\n"},
                           {"donnee/ventes.txt", VENTES}};
    }
    // Must stay declared before the store, whose initialiser uses it: members are built in
    // declaration order. The files are filled in afterwards, and tests may still replace them
    // before calling a display function.
    DisqueEnMemoire disque;
    EntrepotFichiers entrepot{disque, caisseDeTest()};
    // The single input line answers the password prompt, so a fixture serves one call.
    Console console{"boutique\n"};
    FormeChiffres forme;
};

// The number counts lines of the file, not string literals: some sales span two literals, yet
// "n'importe quoi" is still the sixth line.
const std::string ILLISIBLE =
    "Attention : la ligne 6 de donnee/ventes.txt est illisible ; elle est ignorée.\n";

TEST(ChiffresVentes, ParJourEtParCaisseEnTexteEtEnCsv) {
    Chiffres texte(false);
    EXPECT_EQ(afficherVentes(texte.console.t, texte.entrepot, {20270102, 20270103}, texte.forme),
              1);  // the unreadable line
    // Unpaid sale b counts as a visit but adds no money or articles. The total is 25.00 + 12.50 =
    // 37.50, and article 1 shows 2 + 1 = 3 sold, without the 4 units of sale b.
    EXPECT_EQ(texte.console.out(),
              "Ventes du 2027-01-02 au 2027-01-03\n"
              "Jour         Caisse   Passages   Payés   Montant   Cagnotte   Gagnée\n"
              "2027-01-02\t caisse-1\t 1\t 1\t 25.00\t 0.00\t 2.50\n"
              "2027-01-02\t caisse-2\t 1\t 0\t 0.00\t 0.00\t 0.00\n"
              "2027-01-03\t caisse-1\t 1\t 1\t 12.50\t 2.25\t 1.25\n"
              "Total\t -\t 3\t 2\t 37.50\t 2.25\t 3.75\n"
              "Articles vendus :\n"
              "Réf   Qté   Montant\n"
              "1\t 3\t 37.50\n");
    EXPECT_EQ(texte.console.err(), "Entrer le mot de passe responsable : " + ILLISIBLE);

    Chiffres csv(true);
    // The range reaches the 4th, where the only record is a suspension, so no row appears for that
    // day. CSV uses decimal commas and has no total row.
    EXPECT_EQ(afficherVentes(csv.console.t, csv.entrepot, {20270103, 20270104}, csv.forme), 1);
    EXPECT_EQ(csv.console.out(),
              "jour;caisse;passages;payes;montant;par_cagnotte;cagnotte_gagnee\n"
              "2027-01-03;caisse-1;1;1;12,50;2,25;1,25\n"
              "\n"
              "ref;quantite;montant\n"
              "1;1;12,50\n");

    Chiffres vide(false);
    EXPECT_EQ(afficherVentes(vide.console.t, vide.entrepot, {20260101, 20260101}, vide.forme), 1);
    EXPECT_EQ(vide.console.out(), "Aucun passage en caisse du 2026-01-01 au 2026-01-01.\n");
}

TEST(ChiffresVentes, LHistoriqueDUneCagnotteFinitParCeQuiEstEnregistre) {
    Chiffres texte(false);
    EXPECT_EQ(afficherCagnotte(texte.console.t, texte.entrepot, 7, texte.forme), 1);
    // Sale c explains its own balance: 2.50 - 2.25 + 1.25 = 1.50. The unpaid sale leaves 2.50
    // untouched.
    EXPECT_EQ(texte.console.out(),
              "Historique de la cagnotte du client 7\n"
              "Moment                Caisse   Événement   Avant   Après\n"
              "2027-01-02 09:00:00\t bureau\t client ajouté\t 0.00\t 0.00\n"
              "2027-01-02 10:00:00\t caisse-1\t achat payé de 25.00 euros, cagnotte gagnée "
              "2.50\t 0.00\t 2.50\n"
              "2027-01-02 11:00:00\t caisse-2\t achat non payé de 50.00 euros\t 2.50\t 2.50\n"
              "2027-01-03 23:59:59\t caisse-1\t achat payé de 12.50 euros, dont 2.25 par la "
              "cagnotte, cagnotte gagnée 1.25\t 2.50\t 1.50\n"
              "2027-01-04 08:00:00\t bureau\t cagnotte suspendue\t 1.50\t 1.50\n"
              "Cagnotte enregistrée : 1.50 euros\n");
    EXPECT_EQ(texte.console.err(), "Entrer le mot de passe responsable : " + ILLISIBLE);

    Chiffres csv(true);
    // Cuts just after the header of sale a, leaving it without its article line. The sale is then
    // left out of the history, while the closing row still gives the 1,50 from the client file.
    csv.disque.fichiers["donnee/ventes.txt"] = VENTES.substr(0, VENTES.find("ligne a"));
    EXPECT_EQ(afficherCagnotte(csv.console.t, csv.entrepot, 7, csv.forme), 1);  // a cut sale
    EXPECT_EQ(csv.console.out(),
              "moment;caisse;evenement;avant;apres\n"
              "2027-01-02 09:00:00;bureau;client ajouté;0,00;0,00\n"
              ";;cagnotte enregistrée;;1,50\n");

    // A whole record and a client no longer there.
    Chiffres absent(false);
    // Stops before the unreadable line, so the records left are whole and the result is 0, even
    // with the client missing.
    absent.disque.fichiers["donnee/ventes.txt"] = VENTES.substr(0, VENTES.find("n'importe"));
    absent.disque.fichiers["donnee/client.txt"] = "";
    EXPECT_EQ(afficherCagnotte(absent.console.t, absent.entrepot, 7, absent.forme), 0);
    EXPECT_TRUE(absent.console.out().ends_with("Le client 7 n'est pas dans les clients.\n"));
}

TEST(ChiffresVentes, RienSansLeMotDePasse) {
    Chiffres faux(false);
    // Replaces the fixture's console, whose input would be accepted.
    Console console("faux\n");
    EXPECT_EQ(afficherVentes(console.t, faux.entrepot, {20270102, 20270103}, faux.forme), 1);
    EXPECT_EQ(console.out(), "");
    EXPECT_NE(console.err().find("Mot de passe incorrect"), std::string::npos);
    // Input that ends without any answer is refused like a wrong password, with nothing on the
    // output.
    Console muet("");
    EXPECT_EQ(afficherCagnotte(muet.t, faux.entrepot, 7, faux.forme), 1);
    EXPECT_EQ(muet.out(), "");
}

}  // namespace
