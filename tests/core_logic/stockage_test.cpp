/*
 * Runs whole client and manager sessions, and a few direct calls to the storage, on a disk in
 * memory that can fail a read, refuse a write or hold a lock. Each test lays out its files, feeds
 * the menu answers through a console, then compares the messages, the exit status and what is left
 * on the disk. The disk also numbers its steps, which lets the lock tests aim at one precise lock
 * of a session. The expected results follow one rule: a session that cannot load or save ends with
 * status 1 and leaves the old data in place.
 */
#include "app/core_logic/stockage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/interface/interface_client.hpp"
#include "app/interface/interface_resp.hpp"
#include "disque_en_memoire.hpp"
#include "outils.hpp"

namespace {

const std::string ARTICLES = "\t 1\t  2.50\t 3.00\t 12.50\n\t 2\t  1.20\t 0.80\t 40.00\n";
const std::string CLIENTS = "1 12.50 0\n2 40.00 1\n";
const std::string REDUCTIONS = "2\t10\n1\t25\n";

// Returns a new disk each time, so that what one case damages or locks does not reach the next.
DisqueEnMemoire donnees() {
    DisqueEnMemoire disque;
    disque.fichiers = {{"donnee/articles.txt", ARTICLES},
                       {"donnee/client.txt", CLIENTS},
                       {"donnee/promotion.txt", REDUCTIONS}};
    return disque;
}

TEST(Stockage, UneErreurDeLectureNEstPasLaFinDuFichier) {
    // Each read fails inside the last number: the row it cuts is not taken, whatever its digits.
    struct Cas {
        const char* chemin;
        std::string ancien;
        std::string garde;
    };
    for (const Cas& cas : {Cas{"donnee/articles.txt", ARTICLES, "\t 1\t  2.50\t 3.00\t 12.50\n"},
                           Cas{"donnee/client.txt", CLIENTS, "1 12.50 0\n"},
                           Cas{"donnee/promotion.txt", REDUCTIONS, "2\t10\n"}}) {
        DisqueEnMemoire disque = donnees();
        // The cut comes 3 bytes before the end. The last article row then stops at "40.", which
        // still reads as a number, so only the read error tells that the row is incomplete.
        disque.lecturesEnEchec[cas.chemin] = {cas.ancien.size() - 3, EIO};
        Console c("14\n");
        Stockage stockage(disque);
        global_resp(c.t, stockage);
        EXPECT_EQ(disque.fichiers[cas.chemin], cas.garde) << cas.chemin;
        // The save rewrites the file with the rows that were read, so the backup is the one place
        // where the lost row survives.
        EXPECT_EQ(disque.fichiers[std::string(cas.chemin) + ".bak"], cas.ancien);
        EXPECT_EQ(c.err(), "Attention : des enregistrements de " + std::string(cas.chemin) +
                               " n'ont pas pu être lus ; l'ancien fichier est conservé dans " +
                               cas.chemin + ".bak.\n");
        EXPECT_TRUE(c.out().ends_with("Sauvegarde des réductions effectuée.\nAu revoir !\n"));
        // Lost rows are reported but do not make the session fail: the save itself succeeded.
        EXPECT_EQ(stockage.statut(), 0);
    }
}

TEST(Stockage, UnFichierEnLectureSeuleNEstPasRemplace) {
    // Refused before anything is written, so that not even a temporary file is made.
    struct Cas {
        const char* saisie;
        bool responsable;
        const char* chemin;
        std::string erreurs;
    };
    for (const Cas& cas :
         {Cas{"1\n0\n5\n5\n9\n0\n", false, "donnee/client.txt", "fopen: Permission denied\n"},
          Cas{"14\n", true, "donnee/promotion.txt",
              "Problème ouverture fichier.\n" + AUCUNE_MODIFICATION}}) {
        DisqueEnMemoire disque = donnees();
        disque.lectureSeule.insert(cas.chemin);
        Console c(cas.saisie);
        Stockage stockage(disque);
        if (cas.responsable) {
            global_resp(c.t, stockage);
        } else {
            global_client(c.t, stockage);
        }
        EXPECT_EQ(c.err(), cas.erreurs);
        EXPECT_EQ(stockage.statut(), 1);
        // The lock file is there because taking a byte lock creates it. A temporary or .bak file
        // in this list would mean that the save had begun to write.
        EXPECT_EQ(disque.noms(), (std::vector<std::string>{".verrous", "articles.txt", "client.txt",
                                                           "promotion.txt"}));
        EXPECT_EQ(disque.fichiers["donnee/client.txt"], CLIENTS);
    }
}

TEST(Stockage, SansVerrouRienNEstLuNiEcrit) {
    struct Cas {
        EtatVerrou trouve;
        int echec;
        const char* message;
    };
    for (const Cas& cas :
         {Cas{EtatVerrou::occupe, 0,
              "Les données sont utilisées par une autre session. Réessayez plus tard.\n"},
          Cas{EtatVerrou::pris, EIO, "Impossible de verrouiller donnee/ : Input/output error.\n"},
          Cas{EtatVerrou::pris, ENOLCK,
              "Impossible de verrouiller donnee/ : No locks available.\n"}}) {
        for (const bool responsable : {false, true}) {
            DisqueEnMemoire disque = donnees();
            disque.verrouOccupe = cas.trouve;
            // Locking the folder is a session's first step, so failing step 1 fails that lock. A
            // busy folder needs no failing step, as verrouOccupe already says what the lock finds.
            disque.pasEnEchec = cas.echec != 0 ? 1 : 0;
            disque.erreur = cas.echec;
            Console c("1\n0\n5\n5\n9\n14\n");
            Stockage stockage(disque);
            if (responsable) {
                global_resp(c.t, stockage);
            } else {
                global_client(c.t, stockage);
            }
            EXPECT_EQ(c.err(), cas.message);
            EXPECT_EQ(c.out(), "");
            // The single step is the lock attempt itself, which proves that no file was read or
            // created after it.
            EXPECT_EQ(disque.pas.size(), 1u);
            EXPECT_EQ(stockage.statut(), 1);
        }
    }
}

TEST(Stockage, LesVerrousDesSessions) {
    // The manager's lock and the client's, busy or failing otherwise, and the data folder's lock
    // busy or failing when the session saves: nothing is saved, and nothing stays locked.
    const std::string occupe =
        "Les données sont utilisées par une autre session. Réessayez plus tard.\n";
    const std::string eio = "Impossible de verrouiller donnee/ : Input/output error.\n";
    struct Cas {
        const char* nom;
        bool responsable;
        const char* pas;  // the step whose lock is busy or fails
        int echec;        // 0: busy
        std::string erreurs;
        bool charge;  // the session loaded its tables
    };
    for (const Cas& cas : {
             // The byte locked depends on who opens the session: byte 0 for the manager, byte 3
             // for client 2. A plain "verrouiller donnee" is the lock of the whole folder, whose
             // last use is the save.
             Cas{"responsable occupé", true, "verrouiller donnee/.verrous@0", 0,
                 "Une autre session responsable est en cours. Réessayez plus tard.\n", false},
             Cas{"responsable en échec", true, "verrouiller donnee/.verrous@0", EIO, eio, false},
             Cas{"client en échec", false, "verrouiller donnee/.verrous@3", EIO, eio,
                 true},  // client 2
             Cas{"sauvegarde du client", false, "verrouiller donnee", 0, occupe, true},
             Cas{"sauvegarde du responsable", true, "verrouiller donnee", 0,
                 occupe + AUCUNE_MODIFICATION, true},
             Cas{"sauvegarde en échec", true, "verrouiller donnee", EIO, eio + AUCUNE_MODIFICATION,
                 true},
         }) {
        SCOPED_TRACE(cas.nom);
        // The step of that lock, in a session that meets no obstacle; the last one when several.
        const auto jouer = [&](DisqueEnMemoire& disque, Console& c) {
            // The storage lives only as long as this call, so the check for locks still held comes
            // after its destruction.
            Stockage stockage(disque);
            if (cas.responsable) {
                global_resp(c.t, stockage);
            } else {
                global_client(c.t, stockage);
            }
            return stockage.statut();
        };
        const std::string saisie = cas.responsable ? "3\n7\n14\n" : "2\n0\n5\n5\n9\n0\n";
        // A first run without obstacles finds the number of the step to disturb. The second run
        // uses the same files and answers, so it reaches that step under the same number.
        DisqueEnMemoire libre = donnees();
        Console essai(saisie);
        ASSERT_EQ(jouer(libre, essai), 0) << essai.err();
        const auto trouve = std::find(libre.pas.rbegin(), libre.pas.rend(), cas.pas);
        ASSERT_NE(trouve, libre.pas.rend());
        // Steps count from 1 and the search runs backwards: a match at index 4 of 10 steps lies 5
        // places before rend, which gives step 5.
        const auto pas = static_cast<int>(libre.pas.rend() - trouve);

        DisqueEnMemoire disque = donnees();
        (cas.echec != 0 ? disque.pasEnEchec : disque.pasOccupe) = pas;
        disque.erreur = cas.echec;
        Console c(saisie);
        EXPECT_EQ(jouer(disque, c), 1);
        EXPECT_EQ(c.err(), cas.erreurs);
        EXPECT_EQ(disque.fichiers["donnee/client.txt"], CLIENTS);
        // Loading reads the articles exactly once, so this count tells a session stopped at its
        // own lock from one stopped at the save.
        EXPECT_EQ(std::count(disque.pas.begin(), disque.pas.end(), "lire donnee/articles.txt"),
                  cas.charge ? 1 : 0);
        EXPECT_EQ(c.out().find("effectuée"), std::string::npos);
        EXPECT_TRUE(disque.verrous.empty());
    }
}

TEST(Stockage, LaSauvegardeAttendLeVerrouDixSecondes) {
    DisqueEnMemoire disque = donnees();
    Console c("");
    Stockage stockage(disque);
    EXPECT_TRUE(stockage.enregistrer(c.t, Sauvegarde{{"donnee/promotion.txt", "", false, {}}, ""}));
    // The disk in memory notes the wait it is asked for and returns at once, so the test does not
    // last ten seconds.
    EXPECT_EQ(disque.attente, std::chrono::seconds(10));
}

TEST(Stockage, UnJournalIlliblePourraitEtreComplet) {
    // Undoing it could mix two generations: the session stops before it loads anything.
    DisqueEnMemoire disque = donnees();
    disque.fichiers["donnee/.journal"] = "journal";
    disque.lecturesEnEchec["donnee/.journal"] = {3, EIO};
    // This row differs from the real articles, so putting the temporary file in place would show
    // in the last check.
    disque.fichiers["donnee/.articles.txt.tmp-0"] = "\t 9\t  1.00\t 1.00\t 1.00\n";
    Console c("1\n");
    Stockage stockage(disque);
    global_client(c.t, stockage);
    EXPECT_EQ(c.err(),
              "Impossible de terminer l'enregistrement interrompu de donnee/ : Input/output "
              "error.\n");
    EXPECT_EQ(stockage.statut(), 1);
    EXPECT_TRUE(disque.fichiers.contains("donnee/.articles.txt.tmp-0"));
    EXPECT_EQ(disque.fichiers["donnee/articles.txt"], ARTICLES);
}

TEST(Stockage, LesRestesDUneSauvegardeTueeSontRetires) {
    DisqueEnMemoire disque = donnees();
    // A leftover has a leading dot, a file name, ".tmp-" and then digits to the end. The kept
    // names below each break one part of that: no digits, no leading dot, a letter after the
    // digits, or no ".tmp-" at all.
    for (const char* nom :
         {"donnee/.client.txt.tmp-0", "donnee/.client.txt.bak.tmp-3", "donnee/.mdp.txt.tmp-12"}) {
        disque.fichiers[nom] = "reste";
    }
    // Names that only look alike are the shop's own.
    for (const char* nom : {"donnee/.client.txt.tmp-", "donnee/client.txt.tmp-1",
                            "donnee/.client.txt.tmp-1x", "donnee/.verrous"}) {
        disque.fichiers[nom] = "garde";
    }
    Console c("");
    Stockage stockage(disque);
    ASSERT_TRUE(stockage.ouvrirSession(c.t));
    EXPECT_EQ(disque.noms(), (std::vector<std::string>{".client.txt.tmp-", ".client.txt.tmp-1x",
                                                       ".verrous", "articles.txt", "client.txt",
                                                       "client.txt.tmp-1", "promotion.txt"}));
}

}  // namespace
