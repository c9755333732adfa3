#include "app/stockage/entrepot_fichiers.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include "app/interface/interface_client.hpp"
#include "app/interface/interface_resp.hpp"
#include "app/stockage/formats.hpp"
#include "disque_en_memoire.hpp"
#include "outils.hpp"
#include "tables_de_test.hpp"

namespace {

// Each table holds two whole records, so that a read cut short can still leave one good row. An
// article row is 24 bytes long and a reduction row 5, which the byte counts in the read-error
// cases rely on.
const std::string ARTICLES = "\t 1\t  2.50\t 3.00\t 12.50\n\t 2\t  1.20\t 0.80\t 40.00\n";
const std::string CLIENTS = "1 12.50 0\n2 40.00 1\n";
const std::string REDUCTIONS = "2\t10\n1\t25\n";

// There is no lock file, journal or backup at the start: any such name found later was put there
// by the session or by the test itself.
DisqueEnMemoire donnees() {
    DisqueEnMemoire disque;
    disque.fichiers = {{"donnee/articles.txt", ARTICLES},
                       {"donnee/client.txt", CLIENTS},
                       {"donnee/promotion.txt", REDUCTIONS}};
    return disque;
}

// A manager's or a client's session on the disk, and the status the program would end with.
int jouerSession(DisqueEnMemoire& disque, Console& c, bool responsable) {
    EntrepotFichiers entrepot(disque, caisseDeTest());
    int statut = 0;
    if (responsable) {
        global_resp(c.t, entrepot, statut);
    } else {
        global_client(c.t, entrepot, statut);
    }
    return statut;
}

TEST(Stockage, UneErreurDeLectureALaCharge) {
    // A read that fails inside the last number, or right after a whole record: the rows before
    // it are the table, the row it cuts is not taken, and the file keeps its former version.
    struct Cas {
        const char* chemin;
        std::string ancien;
        std::size_t lus;
        std::string garde;
    };
    const std::string article = "\t 1\t  2.50\t 3.00\t 12.50\n";
    for (const Cas& cas :
         {Cas{"donnee/articles.txt", ARTICLES, ARTICLES.size() - 3, article},
          Cas{"donnee/articles.txt", ARTICLES, article.size(), article},
          Cas{"donnee/promotion.txt", REDUCTIONS, REDUCTIONS.size() - 3, "2\t10\n"},
          Cas{"donnee/promotion.txt", REDUCTIONS, 5, "2\t10\n"}}) {
        SCOPED_TRACE(std::string(cas.chemin) + " lu sur " + std::to_string(cas.lus) + " octets");
        DisqueEnMemoire disque = donnees();
        disque.lecturesEnEchec[cas.chemin] = {cas.lus, EIO};
        Console c("14\n");
        EntrepotFichiers entrepot(disque, caisseDeTest());
        int statut = 0;
        global_resp(c.t, entrepot, statut);
        EXPECT_EQ(disque.fichiers[cas.chemin], cas.garde);
        EXPECT_EQ(disque.fichiers[std::string(cas.chemin) + ".bak"], cas.ancien);
        EXPECT_EQ(c.err(), "Attention : des enregistrements de " + std::string(cas.chemin) +
                               " n'ont pas pu être lus ; l'ancien fichier est conservé dans " +
                               cas.chemin + ".bak.\n");
        EXPECT_TRUE(c.out().ends_with("Sauvegarde des réductions effectuée.\nAu revoir !\n"));
        EXPECT_EQ(statut, 0);
    }
}

TEST(Stockage, UneErreurDeLectureALaSauvegardeNeRemplaceRien) {
    // The client rows the save reads again could not be read whole: changes applied to part of
    // them would drop the rest, so nothing is saved at all.
    struct Cas {
        const char* nom;
        bool responsable;
        const char* saisie;  // client 1 takes article 1; the manager adds client 5
        std::string erreurs;
        bool coupe;  // the read fails after the first record; otherwise the file cannot be opened
    };
    const std::string cagnotte = "Attention : la cagnotte du client 1 n'a pas été enregistrée.\n";
    for (const Cas& cas : {
             Cas{"responsable, lecture coupée", true, "3\n5\n14\n",
                 "fopen: Input/output error\n" + AUCUNE_MODIFICATION, true},
             Cas{"responsable, ouverture", true, "3\n5\n14\n",
                 "fopen: Input/output error\n" + AUCUNE_MODIFICATION, false},
             Cas{"client, lecture coupée", false, "1\n0\n100\n100\n3\n1\n2\n9\n0\n",
                 "fopen: Input/output error\n" + cagnotte, true},
             Cas{"client, ouverture", false, "1\n0\n100\n100\n3\n1\n2\n9\n0\n",
                 "fopen: Input/output error\n" + cagnotte, false},
         }) {
        SCOPED_TRACE(cas.nom);
        const auto jouer = [&](DisqueEnMemoire& disque, Console& c) {
            return jouerSession(disque, c, cas.responsable);
        };
        // The rehearsal shows at which step the save reads the client rows. It must end with
        // status 0, otherwise the position found would belong to a session that had already gone
        // wrong.
        DisqueEnMemoire libre = donnees();
        Console essai(cas.saisie);
        ASSERT_EQ(jouer(libre, essai), 0) << essai.err();
        // The search runs backwards because the client file is read when the session loads as well
        // as when it saves. Failing the earlier read would test the load instead.
        const auto lecture =
            std::find(libre.pas.rbegin(), libre.pas.rend(), "lire donnee/client.txt");
        // Steps are numbered from 1. The distance from a reverse iterator to rend() is the index
        // plus one, so an entry at index 6 gives step 7.
        const auto pas = static_cast<int>(libre.pas.rend() - lecture);

        // A fresh disk is needed, since the rehearsal has saved its changes on the other one.
        // Depending on the case, the same step is either cut partway or refused outright.
        DisqueEnMemoire disque = donnees();
        (cas.coupe ? disque.pasCoupe : disque.pasEnEchec) = pas;
        // The cut falls after "1 12.50 0\n", which is 10 bytes: the newline is at index 9, plus
        // one. What was read then looks like a well-formed file with a single client, and only the
        // reported error tells that client 2 is missing.
        disque.octetsAvantCoupe = CLIENTS.find('\n') + 1;
        Console c(cas.saisie);
        EXPECT_EQ(jouer(disque, c), 1);
        // Confirms that the failure struck at the intended step, so that the status and messages
        // checked around it do come from that read.
        EXPECT_EQ(disque.pasEchoue, pas);
        EXPECT_EQ(c.err(), cas.erreurs);
        EXPECT_EQ(c.out().find("effectuée"), std::string::npos);
        // A failed save does not break off the session: it still says goodbye, and the failure
        // shows in the error stream and in the status.
        EXPECT_TRUE(c.out().ends_with("Au revoir !\n"));
        // The exact list of names rules out a temporary file, a journal and a backup in one check.
        // Only the lock file has been added to the three tables.
        EXPECT_EQ(disque.noms(), (std::vector<std::string>{".verrous", "articles.txt", "client.txt",
                                                           "promotion.txt"}));
        EXPECT_EQ(disque.fichiers["donnee/client.txt"], CLIENTS);
        EXPECT_EQ(disque.fichiers["donnee/articles.txt"], ARTICLES);
    }
}

TEST(Stockage, UnFichierEnLectureSeuleNEstPasRemplace) {
    // Refused before anything is written, so that not even a temporary file is made, and with
    // the system's own reason: an immutable file is not one without permission.
    struct Cas {
        const char* saisie;
        bool responsable;
        const char* chemin;
        int refus;
        std::string erreurs;
    };
    const char* client = "1\n0\n5\n5\n9\n0\n";
    const std::string perdue = "Attention : la cagnotte du client 1 n'a pas été enregistrée.\n";
    for (const Cas& cas :
         {Cas{client, false, "donnee/client.txt", EACCES, "fopen: Permission denied\n" + perdue},
          Cas{client, false, "donnee/client.txt", EPERM,
              "fopen: Operation not permitted\n" + perdue},
          Cas{client, false, "donnee/client.txt", EROFS, "fopen: Read-only file system\n" + perdue},
          Cas{"14\n", true, "donnee/promotion.txt", EACCES,
              "Problème ouverture fichier.\n" + AUCUNE_MODIFICATION}}) {
        DisqueEnMemoire disque = donnees();
        disque.lectureSeule[cas.chemin] = cas.refus;
        Console c(cas.saisie);
        const int statut = jouerSession(disque, c, cas.responsable);
        EXPECT_EQ(c.err(), cas.erreurs);
        EXPECT_EQ(statut, 1);
        EXPECT_EQ(disque.noms(), (std::vector<std::string>{".verrous", "articles.txt", "client.txt",
                                                           "promotion.txt"}));
        EXPECT_EQ(disque.fichiers["donnee/client.txt"], CLIENTS);
    }
}

TEST(Stockage, SansVerrouRienNEstLuNiEcrit) {
    struct Cas {
        EtatVerrou trouve;
        // An errno for a lock that fails, or 0 when the lock is merely busy. The two differ in the
        // message and in whether the lock is asked for again.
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
            // The data folder's lock is the first thing a session asks of the disk, so failing
            // step 1 fails that lock. Step 0 means that no step fails, which leaves the busy cases
            // to verrouOccupe alone.
            disque.pasEnEchec = cas.echec != 0 ? 1 : 0;
            disque.erreur = cas.echec;
            Console c("1\n0\n5\n5\n9\n14\n");
            const int statut = jouerSession(disque, c, responsable);
            EXPECT_EQ(c.err(), cas.message);
            // Nothing is printed, not even a menu or a question: the session gives up before it
            // reads its input, which is why one input can serve both kinds of session.
            EXPECT_EQ(c.out(), "");
            // A busy lock is asked for again once it has been waited for a while.
            EXPECT_EQ(disque.pas.size(), cas.trouve == EtatVerrou::occupe ? 2u : 1u);
            EXPECT_EQ(statut, 1);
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
             Cas{"responsable occupé", true, "verrouiller donnee/.verrous@0", 0,
                 "Une autre session responsable est en cours. Réessayez plus tard.\n", false},
             Cas{"responsable en échec", true, "verrouiller donnee/.verrous@0", EIO, eio, false},
             Cas{"client en échec", false, "verrouiller donnee/.verrous@3", EIO, eio,
                 true},  // client 2
             Cas{"sauvegarde du client", false, "verrouiller donnee", 0,
                 occupe + "Attention : la cagnotte du client 2 n'a pas été enregistrée.\n", true},
             Cas{"sauvegarde du responsable", true, "verrouiller donnee", 0,
                 occupe + AUCUNE_MODIFICATION, true},
             Cas{"sauvegarde en échec", true, "verrouiller donnee", EIO, eio + AUCUNE_MODIFICATION,
                 true},
         }) {
        SCOPED_TRACE(cas.nom);
        // The step of that lock, in a session that meets no obstacle; the last one when several.
        const auto jouer = [&](DisqueEnMemoire& disque, Console& c) {
            return jouerSession(disque, c, cas.responsable);
        };
        const std::string saisie = cas.responsable ? "3\n7\n14\n" : "2\n0\n5\n5\n9\n0\n";
        DisqueEnMemoire libre = donnees();
        Console essai(saisie);
        ASSERT_EQ(jouer(libre, essai), 0) << essai.err();
        const auto trouve = std::find(libre.pas.rbegin(), libre.pas.rend(), cas.pas);
        ASSERT_NE(trouve, libre.pas.rend());
        const auto pas = static_cast<int>(libre.pas.rend() - trouve);

        DisqueEnMemoire disque = donnees();
        (cas.echec != 0 ? disque.pasEnEchec : disque.pasOccupe) = pas;
        disque.erreur = cas.echec;
        Console c(saisie);
        EXPECT_EQ(jouer(disque, c), 1);
        EXPECT_EQ(c.err(), cas.erreurs);
        EXPECT_EQ(disque.fichiers["donnee/client.txt"], CLIENTS);
        EXPECT_EQ(std::count(disque.pas.begin(), disque.pas.end(), "lire donnee/articles.txt"),
                  cas.charge ? 1 : 0);
        EXPECT_EQ(c.out().find("effectuée"), std::string::npos);
        EXPECT_TRUE(disque.verrous.empty());
    }
}

TEST(Stockage, LaSauvegardeAttendLeVerrouDixSecondesEtLeDitApresUne) {
    struct Compteur final : Attente {
        int fois = 0;
        void attendreDonnees() override { ++fois; }
    };
    // A lock that comes within a second goes unremarked.
    DisqueEnMemoire libre = donnees();
    Compteur rien;
    EntrepotFichiers vite(libre, caisseDeTest(), &rien);
    EXPECT_FALSE(vite.enregistrerCagnotte(1, 12.5f, 13.0f, nullptr).echec());
    EXPECT_EQ(libre.attente, std::chrono::seconds(1));
    EXPECT_EQ(rien.fois, 0);
    // One that does not is said once, then waited for up to ten seconds in all.
    DisqueEnMemoire occupe = donnees();
    occupe.verrouOccupe = EtatVerrou::occupe;
    Compteur une;
    EntrepotFichiers lent(occupe, caisseDeTest(), &une);
    const SauvegardeCagnotte refusee = lent.enregistrerCagnotte(1, 12.5f, 13.0f, nullptr);
    EXPECT_EQ(refusee.ecriture.acces.refus, Acces::Refus::donneesOccupees);
    EXPECT_EQ(occupe.attente, std::chrono::seconds(9));
    EXPECT_EQ(une.fois, 1);
}

TEST(Stockage, UnJournalIlliblePourraitEtreComplet) {
    // Undoing it could mix two generations: the session stops before it loads anything.
    DisqueEnMemoire disque = donnees();
    disque.fichiers["donnee/.journal"] = "journal";
    disque.lecturesEnEchec["donnee/.journal"] = {3, EIO};
    disque.fichiers["donnee/.articles.txt.tmp-0"] = "\t 9\t  1.00\t 1.00\t 1.00\n";
    Console c("1\n");
    EntrepotFichiers entrepot(disque, caisseDeTest());
    int statut = 0;
    global_client(c.t, entrepot, statut);
    EXPECT_EQ(c.err(),
              "Impossible de terminer l'enregistrement interrompu de donnee/ : Input/output "
              "error.\n");
    EXPECT_EQ(statut, 1);
    EXPECT_TRUE(disque.fichiers.contains("donnee/.articles.txt.tmp-0"));
    EXPECT_EQ(disque.fichiers["donnee/articles.txt"], ARTICLES);
}

TEST(Stockage, LaRepriseNeRenommeQueSesPropresFichiers) {
    // A journal that names a file the program did not make: that file is the shop's, and stays.
    DisqueEnMemoire disque = donnees();
    disque.fichiers["donnee/notes.txt"] = "à garder\n";
    disque.fichiers["donnee/.journal"] =
        std::string("journal\0donnee/notes.txt\0donnee/client.txt\0fin\0", 47);
    EntrepotFichiers entrepot(disque, caisseDeTest());
    (void)entrepot.ouvrir(SorteSession::client);
    EXPECT_EQ(disque.fichiers["donnee/notes.txt"], "à garder\n");
    EXPECT_EQ(disque.fichiers["donnee/client.txt"], CLIENTS);
}

TEST(Stockage, LesRestesDUneSauvegardeTueeSontRetires) {
    DisqueEnMemoire disque = donnees();
    for (const char* nom :
         {"donnee/.client.txt.tmp-0", "donnee/.client.txt.bak.tmp-3", "donnee/.mdp.txt.tmp-12"}) {
        disque.fichiers[nom] = "reste";
    }
    // Names that only look alike are the shop's own.
    for (const char* nom : {"donnee/.client.txt.tmp-", "donnee/client.txt.tmp-1",
                            "donnee/.client.txt.tmp-1x", "donnee/.verrous"}) {
        disque.fichiers[nom] = "garde";
    }
    EntrepotFichiers entrepot(disque, caisseDeTest());
    ASSERT_TRUE(entrepot.ouvrir(SorteSession::client).accorde());
    EXPECT_EQ(disque.noms(), (std::vector<std::string>{".client.txt.tmp-", ".client.txt.tmp-1x",
                                                       ".verrous", "articles.txt", "client.txt",
                                                       "client.txt.tmp-1", "promotion.txt"}));
}

}  // namespace

namespace {

// The engine on the real disk, in a working folder of its own.
class EntrepotSurDisque : public testing::Test {
  protected:
    // Members are built in the order they are declared and destroyed in reverse. The folder
    // therefore exists before the storage that works in it and is removed after it, and the
    // reference comes after the object it refers to.
    DossierDeTravail dossier;
    StockageReel disque;
    EntrepotFichiers& entrepot = disque.entrepot;

    // Leaves out the lock file, so that a test can count the tables, backups and leftovers alone.
    [[nodiscard]] std::size_t nbNoms() const {
        return nomsSansVerrous(dossier.chemin() / "donnee").size();
    }
};

// Numbers the lines from 0: with n = 2 and " 1.00 0\n" it gives "0 1.00 0\n1 1.00 0\n".
std::string lignes(int n, const std::string& suite) {
    std::string texte;
    for (int i = 0; i < n; ++i)
        texte += std::to_string(i) + suite;
    return texte;
}

TEST_F(EntrepotSurDisque, ChaqueTableSaitCeQuElleALu) {
    TableArticles articles;
    TableClients clients;
    TableReductions reductions;
    // A marker value, which would change if loading a missing file cleared or filled the table.
    articles.ref[0] = 77;
    ASSERT_TRUE(entrepot.ouvrir(SorteSession::responsable).accorde());
    for (const Chargement& absent :
         {entrepot.charger(articles, CAPACITE_TABLE), entrepot.charger(clients, CAPACITE_TABLE),
          entrepot.charger(reductions, CAPACITE_TABLE)}) {
        EXPECT_EQ(absent.nb, -1);
        EXPECT_EQ(absent.erreur, ENOENT);
    }
    EXPECT_EQ(articles.ref[0], 77);  // nothing is written to a table that was not read

    // The sizes sit on either side of the capacity of 100. With 101 articles the table is reported
    // full, while exactly 100 clients fit and count as a complete read, not as an overflow.
    dossier.ecrire("donnee/articles.txt", lignes(101, " 1 1 1\n"));
    dossier.ecrire("donnee/client.txt", lignes(100, " 1.00 0\n"));
    dossier.ecrire("donnee/promotion.txt", lignes(101, "\t10\n"));
    const Chargement pleins = entrepot.charger(articles, CAPACITE_TABLE);
    EXPECT_EQ(pleins.nb, 100);
    EXPECT_TRUE(pleins.plein);
    const Chargement cent = entrepot.charger(clients, CAPACITE_TABLE);
    EXPECT_EQ(cent.nb, 100);
    EXPECT_FALSE(cent.plein);
    EXPECT_TRUE(cent.complet);
    const Chargement reduites = entrepot.charger(reductions, CAPACITE_TABLE);
    EXPECT_EQ(reduites.nb, 100);
    EXPECT_FALSE(reduites.plein);  // reductions beyond the capacity go without a word
}

TEST_F(EntrepotSurDisque, SauvegardeEtRelecture) {
    dossier.ecrire("donnee/client.txt", "1 3.75 0\n2 0.00 1\n");
    chmod((dossier.chemin() / "donnee/client.txt").c_str(), 0640);
    ChangementsResponsable changements;
    changements.articles = catalogue({{5, 1.5f, 2.0f, 8.991f}});
    changements.reductions.nb = 1;
    changements.reductions.ref[0] = 5;
    changements.reductions.pourcentage[0] = 12;
    changements.operations = {{OperationClient::Sorte::ajout, 3, 0}};
    ASSERT_TRUE(entrepot.ouvrir(SorteSession::responsable).accorde());
    entrepot.finirChargement();
    const SauvegardeResponsable sauvegarde = entrepot.enregistrerResponsable(changements);
    EXPECT_FALSE(sauvegarde.echec());
    EXPECT_EQ(dossier.lire("donnee/articles.txt"), "\t 5\t  1.50\t 2.00\t 8.99\n");
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "1 3.75 0\n2 0.00 1\n3 0.00 0\n");
    EXPECT_EQ(dossier.lire("donnee/promotion.txt"), "5\t12\n");
    struct stat etat {};
    stat((dossier.chemin() / "donnee/client.txt").c_str(), &etat);
    EXPECT_EQ(etat.st_mode & 0777, 0640u);  // the former permissions are kept
    // The change to the client goes into the record with the rest.
    EXPECT_EQ(dossier.lire("donnee/ventes.txt"),
              "ajout s1-1 2027-01-03T15:00:00Z essai 3 0.00 0.00 1\n");
    EXPECT_EQ(nbNoms(), 4u);  // no temporary file, no journal, no backup

    TableArticles relus;
    EXPECT_EQ(entrepot.charger(relus, CAPACITE_TABLE).nb, 1);
    relus.nb = 1;
    EXPECT_EQ(encoder(relus), encoder(changements.articles));
}

TEST_F(EntrepotSurDisque, UneBorneRecopieTelQuelCeQueSaLectureNAPasPris) {
    // Client 0's kitty goes from 1.00 to 1.50; the rows read are written as always, and from the
    // first record not taken on, the file's own bytes follow. Past a MiB, the former file is kept
    // aside instead, as a manager's save keeps it.
    const std::string mio(std::size_t{1} << 20, 'y');
    struct Cas {
        const char* nom;
        std::string ancien;
        std::string nouveau;  // the whole file when carried over, the rows alone otherwise
        bool copie;
    };
    for (const Cas& cas : {
             Cas{"ligne mal formée", "0 1.00 0\n2 oups 0\n3 4.00 0\n",
                 "0 1.50 0\n2 oups 0\n3 4.00 0\n", false},
             Cas{"blancs et fin sans saut de ligne", "0   1\t0  \n\n  2,00 0 0\n3 4.00 0",
                 "0 1.50 0\n2,00 0 0\n3 4.00 0", false},
             Cas{"premier enregistrement coupé", "0 1.00 0 7 3.", "0 1.50 0\n7 3.", false},
             Cas{"au-delà de la capacité", lignes(100, " 1.00 0\n") + "100\t 1.0 0  \n",
                 "0 1.50 0\n" + lignes(100, " 1.00 0\n").substr(9) + "100\t 1.0 0  \n", false},
             Cas{"un Mio tout juste", "0 1.00 0\n" + mio, "0 1.50 0\n" + mio, false},
             Cas{"plus d'un Mio", "0 1.00 0\n" + mio + "y", "0 1.50 0\n", true},
         }) {
        SCOPED_TRACE(cas.nom);
        dossier.ecrire("donnee/client.txt", cas.ancien);
        dossier.ecrire("donnee/client.txt.bak", "plus ancien\n");
        const SauvegardeCagnotte sauvegarde = entrepot.enregistrerCagnotte(0, 1.0f, 1.5f, nullptr);
        EXPECT_FALSE(sauvegarde.echec());
        EXPECT_EQ(sauvegarde.ecriture.ancienConserve[indice(Donnee::clients)], cas.copie);
        EXPECT_EQ(dossier.lire("donnee/client.txt"), cas.nouveau);
        EXPECT_EQ(dossier.lire("donnee/client.txt.bak"), cas.copie ? cas.ancien : "plus ancien\n");
    }
    // The manager's save writes its table and keeps the former file aside.
    const std::string ancien = "0 1.00 0\n2 oups 0\n";
    dossier.ecrire("donnee/client.txt", ancien);
    ASSERT_TRUE(entrepot.ouvrir(SorteSession::responsable).accorde());
    entrepot.finirChargement();
    const SauvegardeResponsable responsable = entrepot.enregistrerResponsable({});
    EXPECT_TRUE(responsable.ecriture.ancienConserve[indice(Donnee::clients)]);
    EXPECT_EQ(dossier.lire("donnee/client.txt"), "0 1.00 0\n");
    EXPECT_EQ(dossier.lire("donnee/client.txt.bak"), ancien);
}

TEST_F(EntrepotSurDisque, UneSauvegardeQuiNePeutGarderLAncienEchoue) {
    // A folder where the backup should go: the unread records would have nowhere to live.
    const std::string ancien = "1 2.00 0\n2 oups 0\n3 4.00 0\n";
    dossier.ecrire("donnee/client.txt", ancien);
    std::filesystem::create_directories(dossier.chemin() / "donnee/client.txt.bak/dedans");
    ASSERT_TRUE(entrepot.ouvrir(SorteSession::responsable).accorde());
    entrepot.finirChargement();
    const Ecriture ecriture = entrepot.enregistrerResponsable({}).ecriture;
    EXPECT_EQ(ecriture.issue, Ecriture::Issue::preparation);
    EXPECT_EQ(ecriture.enEchec, Donnee::clients);
    EXPECT_EQ(ecriture.erreur, EISDIR);
    EXPECT_EQ(dossier.lire("donnee/client.txt"), ancien);
    EXPECT_TRUE(std::filesystem::is_directory(dossier.chemin() / "donnee/client.txt.bak/dedans"));
    EXPECT_EQ(nbNoms(), 2u);
}

TEST_F(EntrepotSurDisque, SansDossierRienNEstCree) {
    std::filesystem::remove_all(dossier.chemin() / "donnee");
    const Ecriture manager = entrepot.enregistrerResponsable({}).ecriture;
    EXPECT_EQ(manager.issue, Ecriture::Issue::preparation);
    EXPECT_EQ(manager.enEchec, Donnee::articles);
    EXPECT_EQ(manager.erreur, ENOENT);
    const Ecriture kiosque = entrepot.enregistrerCagnotte(1, 0, 1, nullptr).ecriture;
    EXPECT_EQ(kiosque.enEchec, Donnee::clients);
    EXPECT_EQ(kiosque.erreur, ENOENT);
    EXPECT_FALSE(dossier.existe("donnee"));
}

TEST_F(EntrepotSurDisque, UnDisquePleinLaisseLAncienFichierIntact) {
    const std::string ancien = lignes(50, " 9.00 0\n");
    dossier.ecrire("donnee/client.txt", ancien);
    // The limit applies to a child process only, as a full disk would to the whole program.
    const pid_t pid = fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit borne {
            100, 100
        };
        setrlimit(RLIMIT_FSIZE, &borne);
        StockageReel reel;
        const Ecriture ecriture =
            reel.entrepot.enregistrerCagnotte(1, 9.0f, 10.0f, nullptr).ecriture;
        _exit(ecriture.issue == Ecriture::Issue::preparation && ecriture.erreur == EFBIG ? 0 : 1);
    }
    int statut = 0;
    waitpid(pid, &statut, 0);
    EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0);
    EXPECT_EQ(dossier.lire("donnee/client.txt"), ancien);
    EXPECT_EQ(nbNoms(), 1u);
}

}  // namespace
