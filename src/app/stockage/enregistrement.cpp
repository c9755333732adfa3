#include "app/stockage/enregistrement.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>

#include "app/descriptions.hpp"
#include "app/plateforme/chemin.hpp"
#include "app/stockage/chemins.hpp"

namespace {

constexpr std::string_view MARQUE_TEMPORAIRE = ".tmp-";
constexpr std::string_view DEBUT_JOURNAL = "journal";
constexpr std::string_view FIN_JOURNAL = "fin";

std::string nomDuFichier(const std::string& chemin) {
    const auto barre = chemin.rfind('/');
    return barre == std::string::npos ? chemin : chemin.substr(barre + 1);
}

// The temporary name a file gets beside the one it replaces, before its number.
std::string debutTemporaire(const std::string& nomCible) {
    return "." + nomCible + std::string(MARQUE_TEMPORAIRE);
}

bool estTemporaireDe(const std::string& nom, const std::string& nomCible) {
    const std::string debut = debutTemporaire(nomCible);
    if (!nom.starts_with(debut) || nom.size() == debut.size()) return false;
    return nom.find_first_not_of("0123456789", debut.size()) == std::string::npos;
}

// The names in donnee/ that a save may replace: the data files and their backups (the record is
// replaced only by a copy of a whole shop). Nothing else in donnee/ is ever renamed or removed.
std::vector<std::string> nomsRemplacables() {
    std::vector<std::string> noms;
    for (const Description& d : DESCRIPTIONS) {
        noms.push_back(nomDuFichier(d.fichier));
        noms.push_back(nomDuFichier(d.fichier) + ".bak");
    }
    return noms;
}

// The names in donnee/ of the files that saves only add to.
bool estAjoutable(const std::string& nom) {
    return std::any_of(DESCRIPTIONS.begin(), DESCRIPTIONS.end(), [&](const Description& d) {
        return d.forme == Forme::journal && nomDuFichier(d.fichier) == nom;
    });
}

// In the journal, an addition's fields after the renames: its mark, the file's name in donnee/,
// the size the file had, and the bytes added. No temporary file is named "+".
constexpr std::string_view MARQUE_AJOUT = "+";

// One rename of the commit: a prepared file onto the file it replaces. The journal holds the
// names alone, the replaced one as donnee/ knows it: a data file that is a symbolic link is
// replaced where the link leads, which the recovery finds again the same way.
struct Renommage {
    std::string source;
    std::string cible;
    std::string nomCible;  // in donnee/
    std::size_t fichier;   // the save's file it belongs to
    bool copie = false;    // puts the former file in place as its backup
};

// What a save has made so far, undone when it fails before its commit.
struct Preparation {
    std::vector<Renommage> renommages;
    std::vector<std::string> crees;
    std::set<std::string> dossiers;  // to sync once the renames are done
};

void annuler(Disque& disque, const Preparation& preparation) {
    for (auto it = preparation.crees.rbegin(); it != preparation.crees.rend(); ++it) {
        (void)disque.supprimer(*it);
    }
}

// Makes a new file beside `voisin` under a temporary name of its own, with `faire` (a step of
// the disk that fails with EEXIST when the name is taken); empty with `erreur` set when it cannot.
// A save runs under the data folder's lock, so a name of its own already there is a leftover of
// a killed save: it is removed and the name used again.
template <typename Faire>
std::string faireACote(Disque& disque, const std::string& voisin, int& erreur, Faire faire) {
    const std::string base = dossierDe(voisin) + "/" + debutTemporaire(nomDuFichier(voisin));
    erreur = EEXIST;
    for (int numero = 0; numero < 100 && erreur == EEXIST; ++numero) {
        const std::string chemin = base + std::to_string(numero);
        erreur = faire(chemin);
        if (erreur == EEXIST && disque.supprimer(chemin) == 0) erreur = faire(chemin);
        if (erreur == 0) return chemin;
    }
    return {};
}

int refusDeCible(const Cible& cible) {
    if (cible.erreur != 0) return cible.erreur;
    if (!cible.existe) return 0;
    if (cible.dossier) return EISDIR;
    if (!cible.reguliere) return EINVAL;
    return cible.refusEcriture;
}

// Writes one file's new content aside and, when its former content must be kept, links that
// aside too. Returns the errno of the step that failed.
int preparer(Disque& disque, const Remplacement& fichier, std::size_t index,
             Preparation& preparation) {
    const Cible cible = disque.examiner(fichier.chemin);
    if (const int refus = refusDeCible(cible)) return refus;
    Proprietes proprietes;
    proprietes.mode = fichier.mode   ? *fichier.mode
                      : cible.existe ? static_cast<mode_t>(cible.mode & 0777)
                                     : disque.modeParDefaut();
    if (cible.existe) proprietes.proprietaire = std::pair{cible.proprietaire, cible.groupe};

    int erreur = 0;
    const std::string nouveau =
        faireACote(disque, cible.chemin, erreur, [&](const std::string& chemin) {
            return disque.creer(chemin, fichier.contenu, proprietes);
        });
    if (nouveau.empty()) return erreur;
    preparation.crees.push_back(nouveau);
    // Its bytes on the disk before its name may replace the file: a power cut must not leave
    // the new name on bytes that never reached the disk.
    if (const int synchro = disque.synchroniserFichier(nouveau)) return synchro;
    preparation.dossiers.insert(dossierDe(cible.chemin));

    if (fichier.garderAncien && cible.existe) {
        const std::string copie = fichier.chemin + ".bak";
        // A backup that cannot be replaced would stop the commit half-way: refuse it now.
        if (const int refus = refusDeCible(disque.examiner(copie))) return refus;
        const std::string ancien = faireACote(
            disque, copie, erreur,
            [&](const std::string& chemin) { return disque.lier(cible.chemin, chemin); });
        if (ancien.empty()) return erreur;
        preparation.crees.push_back(ancien);
        preparation.renommages.push_back({ancien, copie, nomDuFichier(copie), index, true});
    }
    preparation.renommages.push_back({nouveau, cible.chemin, nomDuFichier(fichier.chemin), index});
    return 0;
}

// An addition as the journal holds it.
struct AjoutJournal {
    std::string nomCible;  // in donnee/
    std::uint64_t position = 0;
    std::string contenu;
};

std::string texteJournal(const std::vector<Renommage>& renommages,
                         const std::optional<AjoutJournal>& ajout) {
    std::string texte(DEBUT_JOURNAL);
    texte += '\0';
    for (const Renommage& r : renommages) {
        texte += nomDuFichier(r.source) + '\0' + r.nomCible + '\0';
    }
    if (ajout) {
        texte += std::string(MARQUE_AJOUT) + '\0' + ajout->nomCible + '\0' +
                 std::to_string(ajout->position) + '\0' + ajout->contenu + '\0';
    }
    texte += FIN_JOURNAL;
    texte += '\0';
    return texte;
}

struct Journal {
    bool complet = false;
    bool lisible = true;  // false when an addition's size is not a number
    std::vector<std::pair<std::string, std::string>> renommages;
    std::optional<AjoutJournal> ajout;
};

std::optional<std::uint64_t> tailleLue(const std::string& texte) {
    if (texte.empty() || texte.size() > 19 ||
        texte.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(texte);
}

// A journal cut anywhere reads as incomplete, with the renames whose both names it holds.
Journal lireJournal(const std::string& texte) {
    std::vector<std::string> champs;
    std::size_t debut = 0;
    for (std::size_t fin = texte.find('\0'); fin != std::string::npos;
         fin = texte.find('\0', debut)) {
        champs.push_back(texte.substr(debut, fin - debut));
        debut = fin + 1;
    }
    Journal journal;
    if (champs.empty() || champs.front() != DEBUT_JOURNAL) return journal;
    std::size_t i = 1;
    for (; i + 1 < champs.size() && champs[i] != MARQUE_AJOUT; i += 2) {
        journal.renommages.emplace_back(champs[i], champs[i + 1]);
    }
    if (i + 3 < champs.size() && champs[i] == MARQUE_AJOUT) {
        const std::optional<std::uint64_t> position = tailleLue(champs[i + 2]);
        journal.lisible = position.has_value();
        journal.ajout = AjoutJournal{champs[i + 1], position.value_or(0), champs[i + 3]};
        i += 4;
    }
    journal.complet =
        debut == texte.size() && i + 1 == champs.size() && champs.back() == FIN_JOURNAL;
    return journal;
}

int synchroniser(Disque& disque, const std::set<std::string>& dossiers) {
    int erreur = 0;
    for (const std::string& dossier : dossiers) {
        const int echec = disque.synchroniserDossier(dossier);
        if (erreur == 0) erreur = echec;
    }
    return erreur;
}

BilanEnregistrement echec(IssueEnregistrement issue, std::size_t fichier, int erreur) {
    BilanEnregistrement bilan;
    bilan.issue = issue;
    bilan.enEchec = fichier;
    bilan.erreur = erreur;
    return bilan;
}

BilanEnregistrement renommerPrepares(Disque& disque, const Preparation& preparation,
                                     std::size_t nb) {
    for (const Renommage& r : preparation.renommages) {
        if (const int erreur = disque.renommer(r.source, r.cible)) {
            return echec(IssueEnregistrement::echec_validation, r.fichier, erreur);
        }
    }
    BilanEnregistrement bilan;
    bilan.ancienConserve.assign(nb, false);
    for (const Renommage& r : preparation.renommages) {
        if (r.copie) bilan.ancienConserve[r.fichier] = true;
    }
    bilan.erreurSynchro = synchroniser(disque, preparation.dossiers);
    return bilan;
}

// Without a journal: each file on its own, its backup first and on the disk before the file is
// replaced, so that neither a failed rename nor a power cut leaves the file without its backup.
BilanEnregistrement enregistrerSansJournal(Disque& disque, std::span<const Remplacement> fichiers) {
    BilanEnregistrement total;
    total.ancienConserve.assign(fichiers.size(), false);
    for (std::size_t i = 0; i < fichiers.size(); ++i) {
        Preparation preparation;
        if (const int erreur = preparer(disque, fichiers[i], i, preparation)) {
            annuler(disque, preparation);
            return echec(IssueEnregistrement::echec_preparation, i, erreur);
        }
        for (const Renommage& r : preparation.renommages) {
            if (const int erreur = disque.renommer(r.source, r.cible)) {
                annuler(disque, preparation);
                return echec(IssueEnregistrement::echec_preparation, i, erreur);
            }
            if (!r.copie) continue;
            total.ancienConserve[i] = true;
            if (const int erreur = disque.synchroniserDossier(dossierDe(r.cible))) {
                annuler(disque, preparation);
                return echec(IssueEnregistrement::echec_preparation, i, erreur);
            }
        }
        const int synchro = synchroniser(disque, preparation.dossiers);
        if (total.erreurSynchro == 0) total.erreurSynchro = synchro;
    }
    return total;
}

}  // namespace

bool estTemporaire(const std::string& nom) {
    for (const std::string& cible : nomsRemplacables()) {
        if (estTemporaireDe(nom, cible)) return true;
    }
    return false;
}

namespace {

// Writes an addition at the size its file had, links followed, and has the disk confirm it; a
// file it made is named in `dossiers`, to be synced.
int ecrireAjout(Disque& disque, const std::string& chemin, std::uint64_t position,
                const std::string& contenu, std::set<std::string>& dossiers) {
    const Cible cible = disque.examiner(chemin);
    if (cible.erreur != 0) return cible.erreur;
    if (cible.existe && !cible.reguliere) return cible.dossier ? EISDIR : EINVAL;
    // A file found shorter than it was, which only a hand can do, gets the bytes at its end.
    const std::uint64_t ici = cible.existe ? std::min(position, cible.taille) : 0;
    if (const int erreur =
            disque.ecrireA(cible.chemin, ici, contenu,
                           Proprietes{cible.existe ? cible.mode : disque.modeParDefaut(), {}})) {
        return erreur;
    }
    if (!cible.existe) dossiers.insert(dossierDe(cible.chemin));
    return disque.synchroniserFichier(cible.chemin);
}

BilanEnregistrement enregistrerAvecJournal(Disque& disque, std::span<const Remplacement> fichiers,
                                           const Ajout* ajout) {
    Preparation preparation;
    for (std::size_t i = 0; i < fichiers.size(); ++i) {
        if (const int erreur = preparer(disque, fichiers[i], i, preparation)) {
            annuler(disque, preparation);
            return echec(IssueEnregistrement::echec_preparation, i, erreur);
        }
    }
    std::optional<AjoutJournal> aAjouter;
    if (ajout != nullptr) {
        // Its size now, which no one changes while the save holds the lock; nothing of it is read.
        const Cible cible = disque.examiner(ajout->chemin);
        int refus = cible.erreur;
        if (refus == 0 && cible.existe && !cible.reguliere) refus = cible.dossier ? EISDIR : EINVAL;
        if (refus == 0 && cible.existe) refus = cible.refusEcriture;
        if (refus != 0) {
            annuler(disque, preparation);
            return echec(IssueEnregistrement::echec_preparation, fichiers.size(), refus);
        }
        aAjouter = AjoutJournal{nomDuFichier(ajout->chemin), cible.existe ? cible.taille : 0,
                                ajout->contenu};
    }
    // The prepared files' names must be on the disk before the journal that names them: a
    // journal kept by a power cut that lost one of them would take that rename for done.
    int erreur = synchroniser(disque, preparation.dossiers);
    if (erreur == 0) {
        erreur = disque.creer(CHEMIN_JOURNAL, texteJournal(preparation.renommages, aAjouter),
                              Proprietes{});
    }
    if (erreur == 0) {
        preparation.crees.push_back(CHEMIN_JOURNAL);
        // And the journal, its bytes and its name, before anything is replaced.
        erreur = disque.synchroniserFichier(CHEMIN_JOURNAL);
    }
    if (erreur == 0) erreur = disque.synchroniserDossier(DOSSIER_DONNEES);
    if (erreur != 0) {
        annuler(disque, preparation);
        return echec(IssueEnregistrement::echec_journal, 0, erreur);
    }
    // From here on the save is recorded: what fails is finished by the next session.
    if (aAjouter) {
        if (const int echecAjout = ecrireAjout(disque, ajout->chemin, aAjouter->position,
                                               aAjouter->contenu, preparation.dossiers)) {
            return echec(IssueEnregistrement::echec_validation, fichiers.size(), echecAjout);
        }
    }
    BilanEnregistrement bilan = renommerPrepares(disque, preparation, fichiers.size());
    // A journal left behind names only what is already done: the next session does it again,
    // to the same bytes, and removes it.
    if (bilan.reussi()) (void)disque.supprimer(CHEMIN_JOURNAL);
    return bilan;
}

}  // namespace

BilanEnregistrement enregistrer(Disque& disque, std::span<const Remplacement> fichiers,
                                bool journal) {
    if (!journal) return enregistrerSansJournal(disque, fichiers);
    return enregistrerAvecJournal(disque, fichiers, nullptr);
}

BilanEnregistrement enregistrer(Disque& disque, std::span<const Remplacement> fichiers,
                                const Ajout& ajout) {
    return enregistrerAvecJournal(disque, fichiers, &ajout);
}

namespace {

// Where one rename of a journal acts, once its names are found to be the program's own: the
// prepared file beside the file it replaces, a data file where its link leads, a backup in
// donnee/ itself. None when the journal names something else, or the link cannot be followed.
struct RenommageRepris {
    std::string source;
    std::string cible;
};

std::optional<RenommageRepris> reprise(Disque& disque, const std::string& nomSource,
                                       const std::string& nomCible, int& erreur) {
    const std::vector<std::string> cibles = nomsRemplacables();
    if (std::find(cibles.begin(), cibles.end(), nomCible) == cibles.end()) return std::nullopt;
    std::string cible = std::string(DOSSIER_DONNEES) + "/" + nomCible;
    if (!nomCible.ends_with(".bak")) {
        const Cible donnee = disque.examiner(cible);
        erreur = donnee.erreur;
        if (erreur != 0) return std::nullopt;
        cible = donnee.chemin;
    }
    if (!estTemporaireDe(nomSource, nomDuFichier(cible))) return std::nullopt;
    return RenommageRepris{dossierDe(cible) + "/" + nomSource, cible};
}

// Leftovers of a killed save beside a data file's link target, which the listing of donnee/
// does not see.
void retirerRestesAilleurs(Disque& disque) {
    for (const Description& d : DESCRIPTIONS) {
        const std::string chemin = d.fichier;
        const Cible donnee = disque.examiner(chemin);
        if (donnee.erreur != 0 || !donnee.existe || donnee.chemin == chemin) continue;
        const std::string dossier = dossierDe(donnee.chemin);
        int erreur = 0;
        for (const std::string& nom : disque.lister(dossier, erreur)) {
            if (estTemporaireDe(nom, nomDuFichier(donnee.chemin)))
                (void)disque.supprimer(dossier + "/" + nom);
        }
    }
}

}  // namespace

BilanReprise reprendreEnregistrement(Disque& disque) {
    // A journal holds the bytes a save adds to the record: a manager's many changes among them.
    const Lecture lecture = disque.lire(CHEMIN_JOURNAL, std::size_t{1} << 28, Liens::refuses);
    BilanReprise bilan;
    // A journal that is a link, a folder or anything but a plain file was not written here.
    if (lecture.erreur == ELOOP || lecture.erreur == EISDIR || lecture.erreur == EINVAL) {
        return {IssueReprise::illisible, lecture.erreur};
    }
    // A journal that cannot be read might be complete: undoing it could mix two generations.
    if (lecture.erreur != 0 && lecture.erreur != ENOENT)
        return {IssueReprise::echec, lecture.erreur};
    if (lecture.erreurLecture != 0) return {IssueReprise::echec, lecture.erreurLecture};
    if (lecture.erreur == 0) {
        const Journal journal = lireJournal(lecture.contenu);
        if (!journal.lisible || (journal.ajout && !estAjoutable(journal.ajout->nomCible))) {
            return {IssueReprise::illisible, 0};
        }
        // Every name is checked before anything is touched.
        std::vector<RenommageRepris> renommages;
        for (const auto& [nomSource, nomCible] : journal.renommages) {
            int erreur = 0;
            const std::optional<RenommageRepris> r = reprise(disque, nomSource, nomCible, erreur);
            if (erreur != 0) return {IssueReprise::echec, erreur};
            if (!r) return {IssueReprise::illisible, 0};
            renommages.push_back(*r);
        }
        std::set<std::string> dossiers;
        // An incomplete journal was cut before the addition began: the file is as it was.
        if (journal.complet && journal.ajout) {
            const std::string chemin = std::string(DOSSIER_DONNEES) + "/" + journal.ajout->nomCible;
            if (const int erreur = ecrireAjout(disque, chemin, journal.ajout->position,
                                               journal.ajout->contenu, dossiers)) {
                return {IssueReprise::echec, erreur};
            }
        }
        for (const RenommageRepris& r : renommages) {
            if (!journal.complet) {
                const int erreur = disque.supprimer(r.source);
                if (erreur != 0 && erreur != ENOENT) return {IssueReprise::echec, erreur};
                continue;
            }
            // A rename already done has no source left; one whose source cannot be seen must
            // not be taken for done.
            const Cible prepare = disque.examiner(r.source);
            if (prepare.erreur != 0) return {IssueReprise::echec, prepare.erreur};
            if (!prepare.existe) continue;
            if (const int erreur = disque.renommer(r.source, r.cible)) {
                return {IssueReprise::echec, erreur};
            }
            dossiers.insert(dossierDe(r.cible));
        }
        // The journal goes only once the renames it names are on the disk.
        if (const int erreur = synchroniser(disque, dossiers)) return {IssueReprise::echec, erreur};
        if (const int erreur = disque.supprimer(CHEMIN_JOURNAL); erreur != 0 && erreur != ENOENT) {
            return {IssueReprise::echec, erreur};
        }
        bilan.issue = journal.complet ? IssueReprise::terminee : IssueReprise::annulee;
    }
    int erreur = 0;
    for (const std::string& nom : disque.lister(DOSSIER_DONNEES, erreur)) {
        if (estTemporaire(nom)) (void)disque.supprimer(std::string(DOSSIER_DONNEES) + "/" + nom);
    }
    retirerRestesAilleurs(disque);
    return bilan;
}
