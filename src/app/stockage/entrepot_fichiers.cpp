#include "app/stockage/entrepot_fichiers.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/stockage/chemins.hpp"
#include "app/stockage/enregistrement.hpp"
#include "app/stockage/format_ventes.hpp"
#include "app/stockage/formats.hpp"
#include "app/stockage/fusion.hpp"

namespace {

// Another session holds the data folder's lock only while it loads or saves: what comes within
// a second goes unremarked, and the wait ends after ten.
constexpr std::chrono::milliseconds ATTENTE_DISCRETE = std::chrono::seconds(1);
constexpr std::chrono::milliseconds ATTENTE_DONNEES = std::chrono::seconds(10);
// A password file holds one short word and a number: anything larger is not one.
constexpr std::size_t TAILLE_MAX_MDP = 4096;
// The most of the client file, after the records a kiosk's read took, that its save carries over.
constexpr std::size_t TAILLE_MAX_RESTE = 1 << 20;

// In the lock file: byte 0 for the manager, then one byte for each client number.
constexpr std::uint64_t OCTET_RESPONSABLE = 0;
std::uint64_t octetClient(int32_t numClient) {
    return 1 + static_cast<std::uint64_t>(static_cast<uint32_t>(numClient));
}

Acces refusAcces(Acces::Refus sorte, int erreur = 0) {
    return {sorte, erreur, {}};
}

Acces accesDuVerrou(const Verrouillage& verrou, Acces::Refus siOccupe) {
    switch (verrou.etat) {
        case EtatVerrou::pris:
        case EtatVerrou::absent:
            return {};
        case EtatVerrou::occupe:
            return refusAcces(siOccupe);
        case EtatVerrou::impossible:
            break;
    }
    return refusAcces(Acces::Refus::verrou, verrou.erreur);
}

// An interrupted save finished or undone, or why the session must not go on.
Acces reprendre(Disque& disque) {
    const BilanReprise reprise = reprendreEnregistrement(disque);
    switch (reprise.issue) {
        case IssueReprise::echec:
            return refusAcces(Acces::Refus::reprise, reprise.erreur);
        case IssueReprise::illisible:
            return refusAcces(Acces::Refus::journalIllisible);
        case IssueReprise::rien:
        case IssueReprise::terminee:
        case IssueReprise::annulee:
            break;
    }
    return {};
}

// Hands on a data file's bytes but for a number that a failed read may have cut: the end of
// each piece after its last blank waits for the next piece, and is dropped if the next read
// fails, so that "40.00" cut after "4" is never taken for 4. A run without a blank longer than
// any number goes on as it is.
class SansNombreCoupe final : public SourceOctets {
  public:
    explicit SansNombreCoupe(FichierEnLecture& fichier) : fichier_(fichier) {}
    [[nodiscard]] bool peutAttendre() const override { return false; }

    [[nodiscard]] std::string_view suivants() override {
        donnes_.clear();
        for (;;) {
            const std::string_view morceau = fichier_.suivants();
            if (morceau.empty()) {
                if (fichier_.erreurLecture() == 0) donnes_.swap(retenus_);
                retenus_.clear();
                return donnes_;
            }
            retenus_.append(morceau);
            const auto blanc = retenus_.find_last_of(BLANCS);
            const std::size_t fin = retenus_.size() > RETENUE_MAX ? retenus_.size()
                                    : blanc == std::string::npos  ? 0
                                                                  : blanc + 1;
            if (fin == 0) continue;
            donnes_.assign(retenus_, 0, fin);
            retenus_.erase(0, fin);
            return donnes_;
        }
    }

  private:
    static constexpr std::size_t RETENUE_MAX = 1 << 16;
    FichierEnLecture& fichier_;
    std::string retenus_;
    std::string donnes_;
};

// What reading one data file into its table found.
struct LectureFichier {
    Chargement chargement;
    int erreurLecture = 0;       // a read failed part-way: the table holds what came before it
    std::size_t debutNonLu = 0;  // where the first record not taken begins, in bytes
};

template <typename Table>
LectureFichier lireFichier(Disque& disque, const char* chemin, Table& table, int32_t capacite) {
    OuvertureLecture ouverture = disque.ouvrirLecture(chemin);
    LectureFichier lecture;
    if (ouverture.erreur != 0) {
        lecture.chargement.erreur = ouverture.erreur;
        return lecture;
    }
    SansNombreCoupe source(*ouverture.fichier);
    lecture.chargement = decoder(source, table, capacite, &lecture.debutNonLu);
    lecture.erreurLecture = ouverture.fichier->erreurLecture();
    if (lecture.erreurLecture != 0) lecture.chargement.complet = false;
    return lecture;
}

// The client file as it stands, for a save that applies its changes to it; none with the
// errno when it cannot be read whole, since changes applied to part of it would drop the rest.
struct ClientsCourants {
    TableClients table{};
    bool complet = false;
    int erreur = 0;
    std::size_t debutNonLu = 0;  // where the records not taken begin, when not complet
};

ClientsCourants clientsCourants(Disque& disque) {
    ClientsCourants courants;
    const Description& clients = description(Donnee::clients);
    const LectureFichier lecture =
        lireFichier(disque, clients.fichier, courants.table, clients.capacite);
    const int ouverture = lecture.chargement.erreur;
    if (ouverture == ENOENT) {
        courants.complet = true;  // nothing left out, nothing to keep
        return courants;
    }
    courants.erreur = ouverture != 0 ? ouverture : lecture.erreurLecture;
    courants.table.nb = lecture.chargement.lignes();
    courants.complet = lecture.chargement.complet;
    courants.debutNonLu = lecture.debutNonLu;
    return courants;
}

// The client file's bytes from `debut` to its end; none when they are more than
// TAILLE_MAX_RESTE or cannot be read.
std::optional<std::string> resteNonLu(Disque& disque, std::size_t debut) {
    OuvertureLecture ouverture = disque.ouvrirLecture(description(Donnee::clients).fichier);
    if (ouverture.erreur != 0) return std::nullopt;
    // A rest too large is known without reading it.
    if (ouverture.taille > debut && ouverture.taille - debut > TAILLE_MAX_RESTE)
        return std::nullopt;
    std::string reste;
    std::size_t passes = 0;
    for (std::string_view morceau = ouverture.fichier->suivants(); !morceau.empty();
         morceau = ouverture.fichier->suivants()) {
        const std::size_t saut = std::min(morceau.size(), debut - passes);
        passes += saut;
        morceau.remove_prefix(saut);
        if (reste.size() + morceau.size() > TAILLE_MAX_RESTE) return std::nullopt;
        reste.append(morceau);
    }
    if (ouverture.fichier->erreurLecture() != 0 || passes < debut) return std::nullopt;
    return reste;
}

Ecriture echecDeLecture(int erreur) {
    Ecriture ecriture;
    ecriture.issue = Ecriture::Issue::lecture;
    ecriture.enEchec = Donnee::clients;
    ecriture.erreur = erreur;
    return ecriture;
}

Ecriture refusee(const Acces& acces) {
    Ecriture ecriture;
    ecriture.issue = Ecriture::Issue::refusee;
    ecriture.acces = acces;
    return ecriture;
}

// The client rows as they stand once the save has the data folder's lock (`acces`), for it to
// apply its changes to; none, with why in `ecriture`, when they cannot be read whole.
std::optional<ClientsCourants> relireClients(Disque& disque, const Acces& acces,
                                             Ecriture& ecriture) {
    if (!acces.accorde()) {
        ecriture = refusee(acces);
        return std::nullopt;
    }
    ClientsCourants courants = clientsCourants(disque);
    if (courants.erreur != 0) {
        ecriture = echecDeLecture(courants.erreur);
        return std::nullopt;
    }
    return courants;
}

struct Fichier {
    Donnee donnee;
    Remplacement remplacement;
};

// The file of `donnee` holding `contenu`; its former version kept as NAME.bak with `garderAncien`.
Fichier fichierDe(Donnee donnee, std::string contenu, bool garderAncien) {
    const Description& d = description(donnee);
    std::optional<mode_t> mode;
    if (d.secret) mode = mode_t{0600};
    return {donnee, {d.fichier, std::move(contenu), garderAncien, mode}};
}

// Replaces the files and adds `ajout` to the record, all or nothing when there are several, and
// says how it went.
Ecriture enregistrerFichiers(Disque& disque, std::span<const Fichier> fichiers,
                             const std::optional<Ajout>& ajout = std::nullopt) {
    std::vector<Remplacement> remplacements;
    for (const Fichier& f : fichiers)
        remplacements.push_back(f.remplacement);
    const BilanEnregistrement bilan = ajout
                                          ? enregistrer(disque, remplacements, *ajout)
                                          : enregistrer(disque, remplacements, fichiers.size() > 1);
    Ecriture ecriture;
    ecriture.erreur = bilan.erreur;
    ecriture.enEchec =
        bilan.enEchec < fichiers.size() ? fichiers[bilan.enEchec].donnee : Donnee::ventes;
    switch (bilan.issue) {
        case IssueEnregistrement::reussi:
            break;
        case IssueEnregistrement::echec_preparation:
            ecriture.issue = Ecriture::Issue::preparation;
            return ecriture;
        case IssueEnregistrement::echec_journal:
            ecriture.issue = Ecriture::Issue::journal;
            return ecriture;
        case IssueEnregistrement::echec_validation:
            ecriture.issue = Ecriture::Issue::interrompue;
            return ecriture;
    }
    for (std::size_t i = 0; i < fichiers.size(); ++i)
        ecriture.ancienConserve[indice(fichiers[i].donnee)] = bilan.ancienConserve[i];
    ecriture.erreurSynchro = bilan.erreurSynchro;
    return ecriture;
}

Fichier fichierClients(const ClientsCourants& courants) {
    return fichierDe(Donnee::clients, encoder(courants.table), !courants.complet);
}

// A kiosk changes one kitty, so it loses nothing it did not load: what its read did not take (a
// malformed line and all after it, or the records beyond the capacity) follows the rows as it
// stands, and nothing needs keeping aside. A rest too large or unreadable is kept in the backup,
// as a manager's save keeps it.
Fichier fichierClientsKiosque(Disque& disque, const ClientsCourants& courants) {
    if (courants.complet) return fichierClients(courants);
    const std::optional<std::string> reste = resteNonLu(disque, courants.debutNonLu);
    if (!reste) return fichierClients(courants);
    return fichierDe(Donnee::clients, encoder(courants.table) + *reste, false);
}

}  // namespace

// ---- the session's start ----

Verrouillage EntrepotFichiers::verrouillerDonnees() {
    const Verrouillage verrou = disque_.verrouiller(DOSSIER_DONNEES, ATTENTE_DISCRETE);
    if (verrou.etat != EtatVerrou::occupe) return verrou;
    if (attente_ != nullptr) attente_->attendreDonnees();
    return disque_.verrouiller(DOSSIER_DONNEES, ATTENTE_DONNEES - ATTENTE_DISCRETE);
}

Acces EntrepotFichiers::ouvrir(SorteSession sorte) {
    VerrouTenu donnees;
    const Verrouillage verrou = verrouillerDonnees();
    if (const Acces acces = accesDuVerrou(verrou, Acces::Refus::donneesOccupees); !acces.accorde())
        return acces;
    if (verrou.etat == EtatVerrou::pris) donnees = VerrouTenu(disque_, verrou.jeton);
    if (sorte == SorteSession::responsable) {
        const Verrouillage place = disque_.verrouillerOctet(CHEMIN_VERROUS, OCTET_RESPONSABLE);
        const Acces acces = accesDuVerrou(place, Acces::Refus::responsableOccupe);
        if (!acces.accorde()) return acces;
        if (place.etat == EtatVerrou::pris) session_ = VerrouTenu(disque_, place.jeton);
    }
    if (donnees.tenu()) {
        if (const Acces acces = reprendre(disque_); !acces.accorde()) return acces;
    }
    donnees_ = std::move(donnees);
    return {};
}

Acces EntrepotFichiers::prendreDonnees(VerrouTenu& tenu) {
    const Verrouillage verrou = verrouillerDonnees();
    if (const Acces acces = accesDuVerrou(verrou, Acces::Refus::donneesOccupees); !acces.accorde())
        return acces;
    if (verrou.etat != EtatVerrou::pris) return {};
    tenu = VerrouTenu(disque_, verrou.jeton);
    return reprendre(disque_);
}

template <typename Table>
Chargement EntrepotFichiers::chargerFichier(Donnee donnee, Table& table, int32_t capacite) {
    const Chargement resultat =
        lireFichier(disque_, description(donnee).fichier, table, capacite).chargement;
    complets_[indice(donnee)] = resultat.complet;
    return resultat;
}

Chargement EntrepotFichiers::charger(TableArticles& table, int32_t capacite) {
    return chargerFichier(Donnee::articles, table, capacite);
}

Chargement EntrepotFichiers::charger(TableClients& table, int32_t capacite) {
    return chargerFichier(Donnee::clients, table, capacite);
}

Chargement EntrepotFichiers::charger(TableReductions& table, int32_t capacite) {
    return chargerFichier(Donnee::reductions, table, capacite);
}

// ---- a client session ----

Reservation EntrepotFichiers::reserverClient(int32_t numClient) {
    Reservation reservation;
    const Verrouillage verrou = disque_.verrouillerOctet(CHEMIN_VERROUS, octetClient(numClient));
    reservation.acces = accesDuVerrou(verrou, Acces::Refus::verrou);
    if (verrou.etat == EtatVerrou::occupe) reservation.issue = Reservation::Issue::occupee;
    if (!reservation.acces.accorde()) return reservation;
    VerrouTenu client;
    if (verrou.etat == EtatVerrou::pris) client = VerrouTenu(disque_, verrou.jeton);

    // The row as it stands now that no other kiosk can change it: the balance the session
    // works from, and the state the manager may have changed since the session loaded.
    VerrouTenu donnees;
    reservation.acces = prendreDonnees(donnees);
    if (!reservation.acces.accorde()) return reservation;
    const ClientsCourants courants = clientsCourants(disque_);
    if (courants.erreur != 0) {
        reservation.acces = refusAcces(Acces::Refus::lecture, courants.erreur);
        return reservation;
    }
    const TableClients& table = courants.table;
    const int32_t ligne = premiereLigneAvec(table.numClient, table.nb, numClient);
    if (ligne < 0) {
        reservation.issue = Reservation::Issue::absente;
        return reservation;
    }
    reservation.issue = Reservation::Issue::accordee;
    reservation.cagnotte = table.cagnotte[rang(ligne)];
    reservation.etat = table.etat[rang(ligne)];
    session_ = std::move(client);
    return reservation;
}

SauvegardeCagnotte EntrepotFichiers::enregistrerCagnotte(int32_t numClient, float depart,
                                                         float final, const Vente* vente) {
    SauvegardeCagnotte sauvegarde;
    VerrouTenu verrou;
    std::optional<ClientsCourants> courants =
        relireClients(disque_, prendreDonnees(verrou), sauvegarde.ecriture);
    if (!courants) return sauvegarde;
    Mouvement mouvement;
    mouvement.avant = cagnotteDe(courants->table, numClient);
    sauvegarde.cagnotte = fusionnerCagnotte(courants->table, numClient, depart, final);
    mouvement.applique = sauvegarde.cagnotte == IssueCagnotte::enregistree;
    mouvement.apres = cagnotteDe(courants->table, numClient);
    const Fichier fichier = fichierClientsKiosque(disque_, *courants);
    std::optional<Ajout> ajout;
    if (vente != nullptr) {
        ajout = Ajout{description(Donnee::ventes).fichier,
                      encoderVente(caisse_, maintenant(), *vente, mouvement)};
    }
    sauvegarde.ecriture =
        enregistrerFichiers(disque_, std::span<const Fichier>(&fichier, 1), ajout);
    return sauvegarde;
}

// ---- a manager session ----

SauvegardeResponsable EntrepotFichiers::enregistrerResponsable(
    const ChangementsResponsable& changements) {
    SauvegardeResponsable sauvegarde;
    VerrouTenu verrou;
    std::optional<ClientsCourants> courants =
        relireClients(disque_, prendreDonnees(verrou), sauvegarde.ecriture);
    if (!courants) return sauvegarde;
    const std::time_t instant = maintenant();
    std::string changes;
    std::size_t numero = 0;
    for (const OperationClient& operation : changements.operations) {
        Mouvement mouvement;
        mouvement.avant = cagnotteDe(courants->table, operation.numClient);
        const RefusOperation refusOperation = appliquer(courants->table, operation);
        if (refusOperation != RefusOperation::aucun)
            sauvegarde.refusees.push_back({refusOperation, operation.numClient});
        mouvement.applique = refusOperation == RefusOperation::aucun;
        mouvement.apres = cagnotteDe(courants->table, operation.numClient);
        changes += encoderChangement(caisse_, instant, ++numero, operation, mouvement);
    }
    std::optional<Ajout> ajout;
    if (!changes.empty()) ajout = Ajout{description(Donnee::ventes).fichier, std::move(changes)};
    const std::array<Fichier, 3> fichiers = {
        fichierDe(Donnee::articles, encoder(changements.articles),
                  !complets_[indice(Donnee::articles)]),
        fichierClients(*courants),
        fichierDe(Donnee::reductions, encoder(changements.reductions),
                  !complets_[indice(Donnee::reductions)])};
    sauvegarde.ecriture = enregistrerFichiers(disque_, fichiers, ajout);
    return sauvegarde;
}

// ---- the record ----

std::time_t EntrepotFichiers::maintenant() const {
    return caisse_.maintenant != nullptr ? caisse_.maintenant() : std::time(nullptr);
}

LectureVentes EntrepotFichiers::lireVentes(ReceveurVentes& receveur) {
    LectureVentes lecture;
    const char* chemin = description(Donnee::ventes).fichier;
    std::uint64_t taille = 0;
    OuvertureLecture ouverture;
    {
        // Under the lock, a save cut part-way is finished first: what is read is whole.
        VerrouTenu verrou;
        lecture.acces = prendreDonnees(verrou);
        if (!lecture.acces.accorde()) return lecture;
        const Cible cible = disque_.examiner(chemin);
        lecture.erreur = cible.erreur;
        if (lecture.erreur != 0 || !cible.existe) return lecture;
        taille = cible.taille;
        ouverture = disque_.ouvrirLecture(chemin);
    }
    lecture.erreur = ouverture.erreur;
    if (lecture.erreur != 0) return lecture;
    ::lireVentes(*ouverture.fichier, taille, receveur);
    lecture.erreur = ouverture.fichier->erreurLecture();
    return lecture;
}

// ---- the password ----

LectureMotDePasse EntrepotFichiers::lireMotDePasse() {
    const Lecture fichier =
        disque_.lire(description(Donnee::motDePasse).fichier, TAILLE_MAX_MDP, Liens::suivis);
    if (fichier.erreur != 0 || fichier.erreurLecture != 0) return {};
    return {{}, true, decoder(fichier.contenu)};
}

Ecriture EntrepotFichiers::enregistrerMotDePasse(const MotDePasseStocke& mdp) {
    VerrouTenu verrou;
    if (const Acces acces = prendreDonnees(verrou); !acces.accorde()) return refusee(acces);
    const Fichier fichier = fichierDe(Donnee::motDePasse, encoder(mdp), false);
    return enregistrerFichiers(disque_, std::span<const Fichier>(&fichier, 1));
}

// ---- a copy of a whole shop ----

Exportation EntrepotFichiers::exporter() {
    Exportation exportation;
    exportation.acces = ouvrir(SorteSession::client);
    if (exportation.acces.accorde()) {
        chargerTables(*this, exportation.donnees, exportation.chargements);
        finirChargement();
        LectureMotDePasse lecture = lireMotDePasse();
        exportation.chargements[indice(Donnee::motDePasse)] = lecture.commeChargement();
        if (lecture.stocke) exportation.donnees.motDePasse = std::move(*lecture.stocke);
        // The record whole: a copy takes all of it or nothing.
        Lecture ventes = disque_.lire(description(Donnee::ventes).fichier, SIZE_MAX, Liens::suivis);
        Chargement& chargement = exportation.chargements[indice(Donnee::ventes)];
        if (ventes.erreur == ENOENT) ventes.erreur = 0;
        chargement.erreur = ventes.erreur != 0 ? ventes.erreur : ventes.erreurLecture;
        chargement.nb = chargement.erreur == 0 ? 1 : -1;
        chargement.complet = chargement.erreur == 0;
        exportation.donnees.ventes = std::move(ventes.contenu);
    }
    fermer();
    return exportation;
}

Importation EntrepotFichiers::importer(const DonneesBoutique& donnees) {
    Importation importation;
    VerrouTenu verrou;
    if (const Acces acces = prendreDonnees(verrou); !acces.accorde()) {
        importation.ecriture = refusee(acces);
    } else {
        std::vector<Fichier> fichiers;
        pourChaqueTable(donnees, [&](const auto& table) {
            fichiers.push_back(fichierDe(donneeDe(table), encoder(table), false));
        });
        fichiers.push_back(fichierDe(Donnee::motDePasse, encoder(donnees.motDePasse), false));
        // The record too, but for an empty one where there was none.
        if (!donnees.ventes.empty() || disque_.examiner(description(Donnee::ventes).fichier).existe)
            fichiers.push_back(fichierDe(Donnee::ventes, donnees.ventes, false));
        importation.ecriture = enregistrerFichiers(disque_, fichiers);
    }
    if (!importation.ecriture.reussie()) importation.issue = Importation::Issue::echec;
    return importation;
}

void EntrepotFichiers::fermer() {
    donnees_.liberer();
    session_.liberer();
}
