/*
 * Guards the data folder with locks and writes a session's changes into it. Opening a session
 * takes the folder lock, finishes any interrupted save, then hands the lock to the session so that
 * loading happens under it. Saves take the lock again and go through the same recovery before
 * writing. Client rows are reread from disk at that point and the session's changes applied to
 * them, so what other sessions saved in the meantime is not overwritten by an old copy. Failures
 * are printed and also recorded through noterEchec.
 */
#include "app/core_logic/stockage.hpp"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "app/core_logic/chemins.hpp"
#include "app/core_logic/client.hpp"

namespace {

// Another session holds the data folder's lock only while it loads or saves.
constexpr std::chrono::milliseconds ATTENTE_DONNEES = std::chrono::seconds(10);

// In the lock file: byte 0 for the manager, then one byte for each client number.
constexpr std::uint64_t OCTET_RESPONSABLE = 0;
// Client 0 gets byte 1 and client 41 byte 42. Going through uint32_t first matters for negative
// numbers: -1 gives 4294967296, whereas widening it directly would wrap round to 0, the manager's
// byte.
std::uint64_t octetClient(int32_t numClient) {
    return 1 + static_cast<std::uint64_t>(static_cast<uint32_t>(numClient));
}

constexpr std::string_view AUCUNE_MODIFICATION =
    "Aucune modification n'a été enregistrée : les fichiers de donnee/ sont restés tels "
    "qu'ils étaient.\n";

// Returns a copy, since the buffer behind strerror may be overwritten by a later call.
std::string texteSysteme(int erreur) {
    return std::strerror(erreur);
}

void signalerEchecFichier(Terminal& t, const Sauvegarde& sauvegarde, int erreur) {
    if (sauvegarde.echec.empty()) {
        t.signaler(rapportFopen(erreur));
    } else {
        t.signaler(sauvegarde.echec);
    }
}

}  // namespace

std::string rapportFopen(int erreur) {
    return "fopen: " + texteSysteme(erreur) + "\n";
}

// ---- the session's start ----

SessionStockage Stockage::ouvrirSession(Terminal& t) {
    return ouvrir(t, false);
}

SessionStockage Stockage::ouvrirSessionResponsable(Terminal& t) {
    return ouvrir(t, true);
}

// `ouverte_` is set at the very end, so each early return hands back a session that is not open,
// its reason already printed. A missing folder does not stop the opening: the session then goes on
// without locks.
SessionStockage Stockage::ouvrir(Terminal& t, bool responsable) {
    SessionStockage session(*this);
    std::optional<VerrouTenu> donnees = verrouillerDonnees(t);
    if (!donnees) return session;
    if (responsable) {
        const Verrouillage verrou = disque_.verrouillerOctet(CHEMIN_VERROUS, OCTET_RESPONSABLE);
        switch (verrou.etat) {
            case EtatVerrou::pris:
                session.session_ = VerrouTenu(disque_, verrou.jeton);
                break;
            case EtatVerrou::absent:
                break;
            case EtatVerrou::occupe:
                t.signaler("Une autre session responsable est en cours. Réessayez plus tard.\n");
                noterEchec();
                return session;
            case EtatVerrou::impossible:
                signalerVerrouImpossible(t, verrou.erreur);
                return session;
        }
    }
    // Recovery runs before the session can load anything, so that loading does not see a
    // half-finished save. It is skipped when there is no folder and therefore no lock held.
    if (donnees->tenu() && !reprendre(t)) return session;
    session.donnees_ = std::move(*donnees);
    session.ouverte_ = true;
    return session;
}

// Three outcomes: a held lock, an empty VerrouTenu when there is no folder, and nullopt when the
// caller must give up. Having a value means "go on"; tenu() tells whether a lock is really held.
std::optional<VerrouTenu> Stockage::verrouillerDonnees(Terminal& t) {
    const Verrouillage verrou = disque_.verrouiller(DOSSIER_DONNEES, ATTENTE_DONNEES);
    switch (verrou.etat) {
        case EtatVerrou::pris:
            return VerrouTenu(disque_, verrou.jeton);
        case EtatVerrou::absent:
            return VerrouTenu();
        case EtatVerrou::occupe:
            t.signaler("Les données sont utilisées par une autre session. Réessayez plus tard.\n");
            noterEchec();
            return std::nullopt;
        case EtatVerrou::impossible:
            break;
    }
    signalerVerrouImpossible(t, verrou.erreur);
    return std::nullopt;
}

// Call it with the folder lock held, as it may rewrite data files. Finding nothing to finish
// counts as success.
bool Stockage::reprendre(Terminal& t) {
    const BilanReprise reprise = reprendreEnregistrement(disque_);
    if (reprise.issue != IssueReprise::echec) return true;
    t.signaler("Impossible de terminer l'enregistrement interrompu de donnee/ : " +
               texteSysteme(reprise.erreur) + ".\n");
    noterEchec();
    return false;
}

// The way into a save: a save interrupted earlier is completed before the files are read again or
// replaced.
std::optional<VerrouTenu> Stockage::prendreDonnees(Terminal& t) {
    std::optional<VerrouTenu> verrou = verrouillerDonnees(t);
    if (verrou && verrou->tenu() && !reprendre(t)) return std::nullopt;
    return verrou;
}

void Stockage::signalerVerrouImpossible(Terminal& t, int erreur) {
    t.signaler("Impossible de verrouiller donnee/ : " + texteSysteme(erreur) + ".\n");
    noterEchec();
}

// ---- saves ----

bool Stockage::enregistrer(Terminal& t, std::span<const Sauvegarde> fichiers) {
    // `verrou` stays in scope until the write has returned. Releasing it earlier would let another
    // session in between recovery and writing.
    const std::optional<VerrouTenu> verrou = prendreDonnees(t);
    if (!verrou) {
        if (fichiers.size() > 1) t.signaler(AUCUNE_MODIFICATION);
        return false;
    }
    return enregistrerSousVerrou(t, fichiers);
}

// The caller must already have been through prendreDonnees. One file is replaced without a
// journal; several use one, so that they change together or can be completed later.
bool Stockage::enregistrerSousVerrou(Terminal& t, std::span<const Sauvegarde> fichiers) {
    std::vector<Remplacement> remplacements;
    // Same order as `fichiers`: the indexes in the result, `enEchec` and `ancienConserve`, are
    // used on `fichiers` below.
    for (const Sauvegarde& s : fichiers)
        remplacements.push_back(s.fichier);
    const bool journal = fichiers.size() > 1;
    const BilanEnregistrement bilan = ::enregistrer(disque_, remplacements, journal);
    switch (bilan.issue) {
        case IssueEnregistrement::reussi:
            break;
        case IssueEnregistrement::echec_preparation:
            signalerEchecFichier(t, fichiers[bilan.enEchec], bilan.erreur);
            [[fallthrough]];
        case IssueEnregistrement::echec_journal:
            if (journal) t.signaler(AUCUNE_MODIFICATION);
            noterEchec();
            return false;
        // Here false does not mean that the files are unchanged: the save is left for reprendre to
        // finish when the next session opens.
        case IssueEnregistrement::echec_validation:
            signalerEchecFichier(t, fichiers[bilan.enEchec], bilan.erreur);
            t.signaler("L'enregistrement sera terminé à l'ouverture de la prochaine session.\n");
            noterEchec();
            return false;
    }
    for (std::size_t i = 0; i < fichiers.size(); ++i) {
        if (!bilan.ancienConserve[i]) continue;
        const std::string& chemin = fichiers[i].fichier.chemin;
        t.signaler("Attention : des enregistrements de " + chemin +
                   " n'ont pas pu être lus ; l'ancien fichier est conservé dans " + chemin +
                   ".bak.\n");
    }
    // The save still counts as done. The error is kept for signalerEnAttente, and a later save
    // without error does not erase it.
    if (bilan.erreurSynchro != 0) erreurSynchro_ = bilan.erreurSynchro;
    return true;
}

void Stockage::signalerEnAttente(Terminal& t) {
    if (erreurSynchro_ == 0) return;
    t.signaler("Attention : l'écriture de donnee/ sur le disque n'est pas confirmée (" +
               texteSysteme(erreurSynchro_) + ").\n");
    // Cleared so that one unconfirmed write is announced once, however often this is called.
    erreurSynchro_ = 0;
    noterEchec();
}

// ---- what a session changed, applied to the files as they stand ----

Reservation SessionStockage::reserverClient(Terminal& t, int32_t numClient) {
    // The client's byte is kept in `session_`, apart from the folder lock, so the number stays
    // reserved between loading and saving. A number already taken is returned without a message,
    // leaving the wording to the caller.
    Disque& disque = stockage_->disque_;
    const Verrouillage verrou = disque.verrouillerOctet(CHEMIN_VERROUS, octetClient(numClient));
    switch (verrou.etat) {
        case EtatVerrou::pris:
            session_ = VerrouTenu(disque, verrou.jeton);
            return Reservation::accordee;
        case EtatVerrou::absent:  // no data folder: there is nothing to share
            return Reservation::accordee;
        case EtatVerrou::occupe:
            return Reservation::occupee;
        case EtatVerrou::impossible:
            break;
    }
    stockage_->signalerVerrouImpossible(t, verrou.erreur);
    return Reservation::impossible;
}

std::optional<SessionStockage::ClientsCourants> SessionStockage::clientsCourants(Terminal& t) {
    const TexteDonnees donnees = texteDonnees(stockage_->disque_, CHEMIN_CLIENTS);
    ClientsCourants courants;
    // A file that does not exist is accepted and read as empty text; any other opening error stops
    // the save.
    if (!donnees.ouvert && donnees.erreur != ENOENT) {
        // Changes applied to no rows would replace every row the file holds.
        t.signaler(rapportFopen(donnees.erreur));
        stockage_->noterEchec();
        return std::nullopt;
    }
    const Chargement lus = lireClients(donnees.texte, courants.table, CAPACITE_TABLE);
    courants.table.nb = lus.lignes();
    // Rows that could not be read, or a read cut short, make this false. It is passed on, negated,
    // to sauvegarde_clients when the file is written back.
    courants.complet = lus.complet && !donnees.coupe;
    return courants;
}

// Merges the kitty's move from `depart` to `final` into the row as it now stands on disk. When the
// merge is refused, the rows are still written back, so the result tells whether the file was
// written; the refusal itself is recorded through noterEchec.
bool SessionStockage::enregistrerCagnotte(Terminal& t, int32_t numClient, float depart,
                                          float final) {
    const std::optional<VerrouTenu> verrou = stockage_->prendreDonnees(t);
    if (!verrou) return false;
    std::optional<ClientsCourants> courants = clientsCourants(t);
    if (!courants) return false;
    switch (fusionnerCagnotte(courants->table, numClient, depart, final)) {
        case IssueCagnotte::enregistree:
            break;
        case IssueCagnotte::client_absent:
            t.signalerF(
                "Attention : le client %d n'existe plus ; sa cagnotte n'a pas été enregistrée.\n",
                numClient);
            stockage_->noterEchec();
            break;
        case IssueCagnotte::non_finie:
            t.signalerF("Attention : la cagnotte du client %d n'a pas été enregistrée.\n",
                        numClient);
            stockage_->noterEchec();
            break;
    }
    const Sauvegarde fichier = sauvegarde_clients(courants->table, !courants->complet);
    return stockage_->enregistrerSousVerrou(t, std::span<const Sauvegarde>(&fichier, 1));
}

// At most one operation is noted per call, so call it after each change to the table. Identical
// tables note nothing.
void SessionStockage::noterChangement(const TableClients& avant, const TableClients& apres) {
    if (const std::optional<OperationClient> operation = changementClients(avant, apres)) {
        noter(*operation);
    }
}

// Articles and reductions arrive ready to write, while the client rows are rebuilt by replaying
// the noted operations, in order, on the file's current content.
bool SessionStockage::enregistrerResponsable(Terminal& t, const Sauvegarde& articles,
                                             const Sauvegarde& reductions) {
    const std::optional<VerrouTenu> verrou = stockage_->prendreDonnees(t);
    std::optional<ClientsCourants> courants;
    if (verrou) courants = clientsCourants(t);
    if (!courants) {
        t.signaler(AUCUNE_MODIFICATION);
        return false;
    }
    for (const OperationClient& operation : operations_) {
        const RefusOperation refus = rejouer(courants->table, operation);
        switch (refus) {
            case RefusOperation::aucun:
                // Skips the noterEchec after the switch, which is meant for refusals. A refused
                // operation is reported and the following ones are still replayed.
                continue;
            case RefusOperation::client_absent:
                t.signalerF(
                    "Attention : le client %d n'existe plus ; son changement n'a pas été "
                    "enregistré.\n",
                    operation.numClient);
                break;
            case RefusOperation::client_present:
                t.signalerF(
                    "Attention : le client %d existe déjà ; son ajout n'a pas été enregistré.\n",
                    operation.numClient);
                break;
            case RefusOperation::table_pleine:
                t.signalerF(
                    "Attention : la table des clients est pleine ; le client %d n'a pas été "
                    "ajouté.\n",
                    operation.numClient);
                break;
        }
        stockage_->noterEchec();
    }
    // Saved in one call, the three files go through the journal, so a price and the reduction that
    // explains it are not saved separately.
    const std::array<Sauvegarde, 3> fichiers = {
        articles, sauvegarde_clients(courants->table, !courants->complet), reductions};
    return stockage_->enregistrerSousVerrou(t, fichiers);
}
