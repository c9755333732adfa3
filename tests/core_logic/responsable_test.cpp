#include "app/core_logic/responsable.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "outils.hpp"

namespace {

Chargement chargerArticles(const std::string& contenu, TableArticles& table) {
    const Chargement resultat = lireArticles(contenu, table, CAPACITE_TABLE);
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
        EXPECT_EQ(texteArticles(table), attendu) << contenu;
    }
}

TEST(FichierArticles, ArretSurUnChampIllisibleOuCoupe) {
    struct Cas {
        const char* contenu;
        int32_t nb;
    };
    for (const Cas& cas : {Cas{"1 1 1 1\n2 a 1 1\n3 1 1 1\n", 1}, Cas{"1 1 1 1\n2 1", 1},
                           Cas{"1 1 1 1\n2 1 1 1e40\n", 1}, Cas{"-99999999999 1 1 1", 0}}) {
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

TEST(FichierReductions, FormatEtCapaciteSansMessage) {
    TableReductions table;
    const Chargement trois = lireReductions("4 20\n4\t10 9 100", table, CAPACITE_TABLE);
    table.nb = trois.nb;
    EXPECT_EQ(trois.nb, 3);
    EXPECT_EQ(texteReductions(table), "4\t20\n4\t10\n9\t100\n");

    EXPECT_TRUE(lireReductions(reductions(100) + "\n\n", table, CAPACITE_TABLE).complet);
    const Chargement resultat = lireReductions(reductions(101), table, CAPACITE_TABLE);
    EXPECT_EQ(resultat.nb, 100);
    EXPECT_FALSE(resultat.plein);
    EXPECT_FALSE(resultat.complet);
}

class FichiersResponsable : public testing::Test {
  protected:
    DossierDeTravail dossier;
    Console c{""};
    StockageReel disque;
};

TEST_F(FichiersResponsable, MessagesDesChargements) {
    TableArticles catalogue;
    TableReductions promotions;
    EXPECT_EQ(chargementArticles(c.t, disque.stockage, catalogue, CAPACITE_TABLE).nb, -1);
    EXPECT_EQ(chargementReduc(c.t, disque.stockage, promotions, CAPACITE_TABLE).nb, -1);
    EXPECT_EQ(c.err(), "fopen: No such file or directory\nProblème ouverture fichier");

    dossier.ecrire("donnee/articles.txt", articles(101));
    dossier.ecrire("donnee/promotion.txt", reductions(101));
    Console d("");
    EXPECT_EQ(chargementArticles(d.t, disque.stockage, catalogue, CAPACITE_TABLE).nb, 100);
    EXPECT_EQ(chargementReduc(d.t, disque.stockage, promotions, CAPACITE_TABLE).nb, 100);
    EXPECT_EQ(d.err(), "Tableau plein");
}

TEST_F(FichiersResponsable, SauvegardesEtLeursEchecs) {
    TableArticles catalogue;
    catalogue.nb = 1;
    catalogue.ref[0] = 5;
    catalogue.poids[0] = 1.5f;
    catalogue.volume[0] = 2.0f;
    catalogue.prix[0] = 8.991f;
    TableReductions promotions;
    promotions.nb = 1;
    promotions.ref[0] = 5;
    promotions.pourcentage[0] = 12;
    EXPECT_TRUE(disque.stockage.enregistrer(c.t, sauvegardArticles(catalogue, false)));
    EXPECT_TRUE(disque.stockage.enregistrer(c.t, sauvegardeReduc(promotions, false)));
    EXPECT_EQ(dossier.lire("donnee/articles.txt"), "\t 5\t  1.50\t 2.00\t 8.99\n");
    EXPECT_EQ(dossier.lire("donnee/promotion.txt"), "5\t12\n");

    promotions.nb = 0;
    EXPECT_TRUE(disque.stockage.enregistrer(c.t, sauvegardeReduc(promotions, false)));
    EXPECT_EQ(dossier.lire("donnee/promotion.txt"), "");
    EXPECT_EQ(c.err(), "");

    std::filesystem::remove_all(dossier.chemin() / "donnee");
    EXPECT_FALSE(disque.stockage.enregistrer(c.t, sauvegardArticles(catalogue, false)));
    EXPECT_FALSE(disque.stockage.enregistrer(c.t, sauvegardeReduc(promotions, false)));
    EXPECT_EQ(c.err(), "\n Problème ouverture ficher\nProblème ouverture fichier.\n");
    EXPECT_FALSE(dossier.existe("donnee"));
}

TEST(Cesar, DecaleLesLettresSeulement) {
    struct Cas {
        const char* clair;
        int32_t decalage;
        const char* decale;
    };
    for (const Cas& cas :
         {Cas{"abcxyz", 3, "defabc"}, Cas{"ABCXYZ", 3, "DEFABC"}, Cas{"Zorro-42!", 1, "Apssp-42!"},
          Cas{"caf\xc3\xa9", 2, "ech\xc3\xa9"}, Cas{"Mot", 0, "Mot"}, Cas{"Mot", 26, "Mot"},
          Cas{"Mot", 27, "Npu"}, Cas{"a", 2147483647, "x"}, Cas{"a", -1, "z"}, Cas{"", 5, ""}}) {
        std::string texte = cas.clair;
        chiffrementCesar(texte, cas.decalage);
        EXPECT_EQ(texte, cas.decale) << cas.clair << " " << cas.decalage;
        std::string encore = cas.clair;
        dechiffrerCesar(encore, cas.decalage);  // same direction, not the inverse
        EXPECT_EQ(encore, cas.decale);
    }
}

TEST(FichierMotDePasse, LectureDuMotEtDuDecalage) {
    struct Cas {
        const char* contenu;
        bool lisible;
    };
    for (const Cas& cas :
         {Cas{"Khoor 3", true}, Cas{"\n  Khoor \t 3\n\n", true}, Cas{"Khoor 3 suite", true},
          Cas{"Khoor", false}, Cas{"", false}, Cas{"Khoor x", false},
          Cas{"Khoor 99999999999", false}, Cas{"abcdefghijklmnopqrstu 1", false},
          Cas{"abcdefghijklmnopqrst 1", true}}) {
        EXPECT_EQ(lireMotDePasseStocke(cas.contenu).has_value(), cas.lisible) << cas.contenu;
    }
}

TEST_F(FichiersResponsable, ConnexionComparentLesFormesDecalees) {
    std::string absent = "Hello";
    EXPECT_EQ(decodageMDP(disque.stockage, absent), -1);
    dossier.ecrire("donnee/mdp.txt", "Khoor-1 3\n");
    struct Cas {
        const char* saisie;
        int32_t resultat;
    };
    for (const Cas& cas : {Cas{"Hello-1", 0}, Cas{"hello-1", -2}, Cas{"Hello-2", -2}, Cas{"", -2},
                           Cas{"Hello-1aaaaaaaaaaaaaaa", -2}}) {
        std::string saisie = cas.saisie;
        EXPECT_EQ(decodageMDP(disque.stockage, saisie), cas.resultat) << cas.saisie;
    }
    dossier.ecrire("donnee/mdp.txt", "Khoor-1");
    std::string saisie = "Hello-1";
    EXPECT_EQ(decodageMDP(disque.stockage, saisie), -2);
    // No password file is that large: it is not read, as if it could not be opened.
    dossier.ecrire("donnee/mdp.txt", "Khoor-1 3" + std::string(4096, ' '));
    saisie = "Hello-1";
    EXPECT_EQ(decodageMDP(disque.stockage, saisie), -1);
    dossier.ecrire("donnee/mdp.txt", "Khoor-1 3" + std::string(4096 - 9, ' '));
    EXPECT_EQ(decodageMDP(disque.stockage, saisie), 0);
}

TEST_F(FichiersResponsable, ChangementDuMotDePasse) {
    dossier.ecrire("donnee/mdp.txt", "ancien 0");
    std::string nouveau = "Secret";
    EXPECT_EQ(verifModifMDP(c.t, disque.stockage, nouveau, "secret", 1), -1);
    EXPECT_EQ(c.err(), "\tLes mot de passe ne sont pas identiques !\n");
    EXPECT_EQ(dossier.lire("donnee/mdp.txt"), "ancien 0");

    EXPECT_EQ(verifModifMDP(c.t, disque.stockage, nouveau, "Secret", 27), 0);
    EXPECT_EQ(nouveau, "Tfdsfu");
    EXPECT_EQ(dossier.lire("donnee/mdp.txt"), "Tfdsfu 27");
    struct stat etat {};
    stat((dossier.chemin() / "donnee/mdp.txt").c_str(), &etat);
    EXPECT_EQ(etat.st_mode & 0777, 0600u);
    std::string connexion = "Secret";
    EXPECT_EQ(decodageMDP(disque.stockage, connexion), 0);

    std::filesystem::remove_all(dossier.chemin() / "donnee");
    std::string perdu = "Autre";
    EXPECT_EQ(enregistrerMotDePasse(c.t, disque.stockage, perdu, 1), -1);
    EXPECT_EQ(perdu, "Autre");
    EXPECT_EQ(c.err(),
              "\tLes mot de passe ne sont pas identiques !\nErreur lors de l'ouverture du "
              "fichier.\n");
}

}  // namespace
