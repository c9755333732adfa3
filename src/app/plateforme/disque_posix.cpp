#include "app/plateforme/disque_posix.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "app/plateforme/chemin.hpp"

namespace {

// Closes a descriptor whatever way the function it belongs to ends.
class Descripteur {
  public:
    explicit Descripteur(int fd) : fd_(fd) {}
    ~Descripteur() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descripteur(const Descripteur&) = delete;
    Descripteur& operator=(const Descripteur&) = delete;
    Descripteur& operator=(Descripteur&& autre) noexcept {
        if (this != &autre) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = autre.lacher();
        }
        return *this;
    }
    [[nodiscard]] int fd() const { return fd_; }
    // Hands the descriptor over: it stays open.
    [[nodiscard]] int lacher() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // The result of close(), which can report a write that failed late.
    [[nodiscard]] int clore() {
        const int resultat = ::close(fd_);
        fd_ = -1;
        return resultat;
    }

  private:
    int fd_;
};

int refusNonRegulier(const struct stat& etat) {
    if (S_ISDIR(etat.st_mode)) return EISDIR;
    return S_ISREG(etat.st_mode) ? 0 : EINVAL;
}

int resultat(int retour) {
    return retour == 0 ? 0 : errno;
}

timespec enTimespec(std::chrono::nanoseconds duree) {
    const auto ns = duree.count();
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

extern "C" void reveillerAttente(int) {}

// Interrupts the calling thread's blocking call once `attente` has passed, with SIGALRM, and
// again every 10 ms after that, in case the first signal came just before the call blocked. The
// signal's action and mask are the caller's again when this ends.
class Minuterie {
  public:
    explicit Minuterie(std::chrono::milliseconds attente) {
        struct sigaction action {};
        action.sa_handler = reveillerAttente;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the blocked call must return EINTR
        ::sigaction(SIGALRM, &action, &ancienne_);
        sigset_t alarme;
        sigemptyset(&alarme);
        sigaddset(&alarme, SIGALRM);
        ::sigprocmask(SIG_UNBLOCK, &alarme, &ancienMasque_);
        sigevent evenement{};
        // To this thread, whose call it must interrupt, not to whichever thread takes it.
        evenement.sigev_notify = SIGEV_THREAD_ID;
        evenement.sigev_signo = SIGALRM;
        evenement._sigev_un._tid = ::gettid();  // sigev_notify_thread_id, which glibc does not name
        armee_ = ::timer_create(CLOCK_MONOTONIC, &evenement, &minuterie_) == 0;
        const itimerspec quand{enTimespec(std::chrono::milliseconds(10)),
                               enTimespec(std::max(attente, std::chrono::milliseconds(1)))};
        if (armee_) armee_ = ::timer_settime(minuterie_, 0, &quand, nullptr) == 0;
    }
    ~Minuterie() {
        // Deleting the timer drops a signal of its still pending, before the old action is back.
        if (armee_) ::timer_delete(minuterie_);
        ::sigprocmask(SIG_SETMASK, &ancienMasque_, nullptr);
        ::sigaction(SIGALRM, &ancienne_, nullptr);
    }
    Minuterie(const Minuterie&) = delete;
    Minuterie& operator=(const Minuterie&) = delete;
    // Without a timer, the caller must not block.
    [[nodiscard]] bool armee() const { return armee_; }

  private:
    struct sigaction ancienne_ {};
    sigset_t ancienMasque_{};
    timer_t minuterie_{};
    bool armee_ = false;
};

// A file this program makes in the data folder, when root makes it, goes to the folder's owner
// and group: the shop's own account can then still lock it, and finish or undo a save that a
// session of root's began.
void donnerAuDossier(int fd, const std::string& dossier) {
    if (::geteuid() != 0) return;
    struct stat proprietaire {};
    if (::stat(dossier.c_str(), &proprietaire) != 0) return;
    (void)fchown(fd, proprietaire.st_uid, proprietaire.st_gid);
}

// Root does not follow a symbolic link that another user owns: whoever may write in the data
// folder could aim it at any file of the machine. Anyone else follows links as the kernel lets
// them.
int refusLienEtranger(const std::string& chemin) {
    if (::geteuid() != 0) return 0;
    struct stat lien {};
    if (::lstat(chemin.c_str(), &lien) != 0) return 0;  // the call that follows says why
    return S_ISLNK(lien.st_mode) && lien.st_uid != 0 ? EPERM : 0;
}

}  // namespace

namespace {

// A regular file opened for reading, or why it could not be. Non-blocking, so that a FIFO in
// place of a file is refused instead of waited on.
struct FichierOuvert {
    int erreur = 0;
    int fd = -1;
    off_t taille = 0;
};

FichierOuvert ouvrirFichier(const std::string& chemin, Liens liens) {
    if (const int refus = refusLienEtranger(chemin)) return {refus};
    const int suivre = liens == Liens::refuses ? O_NOFOLLOW : 0;
    Descripteur fichier(::open(chemin.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | suivre));
    if (fichier.fd() < 0) return {errno};
    struct stat etat {};
    if (fstat(fichier.fd(), &etat) != 0) return {errno};
    if (const int refus = refusNonRegulier(etat)) return {refus};
    return {0, fichier.lacher(), etat.st_size};
}

// Reads the file a buffer at a time, as the terminal reads its input.
class FichierPosix final : public FichierEnLecture {
  public:
    explicit FichierPosix(int fd) : fichier_(fd) {}
    [[nodiscard]] std::string_view suivants() override {
        if (fini_) return {};
        const long lus = lireFd(fichier_.fd(), tampon_.data(), tampon_.size());
        if (lus > 0) return {tampon_.data(), static_cast<std::size_t>(lus)};
        if (lus < 0) erreur_ = errno;
        fini_ = true;
        return {};
    }
    [[nodiscard]] int erreurLecture() const override { return erreur_; }

  private:
    Descripteur fichier_;
    bool fini_ = false;
    int erreur_ = 0;
    std::array<char, 1 << 16> tampon_{};
};

}  // namespace

Lecture DisquePosix::lire(const std::string& chemin, std::size_t tailleMax, Liens liens) {
    const FichierOuvert ouvert = ouvrirFichier(chemin, liens);
    if (ouvert.erreur != 0) return {ouvert.erreur, {}, 0};
    FichierPosix morceaux(ouvert.fd);
    if (static_cast<std::size_t>(ouvert.taille) > tailleMax) return {EFBIG, {}, 0};
    Lecture lecture;
    for (std::string_view morceau = morceaux.suivants(); !morceau.empty();
         morceau = morceaux.suivants()) {
        lecture.contenu.append(morceau);
        if (lecture.contenu.size() > tailleMax) return {EFBIG, {}, 0};
    }
    lecture.erreurLecture = morceaux.erreurLecture();
    return lecture;
}

OuvertureLecture DisquePosix::ouvrirLecture(const std::string& chemin) {
    const FichierOuvert ouvert = ouvrirFichier(chemin, Liens::suivis);
    if (ouvert.erreur != 0) return {ouvert.erreur, {}};
    return {0, std::make_unique<FichierPosix>(ouvert.fd),
            static_cast<std::uint64_t>(ouvert.taille)};
}

Cible DisquePosix::examiner(const std::string& chemin) {
    Cible cible;
    cible.chemin = chemin;
    cible.erreur = refusLienEtranger(chemin);
    if (cible.erreur != 0) return cible;
    struct stat etat {};
    if (::stat(chemin.c_str(), &etat) != 0) {
        if (errno != ENOENT) cible.erreur = errno;
        return cible;
    }
    cible.existe = true;
    cible.reguliere = S_ISREG(etat.st_mode);
    cible.dossier = S_ISDIR(etat.st_mode);
    cible.refusEcriture = ::access(chemin.c_str(), W_OK) == 0 ? 0 : errno;
    cible.mode = etat.st_mode & 07777;
    cible.taille = static_cast<std::uint64_t>(etat.st_size);
    cible.proprietaire = etat.st_uid;
    cible.groupe = etat.st_gid;
    struct stat lien {};
    if (::lstat(chemin.c_str(), &lien) == 0 && S_ISLNK(lien.st_mode)) {
        std::array<char, PATH_MAX> reel{};
        if (::realpath(chemin.c_str(), reel.data()) == nullptr) {
            cible.erreur = errno;
            return cible;
        }
        cible.chemin = reel.data();
    }
    return cible;
}

int DisquePosix::creer(const std::string& chemin, std::string_view contenu,
                       const Proprietes& proprietes) {
    Descripteur fichier(::open(chemin.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               proprietes.mode));
    if (fichier.fd() < 0) return errno;
    if (proprietes.proprietaire) {
        // Only a privileged process may give a file away; anyone else keeps its own.
        (void)fchown(fichier.fd(), proprietes.proprietaire->first, proprietes.proprietaire->second);
    } else {
        donnerAuDossier(fichier.fd(), dossierDe(chemin));
    }
    int erreur = resultat(fchmod(fichier.fd(), proprietes.mode));
    if (erreur == 0) erreur = ecrireFd(fichier.fd(), contenu);
    if (erreur != 0) {
        ::unlink(chemin.c_str());
        return erreur;
    }
    oublier(chemin);
    nonSynchronises_[chemin] = fichier.lacher();
    return 0;
}

int DisquePosix::ecrireA(const std::string& chemin, std::uint64_t position,
                         std::string_view contenu, const Proprietes& proprietes) {
    Descripteur fichier(::open(chemin.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, proprietes.mode));
    if (fichier.fd() < 0) return errno;
    struct stat etat {};
    if (fstat(fichier.fd(), &etat) != 0) return errno;
    if (const int refus = refusNonRegulier(etat)) return refus;
    const auto debut = static_cast<off_t>(position);
    int erreur = resultat(ftruncate(fichier.fd(), debut));
    if (erreur == 0 && lseek(fichier.fd(), debut, SEEK_SET) < 0) erreur = errno;
    if (erreur == 0) erreur = ecrireFd(fichier.fd(), contenu);
    if (erreur != 0) return erreur;
    oublier(chemin);
    nonSynchronises_[chemin] = fichier.lacher();
    return 0;
}

int DisquePosix::synchroniserFichier(const std::string& chemin) {
    const auto ouvert = nonSynchronises_.find(chemin);
    if (ouvert == nonSynchronises_.end()) return EBADF;
    Descripteur fichier(ouvert->second);
    nonSynchronises_.erase(ouvert);
    const int erreur = resultat(fsync(fichier.fd()));
    const int fermeture = resultat(fichier.clore());
    return erreur != 0 ? erreur : fermeture;
}

void DisquePosix::oublier(const std::string& chemin) {
    const auto ouvert = nonSynchronises_.find(chemin);
    if (ouvert == nonSynchronises_.end()) return;
    ::close(ouvert->second);
    nonSynchronises_.erase(ouvert);
}

DisquePosix::~DisquePosix() {
    for (const auto& [chemin, fd] : nonSynchronises_) {
        ::close(fd);
    }
}

int DisquePosix::lier(const std::string& existant, const std::string& nouveau) {
    return resultat(::link(existant.c_str(), nouveau.c_str()));
}

int DisquePosix::renommer(const std::string& ancien, const std::string& nouveau) {
    return resultat(::rename(ancien.c_str(), nouveau.c_str()));
}

int DisquePosix::synchroniserDossier(const std::string& dossier) {
    Descripteur fd(::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.fd() < 0) return errno;
    return resultat(fsync(fd.fd()));
}

int DisquePosix::supprimer(const std::string& chemin) {
    oublier(chemin);
    return resultat(::unlink(chemin.c_str()));
}

std::vector<std::string> DisquePosix::lister(const std::string& dossier, int& erreur) {
    std::vector<std::string> noms;
    DIR* flux = ::opendir(dossier.c_str());
    erreur = flux == nullptr ? errno : 0;
    if (flux == nullptr) return noms;
    errno = 0;
    while (const dirent* entree = ::readdir(flux)) {
        const std::string nom = entree->d_name;
        if (nom != "." && nom != "..") noms.push_back(nom);
    }
    erreur = errno;
    ::closedir(flux);
    return noms;
}

int DisquePosix::creerDossier(const std::string& dossier) {
    return resultat(::mkdir(dossier.c_str(), 0777));
}

int DisquePosix::allerDans(const std::string& dossier) {
    return resultat(::chdir(dossier.c_str()));
}

Verrouillage DisquePosix::verrouiller(const std::string& dossier,
                                      std::chrono::milliseconds attente) {
    Descripteur fd(::open(dossier.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.fd() < 0) {
        return {errno == ENOENT ? EtatVerrou::absent : EtatVerrou::impossible, errno};
    }
    if (flock(fd.fd(), LOCK_EX | LOCK_NB) == 0) return {EtatVerrou::pris, 0, fd.lacher()};
    if (errno != EWOULDBLOCK && errno != EINTR) return {EtatVerrou::impossible, errno};
    if (attente <= std::chrono::milliseconds::zero()) return {EtatVerrou::occupe, EWOULDBLOCK};
    // Blocked in the kernel, a waiter takes the lock the moment it is freed.
    const auto limite = std::chrono::steady_clock::now() + attente;
    const Minuterie minuterie(attente);
    if (!minuterie.armee()) return {EtatVerrou::impossible, errno};
    for (;;) {
        if (flock(fd.fd(), LOCK_EX) == 0) return {EtatVerrou::pris, 0, fd.lacher()};
        if (errno != EINTR) return {EtatVerrou::impossible, errno};
        if (std::chrono::steady_clock::now() >= limite) return {EtatVerrou::occupe, EWOULDBLOCK};
    }
}

Verrouillage DisquePosix::verrouillerOctet(const std::string& fichier, std::uint64_t octet) {
    // Never through a symbolic link, and never waiting on a FIFO in its place. Only a file just
    // made here is given to the folder's owner: one found in place is used as it is, and one
    // with another name elsewhere (a hard link) is refused, since giving it away would give
    // that other file too.
    constexpr int DRAPEAUX = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    Descripteur fd(::open(fichier.c_str(), DRAPEAUX | O_CREAT | O_EXCL, 0666));
    const bool cree = fd.fd() >= 0;
    if (!cree && errno == EEXIST) fd = Descripteur(::open(fichier.c_str(), DRAPEAUX));
    if (fd.fd() < 0) {
        return {errno == ENOENT ? EtatVerrou::absent : EtatVerrou::impossible, errno};
    }
    struct stat etat {};
    if (fstat(fd.fd(), &etat) != 0) return {EtatVerrou::impossible, errno};
    if (const int refus = refusNonRegulier(etat)) return {EtatVerrou::impossible, refus};
    if (etat.st_nlink != 1) return {EtatVerrou::impossible, EMLINK};
    if (cree) donnerAuDossier(fd.fd(), dossierDe(fichier));
    struct flock zone {};
    zone.l_type = F_WRLCK;
    zone.l_whence = SEEK_SET;
    zone.l_start = static_cast<off_t>(octet);
    zone.l_len = 1;
    while (fcntl(fd.fd(), F_OFD_SETLK, &zone) != 0) {
        const int erreur = errno;
        if (erreur == EINTR) continue;
        const bool occupe = erreur == EAGAIN || erreur == EACCES;
        return {occupe ? EtatVerrou::occupe : EtatVerrou::impossible, erreur};
    }
    return {EtatVerrou::pris, 0, fd.lacher()};
}

void DisquePosix::deverrouiller(int jeton) {
    if (jeton >= 0) ::close(jeton);
}

mode_t DisquePosix::modeParDefaut() {
    const mode_t masque = ::umask(0);
    ::umask(masque);
    return static_cast<mode_t>(0666 & ~masque);
}
