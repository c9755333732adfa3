#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/plateforme/disque.hpp"

// Saves that replace files whole, so that each file holds either its former content or the new
// one, and a save of several files leaves all of them old or all of them new, even when the
// process is killed part-way: the new files are written and synced aside, a journal names what
// replaces what, then the renames; the next session finishes or undoes what a kill interrupted.

struct Remplacement {
    std::string chemin;
    std::string contenu;
    bool garderAncien = false;   // the former file stays as `chemin`.bak
    std::optional<mode_t> mode;  // forced permission bits; otherwise the former file's
};

// Bytes added at the end of a file that is never rewritten, in the same commit as the
// replacements: the journal holds them and the size the file had, so that the next session can
// write them again at that very place whatever a kill or a power cut left of them.
struct Ajout {
    std::string chemin;
    std::string contenu;
};

enum class IssueEnregistrement {
    reussi,
    echec_preparation,  // nothing was replaced
    echec_journal,      // nothing was replaced
    echec_validation,   // a rename failed after the journal was complete
};

struct BilanEnregistrement {
    IssueEnregistrement issue = IssueEnregistrement::reussi;
    std::size_t enEchec = 0;  // the file whose step failed
    int erreur = 0;
    std::vector<bool> ancienConserve;  // per file, on success
    int erreurSynchro = 0;  // the folder could not be synced once the files were replaced
    [[nodiscard]] bool reussi() const { return issue == IssueEnregistrement::reussi; }
};

// The one save routine. With `journal`, the files are replaced all or nothing, in their order;
// without, each file alone is replaced atomically (meant for a single file).
[[nodiscard]] BilanEnregistrement enregistrer(Disque& disque,
                                              std::span<const Remplacement> fichiers, bool journal);
// The same with an addition, always with a journal; `enEchec` is the number of files for the
// addition's own step.
[[nodiscard]] BilanEnregistrement enregistrer(Disque& disque,
                                              std::span<const Remplacement> fichiers,
                                              const Ajout& ajout);

// `illisible`: the journal is not one this program wrote (it names something else than the data
// files, their backups and their temporary files, or it is not a plain file): nothing is touched.
enum class IssueReprise { rien, terminee, annulee, echec, illisible };
struct BilanReprise {
    IssueReprise issue = IssueReprise::rien;
    int erreur = 0;
};

// Run under the data folder's lock before anything is loaded: finishes a save whose journal is
// complete, undoes one whose journal is not, and removes temporary files left by a killed save.
[[nodiscard]] BilanReprise reprendreEnregistrement(Disque& disque);

// Whether a file name in donnee/ is one of this program's temporary files: ".NAME.tmp-N", for
// NAME one of the data files or their backups.
[[nodiscard]] bool estTemporaire(const std::string& nom);
