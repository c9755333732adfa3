/*
 * Replaces files whole and holds the descriptors of files read and folders locked. A save runs in
 * a fixed order: check the target, write and sync a temporary file beside it, link the former file
 * to its backup name if asked, rename the temporary over the target, then sync the folder. A
 * failure before that last rename removes the temporary and reports the errno of the step that
 * failed.
 */
#include "app/plateforme/fichier.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

std::string dossierDe(const std::string& chemin) {
    const auto barre = chemin.rfind('/');
    return barre == std::string::npos ? "." : chemin.substr(0, barre);
}

std::string nomDe(const std::string& chemin) {
    const auto barre = chemin.rfind('/');
    return barre == std::string::npos ? chemin : chemin.substr(barre + 1);
}

// The umask can only be read by setting it, so it is put back at once.
mode_t modeParDefaut() {
    const mode_t masque = umask(0);
    umask(masque);
    return static_cast<mode_t>(0666 & ~masque);
}

bool ecrireTout(int fd, std::string_view contenu) {
    while (!contenu.empty()) {
        const ssize_t ecrits = ::write(fd, contenu.data(), contenu.size());
        if (ecrits < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        contenu.remove_prefix(static_cast<std::size_t>(ecrits));
    }
    return true;
}

// Writes the new content into a fresh file of the folder; returns its path, or empty with errno.
std::string ecrireTemporaire(const std::string& chemin, std::string_view contenu, mode_t mode) {
    // For "donnee/a.txt" this gives "donnee/.a.txt.XXXXXX": the same folder, because rename()
    // cannot cross file systems. mkstemp() fills in the X's in place, hence the writable copy
    // ended by '\0'.
    std::string modele = dossierDe(chemin) + "/." + nomDe(chemin) + ".XXXXXX";
    std::vector<char> nom(modele.begin(), modele.end());
    nom.push_back('\0');
    const int fd = mkstemp(nom.data());
    if (fd < 0) return {};
    const std::string temporaire(nom.data());
    const bool ecrit = fchmod(fd, mode) == 0 && ecrireTout(fd, contenu) && fsync(fd) == 0;
    // Kept before close(), which may change errno; the first failure is the one reported.
    const int erreur = errno;
    if (close(fd) != 0 || !ecrit) {
        const int echec = ecrit ? errno : erreur;
        unlink(temporaire.c_str());
        // Set again because unlink() may have changed it, and the caller reads errno on an empty
        // path.
        errno = echec;
        return {};
    }
    return temporaire;
}

void synchroniserDossier(const std::string& chemin) {
    const int fd = open(dossierDe(chemin).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

ResultatEcriture ecrireFichierAtomique(const std::string& chemin, std::string_view contenu,
                                       std::optional<mode_t> mode, bool garderAncien) {
    struct stat etat {};
    const bool existe = stat(chemin.c_str(), &etat) == 0;
    // rename() asks for write permission on the folder alone, so without this check a read-only
    // file would be replaced.
    if (existe && access(chemin.c_str(), W_OK) != 0) return {false, errno, false};
    const mode_t droits = mode ? *mode : existe ? (etat.st_mode & 0777) : modeParDefaut();

    const std::string temporaire = ecrireTemporaire(chemin, contenu, droits);
    if (temporaire.empty()) return {false, errno, false};

    // The former file becomes the backup before the new one replaces it: should either step
    // fail, the save fails with the former file still in place.
    const bool garder = garderAncien && existe;
    if (garder) {
        const std::string aside = temporaire + ".bak";
        // Linking first, then renaming the link, keeps `chemin` present throughout and replaces an
        // older backup in one step.
        if (link(chemin.c_str(), aside.c_str()) != 0 ||
            rename(aside.c_str(), (chemin + ".bak").c_str()) != 0) {
            const int erreur = errno;
            unlink(aside.c_str());
            unlink(temporaire.c_str());
            return {false, erreur, false};
        }
    }
    if (rename(temporaire.c_str(), chemin.c_str()) != 0) {
        const int erreur = errno;
        unlink(temporaire.c_str());
        return {false, erreur, false};
    }
    // Makes the rename itself last through a crash; its failure is not reported, as the new file
    // is already in place.
    synchroniserDossier(chemin);
    return {true, 0, garder};
}

// fd_ is declared before erreur_, so errno is read after open(); it means something only when
// ouvert() is false.
FichierLu::FichierLu(const char* chemin) : fd_(open(chemin, O_RDONLY)), erreur_(errno) {}

FichierLu::~FichierLu() {
    if (fd_ >= 0) close(fd_);
}

std::string rapportFopen(int erreur) {
    return std::string("fopen: ") + std::strerror(erreur) + "\n";
}

VerrouDossier::VerrouDossier(const char* dossier)
    : fd_(open(dossier, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        // Any other failure of flock() leaves the folder counted as free.
        libre_ = errno != EWOULDBLOCK;
        break;
    }
}

VerrouDossier::~VerrouDossier() {
    // Closing the descriptor also releases the lock.
    if (fd_ >= 0) close(fd_);
}
