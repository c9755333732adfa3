/*
 * Simulates a disk on which a test can fail a step, kill the process after it or cut the power. It
 * keeps two views of the files: `fichiers`, what the running program sees, and `durables`, what a
 * power cut would leave. An operation first counts itself with compter(), then does its work or
 * picks an errno, and ends with apres(), which may throw. Changes wait in pending lists until a
 * sync moves them into `durables`; couperCourant() applies a chosen part of them and makes the
 * durable view the current one.
 */
#include "disque_en_memoire.hpp"

#include <algorithm>

#include "app/plateforme/chemin.hpp"

// The step is recorded before its number is compared, so numbers start at 1 and a pasEnEchec of 0
// matches none. An operation must call this before it touches `fichiers`, or the first step's own
// change would be copied into `durables` as if synced.
bool DisqueEnMemoire::compter(const char* operation, const std::string& chemin) {
    if (pas.empty()) durables = fichiers;  // what the test laid out is on the disk
    pas.push_back(std::string(operation) + " " + chemin);
    // Kept in parallel with `pas`: the same index describes the same step. The step that takes the
    // folder's lock is itself recorded as outside it.
    sousVerrou.push_back(tient("donnee"));
    if (static_cast<int>(pas.size()) != pasEnEchec) return false;
    pasEchoue = pasEnEchec;
    return true;
}

// Comes after the operation's effects: a fatal step is done in full, but its result does not reach
// the caller. The files stay, so a test can go on with the disk as the dead process left it.
void DisqueEnMemoire::apres() {
    if (static_cast<int>(pas.size()) != pasFatal) return;
    verrous.clear();  // the kernel releases a dead process's locks
    throw ProcessusTue{};
}

bool DisqueEnMemoire::tient(const std::string& quoi) const {
    return std::any_of(verrous.begin(), verrous.end(),
                       [&](const auto& verrou) { return verrou.second == quoi; });
}

bool DisqueEnMemoire::occupeIci() const {
    const int pasCourant = static_cast<int>(pas.size());
    // With pasOccupe at 4, steps 4 and 5 find the lock busy and step 6 does not. The test against
    // 0 is needed because step 1 would otherwise equal pasOccupe + 1.
    return pasOccupe != 0 && (pasCourant == pasOccupe || pasCourant == pasOccupe + 1);
}

// Does not look for a conflict: the caller checks tient() first. Tokens are not reused, so
// releasing an old one cannot free a newer lock.
Verrouillage DisqueEnMemoire::prendre(const std::string& quoi) {
    const int jeton = prochainJeton_++;
    verrous[jeton] = quoi;
    return {EtatVerrou::pris, 0, jeton};
}

bool DisqueEnMemoire::existe(const std::string& chemin) const {
    return fichiers.contains(chemin) || dossiers.contains(chemin) || speciaux.contains(chemin);
}

// Two kinds of failure come back: `erreur` when nothing could be read, `erreurLecture` when the
// read broke off after some bytes, which are then returned as well.
Lecture DisqueEnMemoire::lire(const std::string& chemin, std::size_t tailleMax, Liens) {
    Lecture lecture;
    if (compter("lire", chemin)) {
        lecture.erreur = erreur;
    } else if (dossiers.contains(chemin)) {
        lecture.erreur = EISDIR;
    } else if (speciaux.contains(chemin)) {
        lecture.erreur = EINVAL;
    } else if (!fichiers.contains(chemin)) {
        lecture.erreur = ENOENT;
    } else if (fichiers.at(chemin).size() > tailleMax) {
        lecture.erreur = EFBIG;
    } else {
        lecture.contenu = fichiers.at(chemin);
        const auto [lus, erreurLecture] = coupure(chemin);
        // A cut after 3 bytes leaves 3 bytes of a 10-byte file; one after 20 leaves all 10, still
        // with its errno.
        lecture.contenu.resize(std::min(lecture.contenu.size(), lus));
        lecture.erreurLecture = erreurLecture;
    }
    apres();
    return lecture;
}

namespace {

// Owns the bytes it hands out: the views from suivants() point into contenu_ and are valid only as
// long as this object lives.
class FichierMemoire final : public FichierEnLecture {
  public:
    FichierMemoire(std::string contenu, int erreur)
        : contenu_(std::move(contenu)), erreur_(erreur) {}
    [[nodiscard]] std::string_view suivants() override {
        const std::string_view reste = std::string_view(contenu_).substr(lu_);
        // Five bytes at most: "12.50 0" comes as "12.50" then " 0", and an empty piece marks the
        // end.
        const std::string_view morceau = reste.substr(0, 5);
        lu_ += morceau.size();
        return morceau;
    }
    [[nodiscard]] int erreurLecture() const override {
        // The errno shows only once the readable bytes have all been handed out, so a reader must
        // ask after the last piece.
        return lu_ == contenu_.size() ? erreur_ : 0;
    }

  private:
    std::string contenu_;
    std::size_t lu_ = 0;
    int erreur_;
};

}  // namespace

// Counts as one step, named "lire". A cut is decided here, at the opening, and the size given is
// that of the bytes left by it.
OuvertureLecture DisqueEnMemoire::ouvrirLecture(const std::string& chemin) {
    const Lecture lecture = lire(chemin, SIZE_MAX, Liens::suivis);
    if (lecture.erreur != 0) return {lecture.erreur, {}};
    return {0, std::make_unique<FichierMemoire>(lecture.contenu, lecture.erreurLecture),
            lecture.contenu.size()};
}

std::pair<std::size_t, int> DisqueEnMemoire::coupure(const std::string& chemin) {
    // lire() has already counted itself, so pas.size() is the number of this read. The cut by step
    // wins over the one by path, and SIZE_MAX stands for no cut.
    if (static_cast<int>(pas.size()) == pasCoupe) {
        pasEchoue = pasCoupe;
        return {octetsAvantCoupe, erreur};
    }
    if (const auto echec = lecturesEnEchec.find(chemin); echec != lecturesEnEchec.end()) {
        return echec->second;
    }
    return {SIZE_MAX, 0};
}

Cible DisqueEnMemoire::examiner(const std::string& chemin) {
    Cible cible;
    cible.chemin = chemin;
    if (compter("examiner", chemin)) {
        cible.erreur = erreur;
    } else if (existe(chemin)) {
        cible.existe = true;
        cible.reguliere = fichiers.contains(chemin);
        cible.dossier = dossiers.contains(chemin);
        const auto refus = lectureSeule.find(chemin);
        cible.refusEcriture = refus == lectureSeule.end() ? 0 : refus->second;
        cible.mode = modes.contains(chemin) ? modes.at(chemin) : 0644;
        if (cible.reguliere) cible.taille = fichiers.at(chemin).size();
    }
    apres();
    return cible;
}

int DisqueEnMemoire::creer(const std::string& chemin, std::string_view contenu,
                           const Proprietes& proprietes) {
    int resultat = 0;
    if (compter("creer", chemin)) {
        resultat = erreur;
    } else if (existe(chemin)) {
        resultat = EEXIST;
    } else if (!dossiers.contains(dossierDe(chemin))) {
        resultat = ENOENT;
    } else {
        fichiers[chemin] = std::string(contenu);
        modes[chemin] = proprietes.mode;
        // Must come before noter(), which reads this set to know whether the bytes are synced; the
        // other way round, a power cut would keep bytes that no sync had confirmed.
        contenusNonSynchronises.insert(chemin);
        noter(dossierDe(chemin), "", chemin);
    }
    apres();
    return resultat;
}

int DisqueEnMemoire::ecrireA(const std::string& chemin, std::uint64_t position,
                             std::string_view contenu, const Proprietes& proprietes) {
    // Handed over before compter(), so that making the file counts as a single step, "creer".
    if (!fichiers.contains(chemin) && !existe(chemin)) return creer(chemin, contenu, proprietes);
    int resultat = 0;
    if (compter("ecrireA", chemin)) {
        resultat = erreur;
    } else if (!fichiers.contains(chemin)) {
        resultat = dossiers.contains(chemin) ? EISDIR : EINVAL;
    } else {
        std::string& fichier = fichiers.at(chemin);
        // The write also ends the file: "XY" at position 2 of "abcdef" gives "abXY". A position
        // past the end leaves no gap, the bytes simply follow the last one.
        fichier.resize(std::min<std::size_t>(fichier.size(), position));
        fichier.append(contenu);
        if (!contenusNonSynchronises.contains(chemin)) {
            ecrituresNonSynchronisees.push_back({chemin, position, std::string(contenu)});
        }
    }
    apres();
    return resultat;
}

int DisqueEnMemoire::lier(const std::string& existant, const std::string& nouveau) {
    int resultat = 0;
    if (compter("lier", nouveau)) {
        resultat = erreur;
    } else if (!fichiers.contains(existant)) {
        resultat = ENOENT;
    } else if (existe(nouveau)) {
        resultat = EEXIST;
    } else {
        // The files of a save are never written again once made, so a copy acts as a link.
        fichiers[nouveau] = fichiers.at(existant);
        suivreContenu(existant, nouveau);
        noter(dossierDe(nouveau), "", nouveau);
    }
    apres();
    return resultat;
}

int DisqueEnMemoire::renommer(const std::string& ancien, const std::string& nouveau) {
    int resultat = 0;
    if (compter("renommer", nouveau)) {
        resultat = erreur;
    } else if (!fichiers.contains(ancien)) {
        resultat = ENOENT;
    } else if (dossiers.contains(nouveau)) {
        resultat = EISDIR;
    } else {
        fichiers[nouveau] = fichiers.at(ancien);
        modes[nouveau] = modes[ancien];
        fichiers.erase(ancien);
        speciaux.erase(nouveau);
        // Reads the mark of `ancien`, so it must run before the next line erases it, and before
        // noter(), which reads the mark of `nouveau`.
        suivreContenu(ancien, nouveau);
        contenusNonSynchronises.erase(ancien);
        // Both names go into one change, so a power cut keeps the whole rename or none of it.
        noter(dossierDe(nouveau), ancien, nouveau);
    }
    apres();
    return resultat;
}

int DisqueEnMemoire::synchroniserDossier(const std::string& dossier) {
    int resultat = 0;
    if (compter("synchroniser", dossier)) {
        resultat = erreur;
    } else if (!dossiers.contains(dossier)) {
        resultat = ENOENT;
    } else {
        std::vector<ChangementDeNom> restent;
        // Changes of this folder are applied in the order they were made; those of other folders
        // keep waiting in theirs.
        for (const ChangementDeNom& changement : nonSynchronises) {
            if (changement.dossier != dossier) {
                restent.push_back(changement);
                continue;
            }
            rendreDurable(changement);
        }
        nonSynchronises = std::move(restent);
    }
    apres();
    return resultat;
}

int DisqueEnMemoire::synchroniserFichier(const std::string& chemin) {
    int resultat = 0;
    if (compter("synchroniser", chemin)) {
        // erase_if both looks for pending writes into a file already there and confirms them; only
        // a file without any goes on to the next case.
        resultat = erreur;
    } else if (std::erase_if(ecrituresNonSynchronisees,
                             [&](const auto& e) { return e.chemin == chemin; }) > 0) {
        if (durables.contains(chemin)) durables[chemin] = fichiers.at(chemin);
    } else if (contenusNonSynchronises.erase(chemin) == 0) {
        resultat = EBADF;  // not a file this disk created and has not synced
    } else {
        // Files are never written again once made: their bytes are the same under every name.
        for (ChangementDeNom& changement : nonSynchronises) {
            if (changement.pose == chemin) changement.contenuDurable = true;
        }
        // The name may be durable already, if the folder was synced before the file: it then stood
        // for an empty file, which gets its bytes here.
        if (durables.contains(chemin)) durables[chemin] = fichiers.at(chemin);
    }
    apres();
    return resultat;
}

int DisqueEnMemoire::supprimer(const std::string& chemin) {
    int resultat = 0;
    if (compter("supprimer", chemin)) {
        resultat = erreur;
    } else if (dossiers.contains(chemin)) {
        resultat = EISDIR;
    } else if (fichiers.erase(chemin) + speciaux.erase(chemin) == 0) {
        resultat = ENOENT;
    } else {
        contenusNonSynchronises.erase(chemin);
        // The name stays in `durables` until the folder is synced, so a power cut can bring the
        // file back.
        noter(dossierDe(chemin), chemin, "");
    }
    apres();
    return resultat;
}

std::vector<std::string> DisqueEnMemoire::lister(const std::string& dossier, int& echec) {
    std::vector<std::string> trouves;
    echec = 0;
    if (compter("lister", dossier)) {
        echec = erreur;
    } else if (!dossiers.contains(dossier)) {
        echec = ENOENT;
    } else {
        for (const std::string& nom : noms(dossier))
            trouves.push_back(nom);
    }
    apres();
    return trouves;
}

int DisqueEnMemoire::creerDossier(const std::string& dossier) {
    int echec = 0;
    const std::string parent = dossierDe(dossier);
    if (compter("creerDossier", dossier)) {
        echec = erreur;
    } else if (existe(dossier)) {
        // "." is the working folder, which `dossiers` does not list. A folder made here is not a
        // pending change: couperCourant() leaves it in place.
        echec = EEXIST;
    } else if (parent != "." && !dossiers.contains(parent)) {
        echec = ENOENT;
    } else {
        dossiers.insert(dossier);
    }
    apres();
    return echec;
}

int DisqueEnMemoire::allerDans(const std::string& dossier) {
    int echec = 0;
    if (compter("allerDans", dossier)) {
        echec = erreur;
    } else if (!dossiers.contains(dossier)) {
        echec = existe(dossier) ? ENOTDIR : ENOENT;
    }
    apres();
    return echec;
}

Verrouillage DisqueEnMemoire::verrouiller(const std::string& dossier,
                                          std::chrono::milliseconds attendre) {
    // The wait is only noted, the answer comes at once. Below, the later tests override the
    // earlier ones: an absent folder wins over a failed step, which wins over a busy lock, and the
    // lock is taken only if none applied.
    attente = attendre;
    Verrouillage verrou{verrouOccupe, verrouOccupe == EtatVerrou::pris ? 0 : EWOULDBLOCK};
    const bool enEchec = compter("verrouiller", dossier);
    if (verrou.etat == EtatVerrou::pris && (tient(dossier) || occupeIci())) {
        verrou = {EtatVerrou::occupe, EWOULDBLOCK};
    }
    if (enEchec) verrou = {EtatVerrou::impossible, erreur};
    if (!dossiers.contains(dossier)) verrou = {EtatVerrou::absent, ENOENT};
    if (verrou.etat == EtatVerrou::pris) verrou = prendre(dossier);
    apres();
    return verrou;
}

Verrouillage DisqueEnMemoire::verrouillerOctet(const std::string& fichier, std::uint64_t octet) {
    const std::string quoi = fichier + "@" + std::to_string(octet);
    Verrouillage verrou{EtatVerrou::pris, 0};
    if (compter("verrouiller", quoi)) {
        verrou = {EtatVerrou::impossible, erreur};
    } else if (!dossiers.contains(dossierDe(fichier))) {
        verrou = {EtatVerrou::absent, ENOENT};
    } else if (dossiers.contains(fichier)) {
        verrou = {EtatVerrou::impossible, EISDIR};
    } else if (speciaux.contains(fichier)) {
        verrou = {EtatVerrou::impossible, EINVAL};
    } else {
        // The lock file is made even when the byte then turns out to be held.
        if (!fichiers.contains(fichier)) {
            fichiers[fichier] = "";
            modes[fichier] = modeParDefaut();
            noter(dossierDe(fichier), "", fichier);
        }
        if (octetsOccupes.contains(octet) || tient(quoi) || occupeIci()) {
            verrou = {EtatVerrou::occupe, EAGAIN};
        } else {
            verrou = prendre(quoi);
        }
    }
    apres();
    return verrou;
}

std::vector<std::string> DisqueEnMemoire::noms(const std::string& dossier) const {
    std::vector<std::string> trouves;
    for (const auto* ensemble : {&dossiers, &speciaux}) {
        for (const std::string& chemin : *ensemble) {
            // Direct entries only; the + 1 skips the slash, so "donnee/mdp.txt" gives "mdp.txt".
            if (dossierDe(chemin) == dossier) trouves.push_back(chemin.substr(dossier.size() + 1));
        }
    }
    for (const auto& [chemin, contenu] : fichiers) {
        if (dossierDe(chemin) == dossier) trouves.push_back(chemin.substr(dossier.size() + 1));
    }
    std::sort(trouves.begin(), trouves.end());
    return trouves;
}

// Call it once `fichiers` and contenusNonSynchronises are up to date: it copies the bytes of
// `pose` as they stand, and at() throws if that name is missing.
void DisqueEnMemoire::noter(const std::string& dossier, const std::string& ote,
                            const std::string& pose) {
    nonSynchronises.push_back({dossier, ote, pose, pose.empty() ? "" : fichiers.at(pose),
                               !contenusNonSynchronises.contains(pose)});
}

void DisqueEnMemoire::rendreDurable(const ChangementDeNom& changement) {
    if (!changement.ote.empty()) durables.erase(changement.ote);
    if (!changement.pose.empty()) {
        durables[changement.pose] = changement.contenuDurable ? changement.contenu : "";
    }
}

void DisqueEnMemoire::suivreContenu(const std::string& ancien, const std::string& nouveau) {
    if (contenusNonSynchronises.contains(ancien)) {
        contenusNonSynchronises.insert(nouveau);
    } else {
        // Needed when a synced file replaces an unsynced one: the old mark would otherwise make
        // the new bytes count as lost.
        contenusNonSynchronises.erase(nouveau);
    }
}

// With 3 name changes and 2 writes pending, `garder` is asked about 0 to 2 for the names, then 3
// and 4 for the writes.
void DisqueEnMemoire::couperCourant(const std::function<bool(std::size_t)>& garder) {
    for (std::size_t i = 0; i < nonSynchronises.size(); ++i) {
        if (!garder(i)) continue;
        rendreDurable(nonSynchronises[i]);
    }
    for (std::size_t i = 0; i < ecrituresNonSynchronisees.size(); ++i) {
        const EcritureNonSynchronisee& e = ecrituresNonSynchronisees[i];
        // A write is lost with its file when the name did not survive, so the names have to be
        // settled first.
        if (!durables.contains(e.chemin)) continue;
        std::string& fichier = durables.at(e.chemin);
        fichier.resize(std::min<std::size_t>(fichier.size(), e.position));
        // The old bytes from the position on are gone even for a torn write, of which 2 bytes out
        // of 5 remain.
        fichier.append(garder(nonSynchronises.size() + i)
                           ? e.contenu
                           : e.contenu.substr(0, e.contenu.size() / 2));
    }
    ecrituresNonSynchronisees.clear();
    nonSynchronises.clear();
    contenusNonSynchronises.clear();
    fichiers = durables;
    verrous.clear();
}
