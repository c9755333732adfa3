#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

struct ResultatEcriture {
    bool reussi = false;
    int erreur = 0;               // errno of the failing step
    bool ancienConserve = false;  // the former file now stands at `chemin`.bak
};

// Replaces the file at `chemin` by `contenu` so that it holds either its former content or the
// new one, never a part: the content goes to a fresh file beside it, is synced, then renamed
// over it. `mode` forces the permission bits; otherwise the former file's are kept. With
// `garderAncien`, the former file is kept as `chemin`.bak first, and the save fails if it cannot
// be. On failure the file at `chemin` is as it was.
[[nodiscard]] ResultatEcriture ecrireFichierAtomique(const std::string& chemin,
                                                     std::string_view contenu,
                                                     std::optional<mode_t> mode, bool garderAncien);

// A file opened for reading, closed when it goes out of scope.
class FichierLu {
  public:
    explicit FichierLu(const char* chemin);
    ~FichierLu();
    FichierLu(const FichierLu&) = delete;
    FichierLu& operator=(const FichierLu&) = delete;

    [[nodiscard]] bool ouvert() const { return fd_ >= 0; }
    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] int erreur() const { return erreur_; }  // errno of a failed open

  private:
    int fd_;
    int erreur_;
};

// "fopen: <the system's text>\n", as perror prints it.
[[nodiscard]] std::string rapportFopen(int erreur);

// An exclusive advisory lock on a folder, held for the object's lifetime, so that two sessions
// never work on the same data at once. A missing folder takes no lock and is not an error.
class VerrouDossier {
  public:
    explicit VerrouDossier(const char* dossier);
    ~VerrouDossier();
    VerrouDossier(const VerrouDossier&) = delete;
    VerrouDossier& operator=(const VerrouDossier&) = delete;

    // False only when another process holds the lock.
    [[nodiscard]] bool libre() const { return libre_; }

  private:
    int fd_;
    bool libre_ = true;
};
