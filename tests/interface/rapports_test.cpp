// What the store's answers say on standard error: the exact bytes of each, in order.
#include "app/interface/rapports.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "outils.hpp"

namespace {

// A failed write with its errno. The server's message stays empty: a test of a base failure sets
// it afterwards and passes 0 here, as no system error goes with it.
Ecriture echec(Ecriture::Issue issue, Donnee donnee, int erreur) {
    Ecriture ecriture;
    ecriture.issue = issue;
    ecriture.enEchec = donnee;
    ecriture.erreur = erreur;
    return ecriture;
}

// Each case is one write and the exact text it must give. The cause comes first, in the wording of
// the data concerned, then what became of the changes.
TEST(Rapports, UneEcritureDitCeQuiAEchoue) {
    using Issue = Ecriture::Issue;
    // An interrupted write will be completed later, so this line takes the place of the one saying
    // that nothing was changed, even when several data are saved together.
    const std::string prochaine =
        "L'enregistrement sera terminé à l'ouverture de la prochaine session.\n";
    struct Cas {
        Ecriture ecriture;
        // When true, a failure that left everything as it was adds a line saying so. When false,
        // the cause stands alone. The doubtful outcome reads the same both ways.
        bool plusieurs;
        std::string erreurs;
    };
    // A successful write, as its issue is left at the default, but one that kept two old files.
    // Each flag must give its own warning, articles before reductions.
    Ecriture gardes;
    gardes.ancienConserve[indice(Donnee::articles)] = true;
    gardes.ancienConserve[indice(Donnee::reductions)] = true;
    Ecriture refusee;
    refusee.issue = Issue::refusee;
    // The reason for a refusal lies in the access result, not in the data or the errno of the
    // write.
    refusee.acces.refus = Acces::Refus::donneesOccupees;
    Ecriture base = echec(Issue::base, Donnee::clients, 0);
    base.message = "server closed the connection unexpectedly";
    // Copied once the message is set, so the two cases differ by their issue alone, and so must
    // their texts.
    Ecriture incertaine = base;
    incertaine.issue = Issue::incertaine;
    const std::string impossible =
        "Impossible d'enregistrer dans la base : server closed the connection unexpectedly\n";
    // Made or not, nobody knows: never "no change was saved".
    const std::string peutEtre =
        "Impossible de savoir si l'enregistrement a été fait dans la base : server closed the "
        "connection unexpectedly\nIl a été fait en entier ou pas du tout ; la prochaine session "
        "le montrera.\n";
    // The same kind of failure is worded differently for each data: clients give the system's
    // reason after "fopen: ", while articles, reductions and the password have fixed sentences
    // that ignore the errno. A failed journal gives no cause, only that nothing was changed.
    for (const Cas& cas : {
             Cas{Ecriture{}, true, ""},
             Cas{echec(Issue::preparation, Donnee::articles, ENOSPC), true,
                 "\n Problème ouverture ficher\n" + AUCUNE_MODIFICATION},
             Cas{echec(Issue::preparation, Donnee::clients, EPERM), false,
                 "fopen: Operation not permitted\n"},
             Cas{echec(Issue::preparation, Donnee::clients, EROFS), true,
                 "fopen: Read-only file system\n" + AUCUNE_MODIFICATION},
             Cas{echec(Issue::preparation, Donnee::reductions, EIO), true,
                 "Problème ouverture fichier.\n" + AUCUNE_MODIFICATION},
             Cas{echec(Issue::preparation, Donnee::motDePasse, EIO), false,
                 "Erreur lors de l'ouverture du fichier.\n"},
             Cas{echec(Issue::journal, Donnee::articles, EIO), true, AUCUNE_MODIFICATION},
             Cas{echec(Issue::interrompue, Donnee::clients, EIO), true,
                 "fopen: Input/output error\n" + prochaine},
             Cas{echec(Issue::lecture, Donnee::clients, EIO), true,
                 "fopen: Input/output error\n" + AUCUNE_MODIFICATION},
             Cas{refusee, true,
                 "Les données sont utilisées par une autre session. Réessayez plus tard.\n" +
                     AUCUNE_MODIFICATION},
             Cas{refusee, false,
                 "Les données sont utilisées par une autre session. Réessayez plus tard.\n"},
             Cas{base, true,
                 impossible + "Aucune modification n'a été enregistrée : la base est restée telle "
                              "qu'elle était.\n"},
             Cas{base, false, impossible},
             Cas{incertaine, true, peutEtre},
             Cas{incertaine, false, peutEtre},
             Cas{gardes, true,
                 "Attention : des enregistrements de donnee/articles.txt n'ont pas pu être lus ; "
                 "l'ancien fichier est conservé dans donnee/articles.txt.bak.\n"
                 "Attention : des enregistrements de donnee/promotion.txt n'ont pas pu être lus ; "
                 "l'ancien fichier est conservé dans donnee/promotion.txt.bak.\n"},
         }) {
        // A new console for each case, so that its error stream holds this report alone.
        Console c("");
        signalerEcriture(c.t, cas.ecriture, cas.plusieurs);
        EXPECT_EQ(c.err(), cas.erreurs);
        EXPECT_EQ(c.out(), "");
    }
}

// Two results are reported together here: what became of the kitty and how the write went. The
// loss is said once, after the write's own message.
TEST(Rapports, UneCagnotteNonEnregistreeLeDitEnDernierEtUneFois) {
    using Issue = Ecriture::Issue;
    const std::string perdue = "Attention : la cagnotte du client 4 n'a pas été enregistrée.\n";
    const std::string absent =
        "Attention : le client 4 n'existe plus ; sa cagnotte n'a pas été enregistrée.\n";
    Ecriture refusee;
    refusee.issue = Issue::refusee;
    refusee.acces.refus = Acces::Refus::donneesOccupees;
    Ecriture base = echec(Issue::base, Donnee::clients, 0);
    base.message = "deadlock detected";
    Ecriture incertaine = base;
    incertaine.issue = Issue::incertaine;
    // The write itself succeeded; only the disk's confirmation is in error. The kitty is therefore
    // not announced as lost.
    Ecriture nonConfirmee;
    nonConfirmee.erreurSynchro = EIO;
    struct Cas {
        Ecriture ecriture;
        IssueCagnotte cagnotte;
        std::string erreurs;
    };
    using enum IssueCagnotte;
    // A kitty marked enregistree is still lost if the write then failed, so the write decides.
    // When both went wrong, as with negative and ENOSPC, one line of loss is enough. For a client
    // who is gone, the sentence about the client replaces the general one.
    for (const Cas& cas : {
             Cas{Ecriture{}, enregistree, ""},
             Cas{Ecriture{}, negative, perdue},
             Cas{Ecriture{}, client_absent, absent},
             Cas{echec(Issue::preparation, Donnee::clients, ENOSPC), enregistree,
                 "fopen: No space left on device\n" + perdue},
             Cas{echec(Issue::preparation, Donnee::clients, ENOSPC), negative,
                 "fopen: No space left on device\n" + perdue},
             Cas{echec(Issue::preparation, Donnee::clients, ENOSPC), client_absent,
                 "fopen: No space left on device\n" + absent},
             Cas{echec(Issue::lecture, Donnee::clients, EIO), enregistree,
                 "fopen: Input/output error\n" + perdue},
             Cas{refusee, enregistree,
                 "Les données sont utilisées par une autre session. Réessayez plus tard.\n" +
                     perdue},
             Cas{base, enregistree,
                 "Impossible d'enregistrer dans la base : deadlock detected\n" + perdue},
             Cas{base, negative,
                 "Impossible d'enregistrer dans la base : deadlock detected\n" + perdue},
             // Made, or perhaps made: what these say is all that is true.
             Cas{echec(Issue::interrompue, Donnee::clients, EIO), enregistree,
                 "fopen: Input/output error\nL'enregistrement sera terminé à l'ouverture de la "
                 "prochaine session.\n"},
             Cas{incertaine, enregistree,
                 "Impossible de savoir si l'enregistrement a été fait dans la base : deadlock "
                 "detected\nIl a été fait en entier ou pas du tout ; la prochaine session le "
                 "montrera.\n"},
             Cas{nonConfirmee, enregistree,
                 "Attention : l'écriture de donnee/ sur le disque n'est pas confirmée "
                 "(Input/output error).\n"},
         }) {
        Console c("");
        // The 4 is the client's number, which the messages name.
        signalerSauvegardeCagnotte(c.t, {cas.cagnotte, cas.ecriture}, 4);
        EXPECT_EQ(c.err(), cas.erreurs);
        EXPECT_EQ(c.out(), "");
    }
}

TEST(Rapports, LaSynchroSeDitApresLeSucces) {
    Ecriture ecriture;
    ecriture.erreurSynchro = EIO;
    Console c("");
    signalerSynchro(c.t, ecriture);
    EXPECT_EQ(c.err(),
              "Attention : l'écriture de donnee/ sur le disque n'est pas confirmée (Input/output "
              "error).\n");
    // echec() also covers a disk that did not confirm, even though the issue is still that of a
    // success. Code that must tell the two apart has to look at the issue.
    EXPECT_TRUE(ecriture.echec());
    // A save that failed said so already; the disk's silence adds nothing to it.
    ecriture.issue = Ecriture::Issue::journal;
    // The first console keeps what it was told, so silence can only be checked on a new one.
    Console d("");
    signalerSynchro(d.t, ecriture);
    EXPECT_EQ(d.err(), "");
}

// All the reports go to one console on purpose: some end without a line end, and the expected text
// shows them run together, as in "Tableau pleinProblème ouverture fichier".
TEST(Rapports, LesChargementsEtLesAcces) {
    Console c("");
    signalerChargement(c.t, Donnee::articles, {-1, ENOENT, false, false});
    // The table is full at 100 rows: a warning, though the load has no errno.
    signalerChargement(c.t, Donnee::clients, {100, 0, false, true});
    signalerChargement(c.t, Donnee::reductions, {-1, EACCES, false, false});
    // Three rows read and the third field set: this report says nothing of it.
    signalerChargement(c.t, Donnee::clients, {3, 0, true, false});
    signalerAcces(c.t, {Acces::Refus::reprise, EACCES, {}});
    // With errno 0 there is no system text to give, so the reason is a fixed one.
    signalerAcces(c.t, {Acces::Refus::journalIllisible, 0, {}});
    signalerAcces(c.t, {Acces::Refus::base, 0, "connection refused"});
    // An access that was not refused adds nothing, so the expected text ends with the base's
    // message.
    signalerAcces(c.t, {Acces::Refus::aucun, 0, {}});
    EXPECT_EQ(c.err(),
              "fopen: No such file or directory\nTableau pleinProblème ouverture fichier"
              "Impossible de terminer l'enregistrement interrompu de donnee/ : Permission "
              "denied.\n"
              "Impossible de terminer l'enregistrement interrompu de donnee/ : journal "
              "illisible.\n"
              "Impossible de joindre la base : connection refused\n");
}

}  // namespace
