#pragma once

#include "app/plateforme/disque.hpp"

// The disk of the running process, through POSIX calls.
class DisquePosix final : public Disque {
  public:
    DisquePosix() = default;
    ~DisquePosix() override;
    DisquePosix(const DisquePosix&) = delete;
    DisquePosix& operator=(const DisquePosix&) = delete;

    [[nodiscard]] Lecture lire(const std::string& chemin, std::size_t tailleMax) override;
    [[nodiscard]] Cible examiner(const std::string& chemin) override;
    [[nodiscard]] int creer(const std::string& chemin, std::string_view contenu,
                            const Proprietes& proprietes) override;
    [[nodiscard]] int lier(const std::string& existant, const std::string& nouveau) override;
    [[nodiscard]] int renommer(const std::string& ancien, const std::string& nouveau) override;
    [[nodiscard]] int synchroniserDossier(const std::string& dossier) override;
    [[nodiscard]] int supprimer(const std::string& chemin) override;
    [[nodiscard]] std::vector<std::string> lister(const std::string& dossier, int& erreur) override;
    [[nodiscard]] Verrouillage verrouiller(const std::string& dossier) override;
    void deverrouiller() override;
    [[nodiscard]] mode_t modeParDefaut() override;

  private:
    int verrou_ = -1;  // the locked folder, open for as long as the lock is held
};
