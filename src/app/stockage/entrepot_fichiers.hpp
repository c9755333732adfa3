#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <utility>

#include "app/entrepot.hpp"
#include "app/plateforme/disque.hpp"

// The shop's data as the text files of donnee/, through the disk seam. Several sessions share
// the folder: a short lock on the folder while one loads or saves, a byte of donnee/.verrous
// for the manager and one for each client number for as long as a session holds them. Saves
// read the client file again and apply their changes to it as it stands.
class EntrepotFichiers final : public Entrepot {
  public:
    // Its records are stamped with `caisse`.
    EntrepotFichiers(Disque& disque, Caisse caisse, Attente* attente = nullptr)
        : disque_(disque), caisse_(std::move(caisse)), attente_(attente) {}
    // The disk it works on, where a base's engine keeps the saves the base did not take too.
    [[nodiscard]] Disque& disque() { return disque_; }
    ~EntrepotFichiers() override { fermer(); }

    [[nodiscard]] Acces ouvrir(SorteSession sorte) override;
    [[nodiscard]] Chargement charger(TableArticles& table, int32_t capacite) override;
    [[nodiscard]] Chargement charger(TableClients& table, int32_t capacite) override;
    [[nodiscard]] Chargement charger(TableReductions& table, int32_t capacite) override;
    void finirChargement() override { donnees_.liberer(); }

    [[nodiscard]] Reservation reserverClient(int32_t numClient) override;
    [[nodiscard]] SauvegardeCagnotte enregistrerCagnotte(int32_t numClient, float depart,
                                                         float final, const Vente* vente) override;
    [[nodiscard]] SauvegardeResponsable enregistrerResponsable(
        const ChangementsResponsable& changements) override;
    // The record up to its size once an interrupted save is finished; the tills may add to it
    // meanwhile.
    [[nodiscard]] LectureVentes lireVentes(ReceveurVentes& receveur) override;

    [[nodiscard]] LectureMotDePasse lireMotDePasse() override;
    [[nodiscard]] Ecriture enregistrerMotDePasse(const MotDePasseStocke& mdp) override;

    // The files as a client session loads them.
    [[nodiscard]] Exportation exporter() override;
    // Replaces every file, all or nothing: nothing of the former files is kept, since the copy
    // holds every row.
    [[nodiscard]] Importation importer(const DonneesBoutique& donnees) override;

    void fermer() override;

  private:
    // The data folder's lock, saying so when it has been waited for a while.
    [[nodiscard]] Verrouillage verrouillerDonnees();
    // The data folder's lock, and an interrupted save finished or undone under it.
    [[nodiscard]] Acces prendreDonnees(VerrouTenu& verrou);
    template <typename Table>
    [[nodiscard]] Chargement chargerFichier(Donnee donnee, Table& table, int32_t capacite);

    // When the records are stamped.
    [[nodiscard]] std::time_t maintenant() const;

    Disque& disque_;
    Caisse caisse_;
    Attente* attente_;
    VerrouTenu donnees_;  // the data folder's, while the session loads
    VerrouTenu session_;  // the manager's, or the session client's
    // Whether each file was loaded whole; one that was not keeps its former version at the save.
    std::array<bool, NB_DONNEES> complets_{};
};
