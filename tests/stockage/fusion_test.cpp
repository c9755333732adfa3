// A session's changes applied to the client file as another session may have left it: each case
// is the file as it stands at the save, what the session changed, and the file it leaves.
#include "app/stockage/fusion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core_logic/client.hpp"
#include "app/interface/rapports.hpp"
#include "app/stockage/entrepot_fichiers.hpp"
#include "app/stockage/formats.hpp"
#include "disque_en_memoire.hpp"
#include "outils.hpp"
#include "tables_de_test.hpp"

namespace {

using Sorte = OperationClient::Sorte;

struct Issue {
    std::string fichier;
    std::string erreurs;
    int statut = 0;
};

// A session opened and loaded on `courant`, whose save meets the client file as `courant` is.
template <typename Enregistrer>
Issue enregistrerSur(const std::string& courant, bool responsable, Enregistrer enregistrer) {
    DisqueEnMemoire disque;
    disque.fichiers["donnee/client.txt"] = courant;
    Console c("");
    EntrepotFichiers entrepot(disque, caisseDeTest());
    EXPECT_TRUE(
        entrepot.ouvrir(responsable ? SorteSession::responsable : SorteSession::client).accorde());
    // The load is finished before the save, but the changes come from the caller's function, not
    // from what was loaded.
    entrepot.finirChargement();
    const int statut = enregistrer(c.t, entrepot);
    // Warnings belong on standard error; a save that prints anything on standard output fails
    // here.
    EXPECT_EQ(c.out(), "");
    // The file is taken from the disk after the save, so the cases compare what was really
    // written.
    return {disque.fichiers["donnee/client.txt"], c.err(), statut};
}

// The warning expected for a state change or a removal whose client is gone; both give the same
// text.
std::string nonEnregistre(int numero) {
    return "Attention : le client " + std::to_string(numero) +
           " n'existe plus ; son changement n'a pas été enregistré.\n";
}

// The save adds the session's own difference to the kitty the file holds now: 20.00 + (15.00 -
// 12.50) = 22.50. It goes to the first row with the client's number, and that row's state is kept,
// so a suspension made meanwhile survives.
TEST(Fusion, LaCagnotteDUnClient) {
    // Client 1 started its session at 12.50 and ends it at 15.00, unless the case says otherwise.
    struct Cas {
        const char* nom;
        std::string courant;
        Issue attendu;
        // The defaults make a gain of 2.50; a case that spends or starts below zero gives its own
        // two values.
        float depart = 12.5f;
        float final = 15.0f;
    };
    const std::string absent =
        "Attention : le client 1 n'existe plus ; sa cagnotte n'a pas été enregistrée.\n";
    // 3e38 + 1e38 is beyond the largest float, about 3.4e38, so the sum would be infinite; the
    // save is refused and the file stays as it was.
    const std::string grand = encoder(fichier_clients({{1, 3e38f, 0}}));
    // The direction of the change matters as well as its result. -2.00 + 1.25 = -0.75 is written,
    // since the session gained, but 0.00 - 12.50 and -2.00 - 0.50 are refused, since spending
    // would leave the kitty below zero. In the partly readable file, the line that cannot be read
    // is kept as it stands.
    for (const Cas& cas : {
             Cas{"inchangée", "1 12.50 0\n2 3.00 1\n", {"1 15.00 0\n2 3.00 1\n", "", 0}},
             Cas{"changée entre-temps", "2 3.00 1\n1 20.00 0\n", {"2 3.00 1\n1 22.50 0\n", "", 0}},
             Cas{"suspendue entre-temps", "1 12.50 1\n", {"1 15.00 1\n", "", 0}},
             Cas{"la première ligne du numéro",
                 "1 4.00 0\n1 7.00 0\n",
                 {"1 6.50 0\n1 7.00 0\n", "", 0}},
             Cas{"supprimé", "2 3.00 1\n", {"2 3.00 1\n", absent, 1}},
             Cas{"supprimé puis rajouté", "2 3.00 1\n1 0.00 0\n", {"2 3.00 1\n1 2.50 0\n", "", 0}},
             // The session spent the 12.50 it started from on a row that has less now.
             Cas{"dépensée sur une ligne rajoutée",
                 "2 3.00 1\n1 0.00 0\n",
                 {"2 3.00 1\n1 0.00 0\n",
                  "Attention : la cagnotte du client 1 n'a pas été enregistrée.\n", 1},
                 12.5f,
                 0.0f},
             // A kitty already below zero is no reason to lose what the session earned.
             Cas{"négative qui gagne", "1 -2.00 0\n", {"1 -0.75 0\n", "", 0}, -2.0f, -0.75f},
             Cas{"négative inchangée", "1 -2.00 0\n", {"1 -2.00 0\n", "", 0}, -2.0f, -2.0f},
             Cas{"négative entre-temps, gagne",
                 "1 -2.00 0\n",
                 {"1 -0.75 0\n", "", 0},
                 12.5f,
                 13.75f},
             Cas{"négative entre-temps, dépensée",
                 "1 -2.00 0\n",
                 {"1 -2.00 0\n", "Attention : la cagnotte du client 1 n'a pas été enregistrée.\n",
                  1},
                 12.5f,
                 12.0f},
             Cas{"somme infinie",
                 grand,
                 {grand, "Attention : la cagnotte du client 1 n'a pas été enregistrée.\n", 1},
                 0.0f,
                 1e38f},
             Cas{"fichier lu en partie", "1 12.50 0\n2 x 0\n", {"1 15.00 0\n2 x 0\n", "", 0}},
         }) {
        SCOPED_TRACE(cas.nom);
        // The save is not given the terminal: it returns its outcome, from which the warning is
        // printed and the status derived.
        const Issue issue = enregistrerSur(cas.courant, false, [&](Terminal& t, Entrepot& e) {
            const SauvegardeCagnotte sauvegarde =
                e.enregistrerCagnotte(1, cas.depart, cas.final, nullptr);
            signalerSauvegardeCagnotte(t, sauvegarde, 1);
            return sauvegarde.echec() ? 1 : 0;
        });
        EXPECT_EQ(issue.fichier, cas.attendu.fichier);
        EXPECT_EQ(issue.erreurs, cas.attendu.erreurs);
        EXPECT_EQ(issue.statut, cas.attendu.statut);
    }
}

// The operations are applied to the file as it stands at the save, so kitties saved meanwhile are
// kept: client 1 stays at 15.00 when client 7 is added.
TEST(Fusion, LesChangementsDuResponsableSontRejouesDansLOrdre) {
    // The manager loaded "1 12.50 0\n2 3.00 0\n"; client sessions have saved since.
    struct Cas {
        const char* nom;
        std::string courant;
        std::vector<OperationClient> operations;
        Issue attendu;
    };
    // A file with as many rows as the table holds. Client 500 is not among them, so its addition
    // fails for lack of room and not as a duplicate.
    std::string plein;
    for (int numero = 1; numero <= CAPACITE_TABLE; ++numero) {
        plein += std::to_string(numero) + " 0.00 0\n";
    }
    // In the ordered case, removing client 1 and adding it again moves it to the end at 0.00, and
    // the later of the two states given to client 2 stands. A change that cannot be made gets its
    // own warning, so the two on the missing client 2 give two, yet client 7 is still added and
    // the status is 1.
    for (const Cas& cas : {
             Cas{"aucun", "1 15.00 0\n2 3.00 0\n", {}, {"1 15.00 0\n2 3.00 0\n", "", 0}},
             Cas{"ajout",
                 "1 15.00 0\n2 3.00 0\n",
                 {{Sorte::ajout, 7}},
                 {"1 15.00 0\n2 3.00 0\n7 0.00 0\n", "", 0}},
             Cas{"suppression",
                 "1 15.00 0\n2 4.00 0\n",
                 {{Sorte::suppression, 1}},
                 {"2 4.00 0\n", "", 0}},
             Cas{"suspension",
                 "1 15.00 0\n2 4.00 0\n",
                 {{Sorte::etat, 2, 1}},
                 {"1 15.00 0\n2 4.00 1\n", "", 0}},
             Cas{"dans l'ordre",
                 "1 15.00 0\n2 4.00 0\n",
                 {{Sorte::ajout, 7},
                  {Sorte::etat, 7, 1},
                  {Sorte::suppression, 1},
                  {Sorte::ajout, 1},
                  {Sorte::etat, 2, 1},
                  {Sorte::etat, 2, 0}},
                 {"2 4.00 0\n7 0.00 1\n1 0.00 0\n", "", 0}},
             // Only hand edits, with one manager at a time, make a change meet a file it no
             // longer fits: it is skipped, and the others are made.
             Cas{"client retiré à la main",
                 "1 15.00 0\n",
                 {{Sorte::etat, 2, 1}, {Sorte::suppression, 2}, {Sorte::ajout, 7}},
                 {"1 15.00 0\n7 0.00 0\n", nonEnregistre(2) + nonEnregistre(2), 1}},
             Cas{"client ajouté à la main",
                 "1 15.00 0\n7 1.00 1\n",
                 {{Sorte::ajout, 7}},
                 {"1 15.00 0\n7 1.00 1\n",
                  "Attention : le client 7 existe déjà ; son ajout n'a pas été enregistré.\n", 1}},
             Cas{"table pleine",
                 plein,
                 {{Sorte::ajout, 500}},
                 {plein,
                  "Attention : la table des clients est pleine ; le client 500 n'a pas été "
                  "ajouté.\n",
                  1}},
         }) {
        SCOPED_TRACE(cas.nom);
        const Issue issue = enregistrerSur(cas.courant, true, [&](Terminal& t, Entrepot& e) {
            ChangementsResponsable changements;
            changements.operations = cas.operations;
            // One call takes the whole list, so a refused change shows in the result instead of
            // stopping the rest.
            const SauvegardeResponsable sauvegarde = e.enregistrerResponsable(changements);
            signalerSauvegardeResponsable(t, sauvegarde);
            return sauvegarde.echec() ? 1 : 0;
        });
        EXPECT_EQ(issue.fichier, cas.attendu.fichier);
        EXPECT_EQ(issue.erreurs, cas.attendu.erreurs);
        EXPECT_EQ(issue.statut, cas.attendu.statut);
    }
}

}  // namespace
