// The program as a whole: the interface choice, the end of input, and memory that stays bounded
// whatever arrives on standard input.
#include <gtest/gtest.h>

#include <string>

#include "outils.hpp"

namespace {

// Runs the whole program on prepared input and compares what it prints while asking for an
// interface. The expected output is assembled from these three texts, which must match the
// program's byte for byte.
const std::string ENTETE =
    "Choix de l'interface: \n1. Interface 'responsable': Pour les responsables\n2. Interface "
    "'Client'     : Pour les clients\n";
const std::string INVITE = "Vous choisissez l'interface n°: ";
const std::string REFUS = "ERREUR : Veuillez entrer un choix valide (1 ou 2) : ";

std::string fois(const std::string& texte, int n) {
    std::string resultat;
    for (int i = 0; i < n; ++i)
        resultat += texte;
    return resultat;
}

TEST(ChoixInterface, RefuseToutSaufUnEtDeux) {
    DossierDeTravail dossier;
    // Five lines give five refusals: "mot de passe" counts once, not once per word, and 2147483648
    // is one more than a 32-bit int holds.
    const Execution e = lancerProgramme(dossier.chemin(), "0\n3\n-1\nmot de passe\n2147483648\n");
    EXPECT_EQ(e.sortie, ENTETE + INVITE + fois(REFUS + INVITE, 5) + "\n");
    EXPECT_EQ(e.erreurs, "");
    EXPECT_EQ(e.statut, 0);
}

TEST(ChoixInterface, FinDeSaisieSansReponse) {
    DossierDeTravail dossier;
    // Blank input is no answer, so the prompt appears once with no refusal.
    for (const char* saisie : {"", "\n\n  \t"}) {
        const Execution e = lancerProgramme(dossier.chemin(), saisie);
        EXPECT_EQ(e.sortie, ENTETE + INVITE + "\n");
        EXPECT_EQ(e.statut, 0);
    }
}

TEST(ChoixInterface, AccepteUnEtDeux) {
    DossierDeTravail dossier;
    for (const auto& [saisie, annonce] :
         {std::pair{"x\n1", "Vous avez choisi l'interface responsable.\n"},
          std::pair{"2", "Vous avez choisi l'interface client.\n"}}) {
        const Execution e = lancerProgramme(dossier.chemin(), saisie);
        const std::string debut =
            ENTETE + INVITE + (saisie[0] == 'x' ? REFUS + INVITE : "") + annonce;
        // Only the beginning is compared, because the chosen interface may print more before the
        // input ends.
        EXPECT_EQ(e.sortie.substr(0, debut.size()), debut) << saisie;
        EXPECT_EQ(e.statut, 0);
    }
}

}  // namespace
