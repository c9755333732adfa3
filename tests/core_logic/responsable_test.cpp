/*
 * Checks the password code: the letter shift, the comparison at login and the change of password.
 * The shift works on a string alone, while the other tests go through a real donnee/mdp.txt, which
 * holds the shifted password, a space and the shift, so "Khoor-1 3" stands for "Hello-1".
 */
#include "app/core_logic/responsable.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "outils.hpp"

namespace {

class FichiersResponsable : public testing::Test {
  protected:
    DossierDeTravail dossier;
    Console c{""};
    StockageReel disque;
};

TEST(Cesar, DecaleLesLettresSeulement) {
    struct Cas {
        const char* clair;
        int32_t decalage;
        const char* decale;
    };
    // The shift counts modulo 26: 2147483647 leaves 23, which turns a into x, and -1 wraps a round
    // to z. Digits, punctuation and the bytes of é stay as they are.
    for (const Cas& cas :
         {Cas{"abcxyz", 3, "defabc"}, Cas{"ABCXYZ", 3, "DEFABC"}, Cas{"Zorro-42!", 1, "Apssp-42!"},
          Cas{"caf\xc3\xa9", 2, "ech\xc3\xa9"}, Cas{"Mot", 0, "Mot"}, Cas{"Mot", 26, "Mot"},
          Cas{"Mot", 27, "Npu"}, Cas{"a", 2147483647, "x"}, Cas{"a", -1, "z"}, Cas{"", 5, ""}}) {
        std::string texte = cas.clair;
        chiffrementCesar(texte, cas.decalage);
        EXPECT_EQ(texte, cas.decale) << cas.clair << " " << cas.decalage;
    }
}

TEST_F(FichiersResponsable, ConnexionComparentLesFormesDecalees) {
    std::string absent = "Hello";
    EXPECT_EQ(decodageMDP(disque.entrepot, absent), -1);
    dossier.ecrire("donnee/mdp.txt", "Khoor-1 3\n");
    struct Cas {
        const char* saisie;
        int32_t resultat;
    };
    for (const Cas& cas : {Cas{"Hello-1", 0}, Cas{"hello-1", -2}, Cas{"Hello-2", -2}, Cas{"", -2},
                           Cas{"Hello-1aaaaaaaaaaaaaaa", -2}}) {
        std::string saisie = cas.saisie;
        EXPECT_EQ(decodageMDP(disque.entrepot, saisie), cas.resultat) << cas.saisie;
    }
    // Without a shift after it the stored text matches nothing: a refusal, -2, not the -1 of a
    // file that cannot be read.
    dossier.ecrire("donnee/mdp.txt", "Khoor-1");
    std::string saisie = "Hello-1";
    EXPECT_EQ(decodageMDP(disque.entrepot, saisie), -2);
    // No password file is that large: it is not read, as if it could not be opened.
    dossier.ecrire("donnee/mdp.txt", "Khoor-1 3" + std::string(4096, ' '));
    saisie = "Hello-1";
    EXPECT_EQ(decodageMDP(disque.entrepot, saisie), -1);
    // Those 9 characters and 4087 spaces make 4096 bytes, which are still read, unlike the 4105
    // before. The input is not set again, so the call that gave -1 must have left it in clear.
    dossier.ecrire("donnee/mdp.txt", "Khoor-1 3" + std::string(4096 - 9, ' '));
    EXPECT_EQ(decodageMDP(disque.entrepot, saisie), 0);
}

TEST_F(FichiersResponsable, ChangementDuMotDePasse) {
    dossier.ecrire("donnee/mdp.txt", "ancien 0");
    std::string nouveau = "Secret";
    Ecriture ecriture;
    EXPECT_EQ(verifModifMDP(c.t, disque.entrepot, nouveau, "secret", 1, ecriture), -1);
    EXPECT_TRUE(ecriture.reussie());  // nothing was tried
    EXPECT_EQ(c.err(), "\tLes mot de passe ne sont pas identiques !\n");
    EXPECT_EQ(dossier.lire("donnee/mdp.txt"), "ancien 0");

    // The shift is stored as given, 27, although it moves the letters by one.
    EXPECT_EQ(verifModifMDP(c.t, disque.entrepot, nouveau, "Secret", 27, ecriture), 0);
    EXPECT_EQ(nouveau, "Tfdsfu");
    EXPECT_EQ(dossier.lire("donnee/mdp.txt"), "Tfdsfu 27");
    struct stat etat {};
    stat((dossier.chemin() / "donnee/mdp.txt").c_str(), &etat);
    EXPECT_EQ(etat.st_mode & 0777, 0600u);
    std::string connexion = "Secret";
    EXPECT_EQ(decodageMDP(disque.entrepot, connexion), 0);

    std::filesystem::remove_all(dossier.chemin() / "donnee");
    std::string perdu = "Autre";
    EXPECT_EQ(enregistrerMotDePasse(disque.entrepot, perdu, 1, ecriture), -1);
    // A save that fails leaves the password unshifted.
    EXPECT_EQ(perdu, "Autre");
    EXPECT_EQ(ecriture.issue, Ecriture::Issue::preparation);
    EXPECT_EQ(ecriture.enEchec, Donnee::motDePasse);
    EXPECT_EQ(ecriture.erreur, ENOENT);
    EXPECT_EQ(c.err(), "\tLes mot de passe ne sont pas identiques !\n");
}

}  // namespace
