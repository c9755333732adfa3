#pragma once

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/plateforme/disque.hpp"

// One change to a folder's names, which a power cut may undo until that folder is synced: a name
// given a file (created, linked or renamed to), a name taken away, or both at once for a rename.
struct ChangementDeNom {
    std::string dossier;
    std::string ote;   // empty when none
    std::string pose;  // empty when none
    std::string contenu;
    bool contenuDurable = true;  // the bytes of the file named were synced when it was given it
};

// Thrown by the disk in memory to stand for the process being killed right after a step.
struct ProcessusTue {};

// A disk in memory that numbers every step, and can fail one of them with a chosen errno or
// stop the process right after it. Files are whole strings; folders are names; anything else
// (a FIFO, a device) is a "special" entry. Locks behave as the kernel's: a second lock on the
// same thing conflicts even within one process, and a killed process holds none.
class DisqueEnMemoire final : public Disque {
  public:
    DisqueEnMemoire() { dossiers.insert("donnee"); }

    std::map<std::string, std::string> fichiers;
    std::set<std::string> dossiers;
    std::set<std::string> speciaux;
    // Files that may not be written, with the errno that asking gives: EACCES, EPERM, EROFS.
    std::map<std::string, int> lectureSeule;
    std::map<std::string, mode_t> modes;
    // A read of this file fails with this errno once this many bytes have been read.
    std::map<std::string, std::pair<std::size_t, int>> lecturesEnEchec;

    int pasEnEchec = 0;  // the step, counted from 1, that fails; 0 for none
    int pasEchoue = 0;   // the step that did fail, once it came
    // The read at this step, counted from 1, fails with `erreur` once this many bytes are read.
    int pasCoupe = 0;
    std::size_t octetsAvantCoupe = 0;
    int erreur = EIO;
    int pasFatal = 0;  // the step after which the process is killed; 0 for none
    EtatVerrou verrouOccupe = EtatVerrou::pris;  // what locking the folder finds
    std::set<std::uint64_t> octetsOccupes;       // bytes of a lock file held by another process
    // The step, counted from 1, whose lock another process holds, and goes on holding through
    // the step after it: a lock waited for is asked again once the wait has lasted a while.
    int pasOccupe = 0;

    // Every step so far, as "operation path", and whether the data folder's lock was held then.
    std::vector<std::string> pas;
    std::vector<bool> sousVerrou;
    // The locks held: what each one locks ("donnee", "donnee/.verrous@5"), by its token.
    std::map<int, std::string> verrous;
    std::chrono::milliseconds attente{-1};  // what the last lock of the folder would wait

    [[nodiscard]] Lecture lire(const std::string& chemin, std::size_t tailleMax,
                               Liens liens) override;
    // A few bytes at a time, so that every reader meets numbers cut between two pieces.
    [[nodiscard]] OuvertureLecture ouvrirLecture(const std::string& chemin) override;
    [[nodiscard]] Cible examiner(const std::string& chemin) override;
    [[nodiscard]] int creer(const std::string& chemin, std::string_view contenu,
                            const Proprietes& proprietes) override;
    [[nodiscard]] int ecrireA(const std::string& chemin, std::uint64_t position,
                              std::string_view contenu, const Proprietes& proprietes) override;
    [[nodiscard]] int synchroniserFichier(const std::string& chemin) override;
    [[nodiscard]] int lier(const std::string& existant, const std::string& nouveau) override;
    [[nodiscard]] int renommer(const std::string& ancien, const std::string& nouveau) override;
    [[nodiscard]] int synchroniserDossier(const std::string& dossier) override;
    [[nodiscard]] int supprimer(const std::string& chemin) override;
    [[nodiscard]] std::vector<std::string> lister(const std::string& dossier, int& erreur) override;
    [[nodiscard]] int creerDossier(const std::string& dossier) override;
    // The double has a single working folder: going into another is checked and counted, and
    // the paths stay as they were.
    [[nodiscard]] int allerDans(const std::string& dossier) override;
    [[nodiscard]] Verrouillage verrouiller(const std::string& dossier,
                                           std::chrono::milliseconds attente) override;
    [[nodiscard]] Verrouillage verrouillerOctet(const std::string& fichier,
                                                std::uint64_t octet) override;
    void deverrouiller(int jeton) override { verrous.erase(jeton); }
    [[nodiscard]] mode_t modeParDefaut() override { return 0644; }

    // The names in `dossier`, in order.
    [[nodiscard]] std::vector<std::string> noms(const std::string& dossier = "donnee") const;

    // What a power cut would keep. A new file's bytes are on the disk once synchroniserFichier()
    // is done, and a power cut before it leaves any name it had kept on an empty file; its names
    // are only on the disk once its folder is synced. `durables` is the disk as the last syncs
    // left it, from the files as they stood at the first step.
    std::map<std::string, std::string> durables;
    std::vector<ChangementDeNom> nonSynchronises;
    std::set<std::string> contenusNonSynchronises;  // the files whose bytes are not synced yet
    // Writes into a file already there that no sync has confirmed yet: where each began, and
    // what it wrote. A power cut keeps the whole of one or, as a torn write, its first half.
    struct EcritureNonSynchronisee {
        std::string chemin;
        std::uint64_t position;
        std::string contenu;
    };
    std::vector<EcritureNonSynchronisee> ecrituresNonSynchronisees;
    // Cuts the power now: the files become the durable ones with, in order, each change not yet
    // synced that `garder` keeps (given its rank among them, the writes ranked after the names);
    // the locks are gone.
    void couperCourant(const std::function<bool(std::size_t)>& garder);

  private:
    // Counts a step; true when it is the one to fail.
    [[nodiscard]] bool compter(const char* operation, const std::string& chemin);
    // Kills the process when the step just done is the fatal one.
    void apres();
    [[nodiscard]] bool existe(const std::string& chemin) const;
    [[nodiscard]] bool tient(const std::string& quoi) const;
    [[nodiscard]] bool occupeIci() const;
    [[nodiscard]] Verrouillage prendre(const std::string& quoi);
    void noter(const std::string& dossier, const std::string& ote, const std::string& pose);
    // A name made durable: the file it names, or an empty one if that file's bytes were not synced.
    void rendreDurable(const ChangementDeNom& changement);
    // The bytes of the file now named `nouveau` are those named `ancien`, synced or not.
    void suivreContenu(const std::string& ancien, const std::string& nouveau);
    // How many bytes a read of the file at this step gets before it fails, and with what errno.
    [[nodiscard]] std::pair<std::size_t, int> coupure(const std::string& chemin);
    int prochainJeton_ = 1;
};
