#pragma once

#include <map>

#include "app/plateforme/disque.hpp"

// The disk of the running process, through POSIX calls.
class DisquePosix final : public Disque {
  public:
    DisquePosix() = default;
    DisquePosix(const DisquePosix&) = delete;
    DisquePosix& operator=(const DisquePosix&) = delete;
    ~DisquePosix() override;

    [[nodiscard]] Lecture lire(const std::string& chemin, std::size_t tailleMax,
                               Liens liens) override;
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
    [[nodiscard]] int allerDans(const std::string& dossier) override;
    // Polls without blocking, with pauses that double from 1 ms up to 16 ms; an `attente` of zero
    // tries once.
    [[nodiscard]] Verrouillage verrouiller(const std::string& dossier,
                                           std::chrono::milliseconds attente) override;
    [[nodiscard]] Verrouillage verrouillerOctet(const std::string& fichier,
                                                std::uint64_t octet) override;
    // A lock is an open file description of its own: closing it releases the lock.
    void deverrouiller(int jeton) override;
    // Under a umask of 022, gives 0666 & ~022 = 0644.
    [[nodiscard]] mode_t modeParDefaut() override;

  private:
    // Closes the file created under this name and not synced yet, if there is one.
    void oublier(const std::string& chemin);

    // The files created and not synced yet, kept open: the descriptor that wrote a file may
    // sync it whatever its mode lets its owner open.
    std::map<std::string, int> nonSynchronises_;
};
