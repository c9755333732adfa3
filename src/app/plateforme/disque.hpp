#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/plateforme/octets.hpp"

// The one seam between the program and its files: every load, save, lock and recovery goes
// through it, so that a test can replace the disk and fail or stop at any step. Every call is
// one step; errors are errno values, 0 for success.

struct Lecture {
    int erreur = 0;         // the file could not be opened, or is not a regular file
    std::string contenu;    // the bytes read, up to a read error if one came
    int erreurLecture = 0;  // a read that failed after some bytes, so `contenu` may be cut
};

// A file read a piece at a time, so that reading it takes no more memory than its use does.
class FichierEnLecture : public SourceOctets {
  public:
    [[nodiscard]] bool peutAttendre() const override { return false; }
    // Once the pieces have ended: the errno of the read that cut them short, 0 at the file's end.
    [[nodiscard]] virtual int erreurLecture() const = 0;
};
struct OuvertureLecture {
    int erreur = 0;  // the file could not be opened, or is not a regular file
    std::unique_ptr<FichierEnLecture> fichier;
    std::uint64_t taille = 0;  // its size when it was opened
};

// Whether a path that is a symbolic link is followed.
enum class Liens { suivis, refuses };

// The file that a save would replace, as it stands.
struct Cible {
    int erreur = 0;  // the file could not be examined (its absence is not an error)
    bool existe = false;
    bool reguliere = false;  // a regular file, once symbolic links are followed
    bool dossier = false;
    int refusEcriture = 0;  // why it may not be written, as access() says; 0 when it may
    mode_t mode = 0;
    std::uint64_t taille = 0;  // in bytes
    uid_t proprietaire = 0;
    gid_t groupe = 0;
    std::string chemin;  // where the file really is: symbolic links followed
};

struct Proprietes {
    mode_t mode = 0600;
    std::optional<std::pair<uid_t, gid_t>> proprietaire;  // kept when the process may set it
};

enum class EtatVerrou { pris, absent, occupe, impossible };
struct Verrouillage {
    EtatVerrou etat = EtatVerrou::absent;
    int erreur = 0;
    int jeton = -1;  // names the lock taken, for deverrouiller()
};

class Disque {
  public:
    virtual ~Disque() = default;

    // A regular file, whole; opening never waits. Larger than `tailleMax`: refused with EFBIG. A
    // link, with Liens::refuses: ELOOP.
    [[nodiscard]] virtual Lecture lire(const std::string& chemin, std::size_t tailleMax,
                                       Liens liens) = 0;
    // A regular file, to be read a piece at a time; opening never waits.
    [[nodiscard]] virtual OuvertureLecture ouvrirLecture(const std::string& chemin) = 0;
    [[nodiscard]] virtual Cible examiner(const std::string& chemin) = 0;
    // Creates a new file (EEXIST when the name is taken) and writes it whole; on failure nothing
    // of it is left. A power cut may still lose its bytes until synchroniserFichier() is done.
    [[nodiscard]] virtual int creer(const std::string& chemin, std::string_view contenu,
                                    const Proprietes& proprietes) = 0;
    // Writes `contenu` at byte `position` of a regular file, links followed, cutting off what lay
    // beyond; creates the file when missing. What it wrote may be lost, or kept in part, by a
    // power cut until synchroniserFichier() is done.
    [[nodiscard]] virtual int ecrireA(const std::string& chemin, std::uint64_t position,
                                      std::string_view contenu, const Proprietes& proprietes) = 0;
    // Has the disk confirm the bytes of a file that creer() or ecrireA() wrote, then closes it.
    [[nodiscard]] virtual int synchroniserFichier(const std::string& chemin) = 0;
    [[nodiscard]] virtual int lier(const std::string& existant, const std::string& nouveau) = 0;
    [[nodiscard]] virtual int renommer(const std::string& ancien, const std::string& nouveau) = 0;
    [[nodiscard]] virtual int synchroniserDossier(const std::string& dossier) = 0;
    [[nodiscard]] virtual int supprimer(const std::string& chemin) = 0;
    // The names in a folder; empty with the errno when it cannot be read.
    [[nodiscard]] virtual std::vector<std::string> lister(const std::string& dossier,
                                                          int& erreur) = 0;
    // A new, empty folder (EEXIST when the name is taken).
    [[nodiscard]] virtual int creerDossier(const std::string& dossier) = 0;
    // Makes `dossier` the folder that every relative path starts from.
    [[nodiscard]] virtual int allerDans(const std::string& dossier) = 0;
    // Kernel locks, held until deverrouiller() or the end of the process, so that none outlives
    // a killed session. An exclusive lock on a folder: while another holder has it, waits up to
    // `attente`, then finds it busy. Absent when the folder is missing.
    [[nodiscard]] virtual Verrouillage verrouiller(const std::string& dossier,
                                                   std::chrono::milliseconds attente) = 0;
    // An exclusive lock on byte `octet` of the lock file `fichier`, which is created empty when
    // missing and never removed; never waited for. Absent when the file's folder is missing.
    [[nodiscard]] virtual Verrouillage verrouillerOctet(const std::string& fichier,
                                                        std::uint64_t octet) = 0;
    virtual void deverrouiller(int jeton) = 0;
    // The permission bits a new file gets from the umask.
    [[nodiscard]] virtual mode_t modeParDefaut() = 0;
};

// A lock taken through the disk, released when this object ends, however it ends.
class VerrouTenu {
  public:
    VerrouTenu() = default;
    VerrouTenu(Disque& disque, int jeton) : disque_(&disque), jeton_(jeton) {}
    VerrouTenu(VerrouTenu&& autre) noexcept : disque_(autre.disque_), jeton_(autre.jeton_) {
        autre.disque_ = nullptr;
    }
    VerrouTenu& operator=(VerrouTenu&& autre) noexcept {
        if (this != &autre) {
            liberer();
            disque_ = autre.disque_;
            jeton_ = autre.jeton_;
            autre.disque_ = nullptr;
        }
        return *this;
    }
    VerrouTenu(const VerrouTenu&) = delete;
    VerrouTenu& operator=(const VerrouTenu&) = delete;
    ~VerrouTenu() { liberer(); }

    void liberer() {
        if (disque_ != nullptr) disque_->deverrouiller(jeton_);
        disque_ = nullptr;
    }
    [[nodiscard]] bool tenu() const { return disque_ != nullptr; }

  private:
    Disque* disque_ = nullptr;
    int jeton_ = -1;
};
