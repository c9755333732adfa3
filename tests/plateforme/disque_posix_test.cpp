// The real disk's locks: kernel locks that another open file description conflicts with, even in
// the same process, and that the end of their holder releases; and the sync of a file it wrote.
#include "app/plateforme/disque_posix.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "outils.hpp"

// A sync cannot be seen on the disk short of cutting its power, but its call can: every fsync()
// of this process is counted by the file it was made on, then done.
std::mutex verrouDesSynchros;
std::map<std::pair<dev_t, ino_t>, int> synchros;

extern "C" int fsync(int fd) {
    static const auto suivant = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    struct stat etat {};
    if (fstat(fd, &etat) == 0) {
        const std::scoped_lock verrou(verrouDesSynchros);
        ++synchros[{etat.st_dev, etat.st_ino}];
    }
    return suivant(fd);
}

namespace {

namespace fs = std::filesystem;

int synchrosDe(const char* chemin) {
    struct stat etat {};
    if (stat(chemin, &etat) != 0) return -1;
    const std::scoped_lock verrou(verrouDesSynchros);
    return synchros[{etat.st_dev, etat.st_ino}];
}

TEST(DisquePosix, UnFichierCreeEstSynchroniseParSonAppelSeulement) {
    DossierDeTravail dossier;
    DisquePosix disque;
    // A mode that lets nobody open it again: the descriptor that wrote it syncs it.
    Proprietes proprietes;
    proprietes.mode = 0;
    ASSERT_EQ(disque.creer("donnee/neuf", "octets\n", proprietes), 0);
    const int avant = synchrosDe("donnee/neuf");
    ASSERT_GE(avant, 0);
    EXPECT_EQ(disque.synchroniserFichier("donnee/neuf"), 0);
    EXPECT_EQ(synchrosDe("donnee/neuf"), avant + 1);
    EXPECT_EQ(fs::file_size(dossier.chemin() / "donnee/neuf"), 7u);
    // Once only, and only for what this disk created.
    EXPECT_EQ(disque.synchroniserFichier("donnee/neuf"), EBADF);
    EXPECT_EQ(DisquePosix().synchroniserFichier("donnee/neuf"), EBADF);
    EXPECT_EQ(synchrosDe("donnee/neuf"), avant + 1);
}
using std::chrono::milliseconds;
using Horloge = std::chrono::steady_clock;

TEST(DisquePosix, LeVerrouDuDossierAttendSonDetenteur) {
    DossierDeTravail dossier;
    DisquePosix disque;
    DisquePosix autre;
    const Verrouillage tenu = autre.verrouiller("donnee", milliseconds(0));
    ASSERT_EQ(tenu.etat, EtatVerrou::pris);

    const auto debut = Horloge::now();
    EXPECT_EQ(disque.verrouiller("donnee", milliseconds(200)).etat, EtatVerrou::occupe);
    // An early `occupe` would mean that the call gave up without using its delay.
    EXPECT_GE(Horloge::now() - debut, milliseconds(200));
    // Released before the fork because the child asks for the lock with no delay.
    autre.deverrouiller(tenu.jeton);

    // A holder that ends while the lock is waited for: the wait ends with the lock.
    int tube[2];
    ASSERT_EQ(pipe(tube), 0);
    const pid_t enfant = fork();
    if (enfant == 0) {
        DisquePosix detenteur;
        const bool pris = detenteur.verrouiller("donnee", milliseconds(0)).etat == EtatVerrou::pris;
        (void)!write(tube[1], "x", 1);
        // The child holds the lock for 300 ms more, then exits without calling deverrouiller: the
        // end of the process is what must release it.
        usleep(300'000);
        // The result travels in the exit status, since a failed expectation in the child would be
        // recorded only in its own copy of the test.
        _exit(pris ? 0 : 1);
    }
    char signal = 0;
    // The byte is sent after the child's attempt, so the wait below cannot start before it.
    ASSERT_EQ(read(tube[0], &signal, 1), 1);
    const auto attente = Horloge::now();
    const Verrouillage apres = disque.verrouiller("donnee", milliseconds(10'000));
    EXPECT_EQ(apres.etat, EtatVerrou::pris);
    // The child sleeps 300 ms after its byte; asking for only 200 allows for a parent that starts
    // its clock late. Staying under 5000 shows that the wait ended with the holder and not at its
    // own limit of 10000.
    EXPECT_GE(Horloge::now() - attente, milliseconds(200));
    EXPECT_LT(Horloge::now() - attente, milliseconds(5'000));
    int statut = 0;
    waitpid(enfant, &statut, 0);
    EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0);
    disque.deverrouiller(apres.jeton);
    close(tube[0]);
    close(tube[1]);

    fs::remove_all(dossier.chemin() / "donnee");
    EXPECT_EQ(disque.verrouiller("donnee", milliseconds(0)).etat, EtatVerrou::absent);
}

// A waiter blocked in the kernel takes the lock as soon as its holder frees it, not at its next
// look; a polled lock would take up to its pause.
TEST(DisquePosix, LeVerrouLibereEstPrisAussitot) {
    DossierDeTravail dossier;
    DisquePosix disque;
    std::vector<Horloge::duration> retards;
    for (int essai = 0; essai < 5; ++essai) {
        int tube[2];
        ASSERT_EQ(pipe(tube), 0);
        const pid_t enfant = fork();
        if (enfant == 0) {
            DisquePosix detenteur;
            const Verrouillage tenu = detenteur.verrouiller("donnee", milliseconds(0));
            (void)!write(tube[1], "x", 1);
            usleep(100'000);
            const Horloge::time_point libere = Horloge::now();
            detenteur.deverrouiller(tenu.jeton);
            (void)!write(tube[1], &libere, sizeof libere);
            _exit(tenu.etat == EtatVerrou::pris ? 0 : 1);
        }
        char signal = 0;
        ASSERT_EQ(read(tube[0], &signal, 1), 1);
        const Verrouillage pris = disque.verrouiller("donnee", milliseconds(10'000));
        const Horloge::time_point quand = Horloge::now();
        ASSERT_EQ(pris.etat, EtatVerrou::pris);
        Horloge::time_point libere;
        ASSERT_EQ(read(tube[0], &libere, sizeof libere), static_cast<ssize_t>(sizeof libere));
        retards.push_back(quand - libere);
        disque.deverrouiller(pris.jeton);
        int statut = 0;
        waitpid(enfant, &statut, 0);
        EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0);
        close(tube[0]);
        close(tube[1]);
    }
    std::sort(retards.begin(), retards.end());
    EXPECT_LT(retards[2], milliseconds(3));
}

// The wait borrows SIGALRM: whatever the caller had set for it is back once the wait ends, taken
// or given up, and no signal of its own arrives later.
TEST(DisquePosix, LAttenteRendSIGALRMCommeElleLAPris) {
    DossierDeTravail dossier;
    DisquePosix disque;
    DisquePosix autre;
    static volatile sig_atomic_t recus = 0;
    struct sigaction action {};
    action.sa_handler = [](int) { recus = recus + 1; };
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction avant {};
    ASSERT_EQ(sigaction(SIGALRM, &action, &avant), 0);

    const Verrouillage tenu = autre.verrouiller("donnee", milliseconds(0));
    ASSERT_EQ(tenu.etat, EtatVerrou::pris);
    EXPECT_EQ(disque.verrouiller("donnee", milliseconds(50)).etat, EtatVerrou::occupe);
    autre.deverrouiller(tenu.jeton);
    const Verrouillage libre = disque.verrouiller("donnee", milliseconds(50));
    EXPECT_EQ(libre.etat, EtatVerrou::pris);
    disque.deverrouiller(libre.jeton);
    usleep(50'000);
    EXPECT_EQ(recus, 0);

    struct sigaction apres {};
    ASSERT_EQ(sigaction(SIGALRM, &avant, &apres), 0);
    EXPECT_EQ(apres.sa_handler, action.sa_handler);
    EXPECT_EQ(apres.sa_flags & SA_RESTART, SA_RESTART);
    sigset_t masque;
    ASSERT_EQ(sigprocmask(SIG_BLOCK, nullptr, &masque), 0);
    EXPECT_FALSE(sigismember(&masque, SIGALRM));
}

TEST(DisquePosix, UnOctetDuFichierDeVerrous) {
    DossierDeTravail dossier;
    DisquePosix disque;
    DisquePosix autre;
    // 027 takes away group write and all rights of others: 0666 & ~027 is 0640. The mask belongs
    // to the whole process, so it is put back at once.
    const mode_t masque = umask(027);
    const Verrouillage cinq = disque.verrouillerOctet("donnee/.verrous", 5);
    umask(masque);
    ASSERT_EQ(cinq.etat, EtatVerrou::pris);
    struct stat etat {};
    ASSERT_EQ(stat("donnee/.verrous", &etat), 0);
    EXPECT_EQ(etat.st_mode & 0777, 0640u);  // from the umask
    // Byte 5 is locked in a file that has no bytes: a lock may lie past the end, and taking it
    // writes nothing.
    EXPECT_EQ(etat.st_size, 0);

    const Verrouillage pris = autre.verrouillerOctet("donnee/.verrous", 5);
    EXPECT_EQ(pris.etat, EtatVerrou::occupe);
    const Verrouillage six = autre.verrouillerOctet("donnee/.verrous", 6);
    EXPECT_EQ(six.etat, EtatVerrou::pris);
    disque.deverrouiller(cinq.jeton);
    // Byte 5 comes free although `autre` still holds byte 6, so each token releases its own byte
    // alone.
    const Verrouillage libere = autre.verrouillerOctet("donnee/.verrous", 5);
    EXPECT_EQ(libere.etat, EtatVerrou::pris);
    autre.deverrouiller(six.jeton);
    autre.deverrouiller(libere.jeton);
    EXPECT_EQ(nomsSansVerrous(dossier.chemin() / "donnee").size(), 0u);
    EXPECT_TRUE(fs::is_empty(dossier.chemin() / "donnee/.verrous"));

    // Anything but a regular file in its place fails closed; a missing folder takes no lock.
    fs::remove(dossier.chemin() / "donnee/.verrous");
    fs::create_symlink("ailleurs", dossier.chemin() / "donnee/.verrous");
    const Verrouillage lien = disque.verrouillerOctet("donnee/.verrous", 0);
    EXPECT_EQ(lien.etat, EtatVerrou::impossible);
    EXPECT_EQ(lien.erreur, ELOOP);
    // The link's target does not exist, so an open that followed it and created the file would
    // leave this name behind.
    EXPECT_FALSE(fs::exists(dossier.chemin() / "donnee/ailleurs"));
    fs::remove(dossier.chemin() / "donnee/.verrous");
    ASSERT_EQ(mkfifo("donnee/.verrous", 0644), 0);
    EXPECT_EQ(disque.verrouillerOctet("donnee/.verrous", 0).etat, EtatVerrou::impossible);
    fs::remove_all(dossier.chemin() / "donnee");
    EXPECT_EQ(disque.verrouillerOctet("donnee/.verrous", 0).etat, EtatVerrou::absent);
}

}  // namespace
