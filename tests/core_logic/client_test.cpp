#include "app/core_logic/client.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <filesystem>

#include "outils.hpp"

namespace {

const std::string ERREUR_INT =
    "\033[31mERREUR : Veuillez entrer une valeur valide (entier positif) :\033[0m ";
const std::string ERREUR_FLOAT =
    "\033[31mERREUR : Veuillez entrer une valeur valide (valeur positive) :\033[0m ";

std::string fois(const std::string& texte, int n) {
    std::string resultat;
    for (int i = 0; i < n; ++i)
        resultat += texte;
    return resultat;
}

TEST(VerifInt, RefuseLesMotsEtLesNegatifsPuisJetteLaFinDeLigne) {
    struct Cas {
        const char* saisie;
        int32_t premier;
        int32_t second;
        int erreurs;
    };
    for (const Cas& cas : {Cas{"12kg 99\n5\n", 12, 5, 0}, Cas{"-3\nabc def\n0 8\n4\n", 0, 4, 2},
                           Cas{"3.7 9\n4\n", 3, 4, 0}, Cas{"\n\n  7\n\n8", 7, 8, 0},
                           Cas{"2147483648\n-\n+1\n2", 1, 2, 2}}) {
        Console c(cas.saisie);
        EXPECT_EQ(verifInt(c.t), cas.premier) << cas.saisie;
        EXPECT_EQ(verifInt(c.t), cas.second) << cas.saisie;
        EXPECT_EQ(c.err(), fois(ERREUR_INT, cas.erreurs)) << cas.saisie;
        EXPECT_EQ(c.out(), "");
    }
}

TEST(VerifFloat, LaisseLaSuiteDeLaLigne) {
    Console c("12kg\n2.5 4\n-3\n1e39\ninf\nnan\n0\n-0\n");
    EXPECT_EQ(verifFloat(c.t), 12.0f);
    EXPECT_EQ(verifFloat(c.t), 2.5f);  // "kg" was refused with its line
    EXPECT_EQ(verifFloat(c.t), 4.0f);
    EXPECT_EQ(verifFloat(c.t), 0.0f);
    EXPECT_FALSE(std::signbit(verifFloat(c.t)));  // "-0" is plain zero
    EXPECT_EQ(c.err(), fois(ERREUR_FLOAT, 5));
}

TEST(Lecteurs, LaFinDeSaisieArreteLaQuestionApresSonErreur) {
    Console c("abc");
    EXPECT_THROW((void)verifInt(c.t), FinDeSaisie);
    EXPECT_EQ(c.err(), ERREUR_INT);
    Console f("-1");
    EXPECT_THROW((void)verifFloat(f.t), FinDeSaisie);
    EXPECT_EQ(f.err(), ERREUR_FLOAT);
}

TEST(Recherches, PremiereLigneParmiLesLignesComptees) {
    Colonne<int32_t> colonne{};
    colonne[0] = 5;
    colonne[1] = 0;
    colonne[2] = 7;
    colonne[3] = 7;
    colonne[4] = 9;
    struct Cas {
        int32_t cle;
        int32_t nb;
        int32_t index;
    };
    for (const Cas& cas : {Cas{7, 5, 2}, Cas{0, 5, 1}, Cas{5, 0, -1}, Cas{5, -3, -1}, Cas{9, 4, -1},
                           Cas{9, 5, 4}, Cas{42, 5, -1}}) {
        EXPECT_EQ(trouver_index_article(cas.cle, colonne, cas.nb), cas.index) << cas.cle;
        EXPECT_EQ(trouver_index_client(cas.cle, colonne, cas.nb), cas.index) << cas.cle;
    }
}

Chargement charger(const std::string& contenu, TableClients& table) {
    const Chargement resultat = lireClients(contenu, table, CAPACITE_TABLE);
    table.nb = resultat.lignes();
    return resultat;
}

TEST(FichierClients, LaDispositionDesLignesNeComptePas) {
    for (const char* contenu : {"1 2.50 0\n2 0.00 1\n", "1 2.5 0 2 0 1", "1\n2.5\n0\n2\n0\n1\n\n",
                                "  \t1\t+2.50e0  0\r\n2 .0 1"}) {
        TableClients table;
        const Chargement resultat = charger(contenu, table);
        EXPECT_EQ(resultat.nb, 2) << contenu;
        EXPECT_TRUE(resultat.complet) << contenu;
        EXPECT_EQ(texteClients(table), "1 2.50 0\n2 0.00 1\n") << contenu;
    }
}

TEST(FichierClients, UnEnregistrementIlliblesArreteLeChargement) {
    struct Cas {
        const char* contenu;
        int32_t nb;
    };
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
    complet.cagnotte = {12.345f, 2.675f, 1e6f};
    complet.etat = {0, 1, 2};
    const std::string texte = texteClients(complet);
    EXPECT_EQ(texte, "12 12.35 0\n-4 2.67 1\n7 1000000.00 2\n");
    for (std::size_t coupe = 0; coupe <= texte.size(); ++coupe) {
        TableClients table;
        const Chargement resultat = charger(texte.substr(0, coupe), table);
        // The rows loaded are the first records, whole: each one's last field is one digit.
        std::size_t fin = 0;
        for (int32_t ligne = 0; ligne < resultat.nb; ++ligne)
            fin = texte.find('\n', fin) + 1;
        EXPECT_EQ(texteClients(table), texte.substr(0, fin)) << coupe;
        EXPECT_GE(coupe + 1, fin) << coupe;
    }
}

class FichierClientsSurDisque : public testing::Test {
  protected:
    DossierDeTravail dossier;
    Console c{""};
    StockageReel disque;
};

TEST_F(FichierClientsSurDisque, FichierAbsent) {
    TableClients table;
    table.numClient[0] = 77;
    const Chargement resultat = charger_clients(c.t, disque.stockage, table, CAPACITE_TABLE);
    EXPECT_EQ(resultat.nb, -1);
    EXPECT_EQ(resultat.lignes(), 0);
    EXPECT_EQ(table.numClient[0], 77);
    EXPECT_EQ(c.err(), "fopen: No such file or directory\n");
}

TEST_F(FichierClientsSurDisque, TableauPleinSansFinDeLigne) {
    dossier.ecrire("donnee/client.txt", clients(101));
    TableClients table;
    EXPECT_EQ(charger_clients(c.t, disque.stockage, table, CAPACITE_TABLE).nb, 100);
    EXPECT_EQ(c.err(), "Tableau plein");
}

TEST_F(FichierClientsSurDisque, SauvegardeEtRelecture) {
    dossier.ecrire("donnee/client.txt", "ancien\n");
    chmod((dossier.chemin() / "donnee/client.txt").c_str(), 0640);
    TableClients table;
    table.nb = 2;
    table.numClient = {1, 2};
    table.cagnotte = {3.75f, 0.0f};
    table.etat = {0, 1};
    EXPECT_TRUE(disque.stockage.enregistrer(c.t, sauvegarde_clients(table, false)));
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 3.75 0\n2 0.00 1\n");
    struct stat etat {};
    stat((dossier.chemin() / "donnee/client.txt").c_str(), &etat);
    EXPECT_EQ(etat.st_mode & 0777, 0640u);  // the former permissions are kept
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dossier.chemin() / "donnee"),
                            std::filesystem::directory_iterator{}),
              1);  // no temporary file is left behind
    EXPECT_FALSE(dossier.existe("donnee/client.txt.bak"));

    TableClients relu;
    EXPECT_EQ(charger_clients(c.t, disque.stockage, relu, CAPACITE_TABLE).nb, 2);
    relu.nb = 2;
    EXPECT_EQ(texteClients(relu), texteClients(table));
    EXPECT_EQ(c.err(), "");
}

TEST_F(FichierClientsSurDisque, UnFichierLuEnPartieEstGardeEnBak) {
    const std::string ancien = "1 2.00 0\n2 oups 0\n3 4.00 0\n";
    dossier.ecrire("donnee/client.txt", ancien);
    dossier.ecrire("donnee/client.txt.bak", "plus ancien\n");
    TableClients table;
    const Chargement resultat = charger_clients(c.t, disque.stockage, table, CAPACITE_TABLE);
    table.nb = resultat.lignes();
    ASSERT_FALSE(resultat.complet);
    EXPECT_TRUE(disque.stockage.enregistrer(c.t, sauvegarde_clients(table, !resultat.complet)));
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 2.00 0\n");
    EXPECT_EQ(dossier.lire("donnee/client.txt.bak"), ancien);
    EXPECT_EQ(c.err(),
              "Attention : des enregistrements de donnee/client.txt n'ont pas pu être lus ; "
              "l'ancien fichier est conservé dans donnee/client.txt.bak.\n");
}

TEST_F(FichierClientsSurDisque, UneSauvegardeQuiNePeutGarderLAncienEchoue) {
    // A folder where the backup should go: the unread records would have nowhere to live.
    const std::string ancien = "1 2.00 0\n2 oups 0\n3 4.00 0\n";
    dossier.ecrire("donnee/client.txt", ancien);
    std::filesystem::create_directories(dossier.chemin() / "donnee/client.txt.bak/dedans");
    TableClients table;
    const Chargement resultat = charger_clients(c.t, disque.stockage, table, CAPACITE_TABLE);
    table.nb = resultat.lignes();
    EXPECT_FALSE(disque.stockage.enregistrer(c.t, sauvegarde_clients(table, !resultat.complet)));
    EXPECT_EQ(dossier.lire("donnee/client.txt"), ancien);
    EXPECT_TRUE(std::filesystem::is_directory(dossier.chemin() / "donnee/client.txt.bak/dedans"));
    EXPECT_EQ(c.err(), "fopen: Is a directory\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dossier.chemin() / "donnee"),
                            std::filesystem::directory_iterator{}),
              2);
}

TEST_F(FichierClientsSurDisque, SansDossierRienNEstCree) {
    std::filesystem::remove_all(dossier.chemin() / "donnee");
    TableClients table;
    EXPECT_FALSE(disque.stockage.enregistrer(c.t, sauvegarde_clients(table, false)));
    EXPECT_EQ(c.err(), "fopen: No such file or directory\n");
    EXPECT_FALSE(dossier.existe("donnee"));
}

TEST_F(FichierClientsSurDisque, UnDisquePleinLaisseLAncienFichierIntact) {
    const std::string ancien = "9 9.00 0\n";
    dossier.ecrire("donnee/client.txt", ancien);
    TableClients table;
    table.nb = 50;
    for (std::size_t i = 0; i < 50; ++i)
        table.numClient[i] = static_cast<int32_t>(i);
    // The limit applies to a child process only, as a full disk would to the whole program.
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit borne {
            100, 100
        };
        setrlimit(RLIMIT_FSIZE, &borne);
        Console enfant("");
        StockageReel reel;
        const bool reussi = reel.stockage.enregistrer(enfant.t, sauvegarde_clients(table, false));
        _exit(!reussi && enfant.err() == "fopen: File too large\n" ? 0 : 1);
    }
    int statut = 0;
    waitpid(pid, &statut, 0);
    EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0);
    EXPECT_EQ(dossier.lire("donnee/client.txt"), ancien);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dossier.chemin() / "donnee"),
                            std::filesystem::directory_iterator{}),
              1);
}

}  // namespace
