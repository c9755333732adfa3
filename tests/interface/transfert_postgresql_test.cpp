// The copies between donnee/ and a database, against a real server: an import followed by an
// export gives the files back byte for byte, an import goes only into an empty base and whole,
// with the loads' own rules and messages, and an export writes everything or nothing.
#include "app/interface/transfert.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/plateforme/disque_posix.hpp"
#include "app/plateforme/format.hpp"
#include "app/stockage/entrepot_fichiers.hpp"
#include "app/stockage/entrepot_postgresql.hpp"
#include "app/stockage/format_ventes.hpp"
#include "app/stockage/formats.hpp"
#include "outils.hpp"
#include "serveur_postgresql.hpp"

namespace fs = std::filesystem;

namespace {

using Lignes = std::vector<std::vector<std::string>>;

// The files as the file engine writes them, in the order of Donnee.
using Fichiers = std::array<std::string, NB_DONNEES>;

// The order must be that of Donnee, since the two helpers below pair each text with DESCRIPTIONS
// by index. The record of sales is already text and goes in unencoded.
Fichiers textes(const DonneesBoutique& donnees) {
    return {encoder(donnees.articles), encoder(donnees.clients), encoder(donnees.reductions),
            encoder(donnees.motDePasse), donnees.ventes};
}

// An empty text still makes a file, an empty one; a test that wants no file removes it afterwards.
void ecrireFichiers(const DossierDeTravail& dossier, const Fichiers& fichiers) {
    for (std::size_t i = 0; i < NB_DONNEES; ++i)
        dossier.ecrire(DESCRIPTIONS[i].fichier, fichiers[i]);
}

// The counterpart of ecrireFichiers, with the same indexes, so two sets can be compared whole.
Fichiers lireFichiers(const DossierDeTravail& dossier) {
    Fichiers fichiers;
    for (std::size_t i = 0; i < NB_DONNEES; ++i)
        fichiers[i] = dossier.lire(DESCRIPTIONS[i].fichier);
    return fichiers;
}

// ---- random tables the files can hold ----

int32_t entierAuHasard(std::mt19937& alea) {
    // Small numbers, which repeat within a table, then the full range of 32 bits, then the limits
    // themselves, which the full range would hardly ever reach.
    switch (alea() % 3) {
        case 0:
            return static_cast<int32_t>(alea() % 1000);
        case 1:
            // The generator's type may be wider than 32 bits, and bit_cast wants equal sizes,
            // hence the cast to uint32_t first.
            return std::bit_cast<int32_t>(static_cast<uint32_t>(alea()));
        default:
            return std::array{INT32_MIN, INT32_MAX, -1, 0}[alea() % 4];
    }
}

// Any float the program writes, from cents to the largest. Not one that writes "-0.00": numeric
// has no negative zero, and the base gives it back as "0.00", the same zero once read.
float montantAuHasard(std::mt19937& alea) {
    // Draws again until a value fits. The loop ends because the first kind of draw fits each time:
    // it lies from 0.00 to 99999.99.
    for (;;) {
        float montant = 0;
        switch (alea() % 4) {
            case 0:
                montant = static_cast<float>(alea() % 10'000'000) / 100.0f;
                break;
            case 1:
                // Any bit pattern at all, NaN and the infinities among them; the test below throws
                // those out.
                montant = std::bit_cast<float>(static_cast<uint32_t>(alea()));
                break;
            case 2:
                // Values where rounding shows: halves of a cent that a float holds only nearly,
                // 16777217, which a float rounds to 16777216, and amounts so small that they are
                // written "0.00".
                montant = std::array{0.0f,    0.005f,   0.015f,  2.675f, 16777217.0f,
                                     FLT_MAX, -FLT_MAX, FLT_MIN, 1e-3f}[alea() % 9];
                break;
            default:
                // A draw of 0 gives a negative zero here, one of the values that are drawn again.
                montant = -static_cast<float>(alea() % 10'000'000) / 100.0f;
                break;
        }
        // The written text is tested and not the sign, because -0.001 is also written "-0.00"
        // while -0.01 is a value to keep.
        if (std::isfinite(montant) && formater("%.2f", static_cast<double>(montant)) != "-0.00") {
            return montant;
        }
    }
}

// One draw in four goes to an empty table, a single row or a full one. The others take any size
// from 0 to the capacity, which the + 1 includes.
int32_t lignesAuHasard(std::mt19937& alea) {
    return alea() % 4 == 0 ? std::array{0, 1, CAPACITE_TABLE}[alea() % 3]
                           : static_cast<int32_t>(alea() % (CAPACITE_TABLE + 1));
}

// Draws tables, a password and a record of sales from the one generator, so the same seed gives
// the same shop. Adding or moving a draw changes everything drawn after it.
DonneesBoutique donneesAuHasard(std::mt19937& alea) {
    DonneesBoutique d;
    d.articles.nb = lignesAuHasard(alea);
    for (std::size_t i = 0; i < rang(d.articles.nb); ++i) {
        d.articles.ref[i] = entierAuHasard(alea);
        d.articles.poids[i] = montantAuHasard(alea);
        d.articles.volume[i] = montantAuHasard(alea);
        d.articles.prix[i] = montantAuHasard(alea);
    }
    d.clients.nb = lignesAuHasard(alea);
    for (std::size_t i = 0; i < rang(d.clients.nb); ++i) {
        d.clients.numClient[i] = entierAuHasard(alea);
        d.clients.cagnotte[i] = montantAuHasard(alea);
        d.clients.etat[i] = entierAuHasard(alea);
    }
    d.reductions.nb = lignesAuHasard(alea);
    for (std::size_t i = 0; i < rang(d.reductions.nb); ++i) {
        d.reductions.ref[i] = entierAuHasard(alea);
        d.reductions.pourcentage[i] = entierAuHasard(alea);
    }
    // A word of any bytes but blanks, which end it in the file.
    const std::size_t longueur = 1 + alea() % LONGUEUR_MAX_MDP;
    // The bytes go from 0x21 to 0xFF: the modulo leaves 0 to 222, added to 0x21. Control bytes and
    // the space stay out, while bytes that form no valid UTF-8 come in.
    for (std::size_t i = 0; i < longueur; ++i)
        d.motDePasse.mot += static_cast<char>(0x21 + alea() % (0x100 - 0x21));
    d.motDePasse.decalage = entierAuHasard(alea);
    // A record of sales, each of a session of its own, and of a manager's changes.
    const std::size_t nbEntrees = alea() % 5;
    for (std::size_t i = 0; i < nbEntrees; ++i) {
        // The draws sit inside braces, which C++ evaluates from left to right. As arguments of a
        // plain call their order would be left to the compiler, and the shop could differ from one
        // to another.
        Caisse caisse{"caisse-" + std::to_string(alea() % 3), "s" + std::to_string(alea()),
                      nullptr};
        // The instants are drawn over a million seconds and do not follow the order of the
        // entries. Since the file must come back unchanged, the copies have to keep the record's
        // order and not sort it by time.
        const std::time_t instant = 1798988400 + static_cast<std::time_t>(alea() % 1000000);
        const Mouvement mouvement{montantAuHasard(alea), montantAuHasard(alea), alea() % 2 == 0};
        if (alea() % 2 == 0) {
            d.ventes += encoderChangement(caisse, instant, 1 + i,
                                          {OperationClient::Sorte::etat, entierAuHasard(alea),
                                           static_cast<int32_t>(alea() % 2)},
                                          mouvement);
            // A manager's change is complete at this point; what follows builds a sale.
            continue;
        }
        Vente v;
        v.numClient = entierAuHasard(alea);
        // The bound is drawn again at each pass. With l at 0 the test is true for any draw, at 1
        // it needs a 1 or a 2, at 2 only a 2 will do, and at 3 none does: a sale has from one to
        // three lines.
        for (std::size_t l = 0; l <= alea() % 3; ++l) {
            v.lignes.push_back({entierAuHasard(alea), entierAuHasard(alea), montantAuHasard(alea),
                                montantAuHasard(alea)});
        }
        v.prix = montantAuHasard(alea);
        v.poids = montantAuHasard(alea);
        v.volume = montantAuHasard(alea);
        // Half of the sales have no budget, so its absence has to survive the copies too.
        if (alea() % 2 == 0) v.budget = montantAuHasard(alea);
        v.paye = alea() % 2 == 0;
        v.cas = 1 + static_cast<int32_t>(alea() % 7);
        v.gagnee = montantAuHasard(alea);
        v.deduite = montantAuHasard(alea);
        d.ventes += encoderVente(caisse, instant, v, mouvement);
    }
    return d;
}

// ---- the copies, as the command line runs them in the working folder ----

struct Copie {
    // Neither copy is expected to answer -1, so a result that was never filled in cannot pass for
    // a success.
    int statut = -1;
    std::string sortie;
    std::string erreurs;
};

// Runs the two copies as functions, with stores made anew for each call. No folder is passed to
// them: a test creates its DossierDeTravail first, and that is where donnee/ is read or written.
class CopiePostgresql : public BaseDeTest {
  protected:
    // Imports the working folder's donnee/, through `vers` when it is given.
    Copie importerIci(const std::string& vers = {}) {
        DisquePosix disque;
        EntrepotFichiers fichiers(disque, caisseDeTest());
        // `vers` lets a test put a relay between the import and the server, and cut the line at a
        // chosen moment.
        EntrepotPostgresql base(vers.empty() ? conninfo() : vers);
        Console console("");
        const int statut = importer(console.t, fichiers, base);
        return {statut, console.out(), console.err()};
    }

    Copie exporterIci() {
        DisquePosix disque;
        EntrepotFichiers fichiers(disque, caisseDeTest());
        EntrepotPostgresql base(conninfo());
        Console console("");
        // The last argument only names the folder in the closing message, "sauvegarde/donnee/";
        // the files themselves go into the working folder.
        const int statut = exporter(console.t, base, fichiers, "sauvegarde");
        return {statut, console.out(), console.err()};
    }

    // The program's tables made, empty, as the first till that starts on a new base makes them.
    void creerTables() {
        // Opening a session is what creates the tables. The store goes at the end of the function,
        // so this till is no longer there when the test goes on.
        EntrepotPostgresql e(conninfo());
        ASSERT_TRUE(e.ouvrir(SorteSession::client).accorde());
    }

    // The rows of six tables added up and given as text. The sample shop makes 11: 5 articles, 4
    // clients, 1 reduction and 1 password. The lines of the sales are not counted. The tables must
    // exist, or the query itself fails.
    [[nodiscard]] std::string lignesEnBase() {
        return sql().valeur(
            "SELECT (SELECT count(*) FROM articles) + (SELECT count(*) FROM clients) + (SELECT "
            "count(*) FROM ventes) + (SELECT count(*) FROM changements_clients) + "
            "(SELECT count(*) FROM reductions) + (SELECT count(*) FROM mot_de_passe)");
    }
};

// Thirty random shops go into the base and out again, and each file must come back with the same
// bytes.
TEST_F(CopiePostgresql, UnImportPuisUnExportRendentLesMemesOctets) {
    // Always the same tables, so that a failure comes back at each run until it is fixed.
    std::mt19937 alea(20240601);
    for (int essai = 0; essai < 30; ++essai) {
        SCOPED_TRACE("essai " + std::to_string(essai));
        const Fichiers fichiers = textes(donneesAuHasard(alea));
        // On the first round the tables do not exist yet, and emptying them would fail; that
        // import makes them. Later rounds must empty them, as an import refuses a base with data.
        if (essai > 0) {
            sql().executer(
                "TRUNCATE articles, clients, reductions, mot_de_passe, lignes_ventes, ventes, "
                "changements_clients");
        }
        {
            // The inner block ends this folder before the backup's is created, so the export
            // cannot find the imported files and pass them off as its own.
            DossierDeTravail magasin;
            ecrireFichiers(magasin, fichiers);
            const Copie import = importerIci();
            // Stops here on failure: comparing an export of a base that was not filled would only
            // bury the cause.
            ASSERT_EQ(import.statut, 0) << import.erreurs;
            EXPECT_EQ(import.erreurs, "");
        }
        DossierDeTravail sauvegarde;
        const Copie export_ = exporterIci();
        ASSERT_EQ(export_.statut, 0) << export_.erreurs;
        EXPECT_EQ(export_.erreurs, "");
        const Fichiers rendus = lireFichiers(sauvegarde);
        for (std::size_t i = 0; i < NB_DONNEES; ++i)
            EXPECT_EQ(rendus[i], fichiers[i]) << DESCRIPTIONS[i].fichier;
        // The password's file must be readable and writable by its owner and by nobody else, as
        // the exact comparison of all the permission bits demands.
        EXPECT_EQ(fs::status(sauvegarde.chemin() / description(Donnee::motDePasse).fichier)
                          .permissions() &
                      fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        // The checks above let the test continue, so it leaves after the first shop that fails:
        // its number and its differences stay the last thing shown.
        if (::testing::Test::HasFailure()) return;
    }
}

// A base counts as empty by its rows and not by its tables. One row in any of the four tables
// closes it to an import, empty tables do not, and tables of another program close it altogether.
TEST_F(CopiePostgresql, LImportNeSeFaitQueDansUneBaseVide) {
    DossierDeTravail magasin;
    // The options let the copy go into a donnee/ that is already there, over files of the same
    // names.
    fs::copy(BOUTIQUE_EXEMPLE, magasin.chemin() / "donnee",
             fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    const std::string refus =
        "boutique : la base contient déjà des données ; l'import ne remplit qu'une base vide, "
        "rien n'a été importé\n";
    // Any one row makes a base the shop's: each table in turn holds the only one.
    for (const char* ligne : {
             "INSERT INTO articles VALUES (0, 9, '1', '1', '1')",
             "INSERT INTO clients VALUES (5, 9, '0', 0)",
             "INSERT INTO reductions VALUES (0, 9, 10)",
             "INSERT INTO mot_de_passe (mot, decalage) VALUES ('abc', 1)",
         }) {
        // Harmless once the tables are there. The emptying that follows removes the row of the
        // round before, so that the new one is really alone.
        creerTables();
        sql().executer("TRUNCATE articles, clients, reductions, mot_de_passe");
        sql().executer(ligne);
        const Copie import = importerIci();
        EXPECT_EQ(import.statut, 1) << ligne;
        EXPECT_EQ(import.erreurs, refus) << ligne;
        EXPECT_EQ(import.sortie, "") << ligne;
        // Still one: the row was kept and nothing was added beside it.
        EXPECT_EQ(lignesEnBase(), "1") << ligne;
    }
    // Tables that a till made on the new base, still empty, take the import.
    sql().executer("TRUNCATE articles, clients, reductions, mot_de_passe");
    const Copie import = importerIci();
    EXPECT_EQ(import.statut, 0) << import.erreurs;
    EXPECT_EQ(import.sortie,
              "Import terminé : 5 articles, 4 clients, 1 réduction et le mot de passe sont dans "
              "la base.\n");

    // Another program's base is refused before anything is written to it.
    const std::string autre = nouvelleBase();
    ConnexionDeTest(autre).executer("CREATE TABLE factures (numero integer)");
    DisquePosix disque;
    EntrepotFichiers fichiers(disque, caisseDeTest());
    EntrepotPostgresql base(autre);
    Console console("");
    EXPECT_EQ(importer(console.t, fichiers, base), 1);
    EXPECT_EQ(console.err(),
              "Impossible de joindre la base : elle contient déjà des tables d'un autre "
              "programme ; la boutique n'utilise qu'une base vide ou la sienne\n"
              "boutique : rien n'a été importé\n");
}

// A line lost before the COMMIT leaves no doubt: the server undoes the work. Once the COMMIT has
// been sent, the program cannot tell whether the server received it, so the two cuts around it
// must give the same message although one leaves 0 rows and the other 11.
TEST_F(CopiePostgresql, UnImportCoupeDitSIlAPuAvoirLieu) {
    DossierDeTravail magasin;
    fs::copy(BOUTIQUE_EXEMPLE, magasin.chemin() / "donnee",
             fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    const std::string refuse = "boutique : rien n'a été importé\n";
    const std::string enDoute =
        "boutique : la connexion s'est perdue pendant la validation de l'import ; s'il a eu "
        "lieu, la base n'est plus vide, sinon relancez-le\n";
    struct Cas {
        const char* debut;
        Relais::Coupe coupe;
        // A reference, so the two sentences above must outlive the table of cases, as they do
        // here.
        const std::string& fin;  // the last line on standard error
        const char* lignes;      // rows in the base after it
    };
    for (const Cas& cas : {Cas{"INSERT INTO clients", Relais::Coupe::avant, refuse, "0"},
                           Cas{"COMMIT", Relais::Coupe::avant, enDoute, "0"},
                           Cas{"COMMIT", Relais::Coupe::apres, enDoute, "11"}}) {
        const std::string nom =
            std::string(cas.debut) + (cas.coupe == Relais::Coupe::avant ? ", avant" : ", après");
        // The last case really fills the base; emptying it before each one makes every count start
        // from 0.
        creerTables();
        sql().executer("TRUNCATE articles, clients, reductions, mot_de_passe");
        Relais relais(conninfo());
        // The cut is set before the import starts, and applies to the next statement that begins
        // with this text.
        relais.couperAuProchain(cas.debut, cas.coupe);
        const Copie import = importerIci(relais.conninfo(conninfo()));
        // Without this check, an import that failed for some other reason could pass for the cut
        // one.
        EXPECT_TRUE(relais.coupe()) << nom;
        EXPECT_EQ(import.statut, 1) << nom;
        // Only the end is compared, because the words for a lost connection come before it and are
        // not the program's own.
        EXPECT_TRUE(import.erreurs.ends_with(cas.fin)) << nom << " : " << import.erreurs;
        EXPECT_EQ(lignesEnBase(), cas.lignes) << nom;
    }
}

// Four imports start together on the same empty base. Exactly one may fill it, and the others must
// find it filled, not fail in some other way.
TEST_F(CopiePostgresql, DeuxImportsALaFoisNeRemplissentLaBaseQuUneFois) {
    DossierDeTravail magasin;
    fs::copy(BOUTIQUE_EXEMPLE, magasin.chemin() / "donnee",
             fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    // Made beforehand, so the threads compete to fill the tables and not to create them.
    creerTables();
    std::array<Copie, 4> copies;
    std::vector<std::thread> fils;
    // Each thread writes into its own element of an array that does not move, and the results are
    // read only after the join, so no lock is needed.
    for (Copie& copie : copies)
        fils.emplace_back([&copie, this] { copie = importerIci(); });
    for (std::thread& fil : fils)
        fil.join();
    int faits = 0;
    for (const Copie& copie : copies) {
        faits += copie.statut == 0 ? 1 : 0;
        if (copie.statut != 0) {
            // A deadlock or a lost connection would also leave a failed status; only this refusal
            // shows that the loser saw the winner's rows.
            EXPECT_NE(copie.erreurs.find("la base contient déjà des données"), std::string::npos)
                << copie.erreurs;
        }
    }
    EXPECT_EQ(faits, 1);
    // The sample's four clients, once: a second import let through would have doubled them or
    // broken off halfway.
    EXPECT_EQ(sql().valeur("SELECT count(*) FROM clients"), "4");
}

// The sample's password has a shift of 3, exactly what the added constraint forbids. All the other
// rows have been written by then, so the final count of 0 shows that the whole import is one
// transaction.
TEST_F(CopiePostgresql, UnImportQuiEchoueNeLaisseRienDansLaBase) {
    DossierDeTravail magasin;
    fs::copy(BOUTIQUE_EXEMPLE, magasin.chemin() / "donnee",
             fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    creerTables();
    // The password, written last, is refused: the rows written before it go with it.
    sql().executer("ALTER TABLE mot_de_passe ADD CONSTRAINT refus CHECK (decalage <> 3)");
    const Copie import = importerIci();
    EXPECT_EQ(import.statut, 1);
    // The server's own words, in its language, name the constraint.
    EXPECT_TRUE(import.erreurs.starts_with("Impossible d'enregistrer dans la base : "))
        << import.erreurs;
    EXPECT_NE(import.erreurs.find("\"refus\""), std::string::npos) << import.erreurs;
    EXPECT_TRUE(import.erreurs.ends_with("\nboutique : rien n'a été importé\n")) << import.erreurs;
    EXPECT_EQ(lignesEnBase(), "0");
}

// Each case gives the texts of the files, then the status, the exact messages and the number of
// rows left in the base. Only the absence of the reductions is let through, with its message; the
// other cases write nothing.
TEST_F(CopiePostgresql, LImportSuitLesReglesDuChargementDesFichiers) {
    std::string articlesPleins;
    // One record more than a table holds: 101 when the capacity is 100, which is why the message
    // names record 101.
    for (int ref = 1; ref <= CAPACITE_TABLE + 1; ++ref)
        articlesPleins += formater("\t %d\t  1.00\t 2.00\t 3.00\n", ref);
    struct Cas {
        const char* nom;
        Fichiers fichiers;
        // Set apart from an empty text, since an empty file and an absent one are not the same
        // case: the first is silent, the second has a message.
        bool sansReductions;
        int statut;
        std::string erreurs;
        std::string lignes;  // rows the base then holds, all tables together
    };
    const std::string unArticle = "\t 1\t  1.00\t 1.00\t 1.00\n";
    // The texts given are four for five files, so the record of sales is left empty. In the first
    // case the base ends with 3 rows: an article, a client and the password. In the last, the
    // three tables are empty and acceptable, and the password of 21 letters alone stops the
    // import.
    for (const Cas& cas : {
             Cas{"promotion.txt absent",
                 {"\t 1\t  1.00\t 1.00\t 1.00\n", "1 2.00 0\n", "", "erxwltxh 3"},
                 true,
                 0,
                 "Problème ouverture fichier\n",
                 "3"},
             // A shop moves whole: a record left behind stops the copy, named.
             Cas{"articles.txt plein",
                 {articlesPleins, "1 2.00 0\n", "", "erxwltxh 3"},
                 false,
                 1,
                 "Tableau plein\nboutique : donnee/articles.txt a plus de 100 enregistrements, "
                 "dont la boutique ne lit que les 100 premiers : l'enregistrement 101 n'entre "
                 "pas ; rien n'a été importé\n",
                 "0"},
             Cas{"client.txt illisible",
                 {unArticle, "1 2.00 0\n2 x 0\n", "", "erxwltxh 3"},
                 false,
                 1,
                 "boutique : l'enregistrement 2 de donnee/client.txt n'a pas pu être lu ; rien "
                 "n'a été importé\n",
                 "0"},
             // No base is imported without the password that manages it.
             Cas{"mdp.txt trop long",
                 {"", "", "", "abcdefghijklmnopqrstu 3"},
                 false,
                 1,
                 "boutique : donnee/mdp.txt ne contient pas un mot de passe que le programme lit "
                 "; rien n'a été importé\n",
                 "0"},
         }) {
        DossierDeTravail magasin;
        ecrireFichiers(magasin, cas.fichiers);
        // The file has just been written with the others, and is taken away again.
        if (cas.sansReductions)
            fs::remove(magasin.chemin() / description(Donnee::reductions).fichier);
        creerTables();
        sql().executer("TRUNCATE articles, clients, reductions, mot_de_passe");
        const Copie import = importerIci();
        EXPECT_EQ(import.statut, cas.statut) << cas.nom;
        EXPECT_EQ(import.erreurs, cas.erreurs) << cas.nom;
        EXPECT_EQ(lignesEnBase(), cas.lignes) << cas.nom;
    }

    // Nothing at all: the tables' own messages, then the password's, and nothing is written.
    DossierDeTravail vide;
    // The last case above left the base without a row, so the count of 0 below speaks for this
    // import too.
    const Copie import = importerIci();
    EXPECT_EQ(import.statut, 1);
    EXPECT_EQ(import.erreurs,
              "fopen: No such file or directory\nfopen: No such file or directory\nProblème "
              "ouverture fichier\nboutique : donnee/mdp.txt n'a pas pu être lu ; rien n'a été "
              "importé\n");
    EXPECT_EQ(lignesEnBase(), "0");
}

// Each change makes the base impossible to put into the files as it stands. The export must say
// why, and touch no file, whether an older one is there or not.
TEST_F(CopiePostgresql, LExportEcritToutOuRien) {
    creerTables();
    // Leaves one article, one client, a password and no reduction. It empties the tables first, so
    // it also undoes what the previous case changed.
    const auto remplir = [this] {
        sql().executer(
            "TRUNCATE articles, clients, reductions, mot_de_passe;"
            "INSERT INTO articles VALUES (0, 1, '1.00', '2.00', '3.00');"
            "INSERT INTO clients VALUES (0, 1, '4.50', 0);"
            "INSERT INTO mot_de_passe (mot, decalage) VALUES ('erxwltxh', 3)");
    };
    // The message is the same for too many rows and for a value that cannot be read; only the
    // table and its file change.
    const auto horsDesFichiers = [](const char* table, const char* fichier) {
        return std::string("boutique : la table ") + table + " de la base a plus de lignes que " +
               fichier +
               " n'en tient, ou des valeurs que le programme ne lit pas ; rien n'a été exporté "
               "(pg_dump sauvegarde la base entière)\n";
    };
    struct Cas {
        const char* changement;
        std::string erreurs;
    };
    // Each case goes just past a limit. The 100 added clients join the one already there to make
    // 101; the series from 0 to 100 is 101 reductions in an empty table; 1e39 is more than a float
    // can hold, the largest being about 3.4e38.
    for (const Cas& cas : {
             Cas{"INSERT INTO clients SELECT g, g, '0', 0 FROM generate_series(1, 100) g",
                 horsDesFichiers("clients", "donnee/client.txt")},
             // Reductions past the capacity, which a session drops without a word, stop an
             // export: the backup would lack them.
             Cas{"INSERT INTO reductions SELECT g, g, 10 FROM generate_series(0, 100) g",
                 horsDesFichiers("reductions", "donnee/promotion.txt")},
             Cas{"INSERT INTO articles VALUES (1, 2, '1e39', '1', '1')",
                 horsDesFichiers("articles", "donnee/articles.txt")},
             Cas{"DELETE FROM mot_de_passe",
                 "boutique : la base n'a pas de mot de passe que le programme lit ; rien n'a été "
                 "exporté\n"},
         }) {
        remplir();
        sql().executer(cas.changement);
        DossierDeTravail sauvegarde;
        // Gives the failed export something to spoil: a file that was there before it must keep
        // its contents.
        sauvegarde.ecrire(description(Donnee::clients).fichier,
                          "7 1.00 0\n");  // an older backup, left as it was
        const Copie export_ = exporterIci();
        EXPECT_EQ(export_.statut, 1) << cas.changement;
        EXPECT_EQ(export_.erreurs, cas.erreurs) << cas.changement;
        EXPECT_EQ(sauvegarde.lire(description(Donnee::clients).fichier), "7 1.00 0\n")
            << cas.changement;
        // Nor may a new file appear beside the old one, which would mix a new shop with an older
        // backup.
        EXPECT_FALSE(sauvegarde.existe(description(Donnee::articles).fichier)) << cas.changement;
    }

    // An older backup in the folder is replaced whole.
    remplir();
    DossierDeTravail sauvegarde;
    // The older backup has more rows than the base, and a reduction where the base has none. Rows
    // left over from it would show in the comparison.
    ecrireFichiers(sauvegarde,
                   {"\t 9\t  9.00\t 9.00\t 9.00\n", "7 1.00 0\n8 2.00 1\n", "9\t50\n", "abc 1"});
    const Copie export_ = exporterIci();
    EXPECT_EQ(export_.statut, 0) << export_.erreurs;
    EXPECT_EQ(export_.sortie,
              "Export terminé : 1 article, 1 client, 0 réduction et le mot de passe sont dans "
              "sauvegarde/donnee/.\n");
    // The reductions' file is expected empty, not kept, and so is the record of sales, whose text
    // is left out of the list.
    EXPECT_EQ(lireFichiers(sauvegarde),
              (Fichiers{"\t 1\t  1.00\t 2.00\t 3.00\n", "1 4.50 0\n", "", "erxwltxh 3"}));
}

// ---- through the command line, as a shop moves onto the base ----

TEST_F(CopiePostgresql, UnMagasinPasseSurLaBaseEtSeSauvegarde) {
    // From here the real program is run, from the first import to a backup that opens without a
    // base.
    DossierDeTravail dossier;
    const fs::path magasin = dossier.chemin() / "magasin";
    fs::create_directory(magasin);
    fs::copy(BOUTIQUE_EXEMPLE, magasin / "donnee");
    const std::vector<std::string> base = {"--base", conninfo()};
    // The base goes in front of the arguments, which are taken by value because they are changed
    // here.
    const auto lancer = [&](std::vector<std::string> arguments, const std::string& saisie = "") {
        arguments.insert(arguments.begin(), base.begin(), base.end());
        return lancerProgramme(dossier.chemin(), saisie, {.arguments = arguments});
    };

    Execution e = lancer({"--importer", magasin.string()});
    EXPECT_EQ(e.statut, 0) << e.erreurs;
    EXPECT_EQ(e.sortie,
              "Import terminé : 5 articles, 4 clients, 1 réduction et le mot de passe sont dans "
              "la base.\n");
    EXPECT_EQ(e.erreurs, "");
    // The same command again: the shop is now in the base, and a second import must not double it.
    e = lancer({"--importer", magasin.string()});
    EXPECT_EQ(e.statut, 1);
    EXPECT_NE(e.erreurs.find("la base contient déjà des données"), std::string::npos);

    // A kiosk: client 2 takes one of article 1 and pays without its kitty; then the manager,
    // from the variable, removes client 4. Neither touches the files.
    e = lancer({}, "2\n2\n0\n1000\n1000\n3\n1\n1\n9\n0\n");
    EXPECT_EQ(e.statut, 0) << e.erreurs;
    EXPECT_NE(e.sortie.find("Au revoir !"), std::string::npos);
    // This time the base comes from the variable, while -C points to the folder that holds the
    // files. That is where a session that mixed up the two would have written.
    e = lancerProgramme(
        dossier.chemin(), "1\nboutique\n4\n4\n1\n14\n",
        {.arguments = {"-C", magasin.string()}, .environnement = {{"BOUTIQUE_BASE", conninfo()}}});
    EXPECT_EQ(e.statut, 0) << e.erreurs;
    EXPECT_NE(e.sortie.find("Sauvegarde des clients effectuée."), std::string::npos);
    // Compares each file of the shop with the sample it was copied from, to show that both
    // sessions worked on the base alone. One that the sample does not have counts as an empty
    // text.
    for (const Description& d : DESCRIPTIONS) {
        const char* fichier = d.fichier;
        std::ifstream avant(fs::path(BOUTIQUE_EXEMPLE) / fs::path(fichier).filename());
        std::ostringstream texte;
        texte << avant.rdbuf();
        EXPECT_EQ(dossier.lire("magasin/" + std::string(fichier)), texte.str()) << fichier;
    }
    const Lignes clients =
        sql().lignes("SELECT num_client, cagnotte, etat FROM clients ORDER BY ordre");
    // Three of the four clients are left. Stops here otherwise, as the next line reads the second
    // row.
    ASSERT_EQ(clients.size(), 3u);
    // 10 % of the 12.50 article the kiosk sold.
    EXPECT_EQ(clients[1], (std::vector<std::string>{"2", "1.25", "0"}));

    // The backup, into a folder the export makes, opens as it is with the file engine.
    const std::string copie = (dossier.chemin() / "copie").string();
    // The folder does not exist yet; its parent does, which is all the export asks for.
    e = lancer({"--exporter", copie});
    EXPECT_EQ(e.statut, 0) << e.erreurs;
    // The kiosk's sale, its line and the client the manager removed, in the record too.
    EXPECT_EQ(e.sortie,
              "Export terminé : 5 articles, 3 clients, 1 réduction, 3 lignes du registre des "
              "ventes et le mot de passe sont dans " +
                  copie + "/donnee/.\n");
    const std::string registre = dossier.lire("copie/donnee/ventes.txt");
    // The sale opens the file, so no line end comes before it; the two others are looked for with
    // one, to be sure they begin a line. These are the 3 lines the message counts.
    EXPECT_TRUE(registre.starts_with("vente ")) << registre;
    EXPECT_NE(registre.find("\nligne "), std::string::npos) << registre;
    EXPECT_NE(registre.find("\nsuppression "), std::string::npos) << registre;
    // The file expected is rebuilt from the rows as the base gives them, in their order: client 2
    // becomes "2 1.25 0". Amounts must therefore be written the same way on both sides.
    std::string attendus;
    for (const std::vector<std::string>& client : clients)
        attendus += client[0] + " " + client[1] + " " + client[2] + "\n";
    EXPECT_EQ(dossier.lire("copie/donnee/client.txt"), attendus);
    // No base is given, so the program reads the copied files. The password's acceptance and an
    // empty error stream show that the backup is a working shop.
    e = lancerProgramme(dossier.chemin(), "1\nboutique\n2\n14\n", {.arguments = {"-C", copie}});
    EXPECT_EQ(e.statut, 0) << e.erreurs;
    EXPECT_EQ(e.erreurs, "");
    EXPECT_NE(e.sortie.find("Mot de passe correct"), std::string::npos);
}

}  // namespace
