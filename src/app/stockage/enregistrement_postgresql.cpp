#include <algorithm>
#include <bit>
#include <vector>

#include "app/plateforme/format.hpp"
#include "app/stockage/entrepot_postgresql.hpp"
#include "app/stockage/format_ventes.hpp"
#include "app/stockage/formats.hpp"
#include "app/stockage/fusion.hpp"
#include "app/stockage/registre_postgresql.hpp"
#include "app/stockage/tables_postgresql.hpp"

// The saves of the database engine: each one transaction, tried once more on a new connection
// when the first one is lost.

namespace {

// Why a save failed when its connection was lost and no new one could be made.
std::string perteSansRetour(const std::string& perte, const std::string& echec) {
    return "la connexion à la base a été perdue (" + perte +
           ") et n'a pas pu être rétablie : " + echec;
}

}  // namespace

EntrepotPostgresql::Tentative EntrepotPostgresql::commencerEnregistrement(int64_t numero) {
    Reponse r = connexion_.executerFixe("BEGIN");
    if (!r.ok()) return echecDe(r, Donnee::clients);
    // A row already at this number: the same save, whose commit happened and whose answer was
    // lost. A try still running on a lost connection holds the row, and this waits for its end.
    const std::string texteNumero = formater("%lld", static_cast<long long>(numero));
    r = connexion_.executer(
        "INSERT INTO enregistrements (session, numero) VALUES ($1, $2) "
        "ON CONFLICT (session) DO UPDATE SET numero = excluded.numero, moment = now() "
        "WHERE enregistrements.numero < excluded.numero RETURNING true",
        {session_.c_str(), texteNumero.c_str()});
    if (!r.ok()) return echecDe(r, Donnee::clients);
    if (r.lignes() == 0) return {Fin::dejaFaite, Donnee::clients, {}};
    numeroNeuf_ = true;
    return {};
}

EntrepotPostgresql::Tentative EntrepotPostgresql::verrouiller(const std::string& tables) {
    const std::string sql = "LOCK TABLE " + tables + " IN EXCLUSIVE MODE";
    return echecDe(connexion_.executerFixe(sql.c_str()), Donnee::clients);
}

EntrepotPostgresql::Tentative EntrepotPostgresql::valider() {
    const Reponse r = connexion_.executerFixe("COMMIT");
    if (r.ok() && r.commande() == "COMMIT") return {};
    return {r.perdue() ? Fin::validationPerdue : Fin::erreur, Donnee::clients,
            r.ok() ? "la transaction a été annulée par le serveur" : r.message};
}

Ecriture EntrepotPostgresql::issueDe(const Tentative& tentative, bool incertaine) {
    Ecriture ecriture;
    ecriture.enEchec = tentative.enEchec;
    if (tentative.fin == Fin::faite || tentative.fin == Fin::dejaFaite) return ecriture;
    ecriture.message = tentative.message;
    if (incertaine) {
        ecriture.issue = Ecriture::Issue::incertaine;
    } else if (tentative.fin == Fin::occupee) {
        ecriture.issue = Ecriture::Issue::refusee;
        ecriture.acces = {Acces::Refus::donneesOccupees, 0, tentative.message};
    } else {
        ecriture.issue = Ecriture::Issue::base;
    }
    return ecriture;
}

template <typename Essayer>
Ecriture EntrepotPostgresql::enregistrerUneFois(Essayer essayer) {
    const auto tenter = [&] {
        numeroNeuf_ = false;
        Tentative tentative = essayer();
        // A try that failed on a live connection leaves nothing behind it.
        if (tentative.fin != Fin::faite && tentative.fin != Fin::perdue &&
            tentative.fin != Fin::validationPerdue && connexion_.enTransaction()) {
            connexion_.executerFixe("ROLLBACK");
        }
        return tentative;
    };
    Tentative tentative = tenter();
    // A commit whose answer was lost may or may not have been made: only a try that finds the
    // save's number new, or done, tells which.
    bool incertaine = tentative.fin == Fin::validationPerdue;
    if (tentative.fin == Fin::perdue || tentative.fin == Fin::validationPerdue) {
        if (const std::optional<std::string> echec = reconnecter()) {
            tentative.message = perteSansRetour(tentative.message, *echec);
        } else {
            tentative = tenter();
            incertaine = tentative.fin == Fin::validationPerdue ||
                         (incertaine && !numeroNeuf_ && tentative.fin != Fin::dejaFaite);
        }
    }
    return issueDe(tentative, incertaine);
}

template <typename Essayer>
Ecriture EntrepotPostgresql::enregistrerNumerote(Essayer essayer) {
    if (!ouverte_) {
        Ecriture ecriture;
        ecriture.issue = Ecriture::Issue::base;
        ecriture.message = "aucune session n'est ouverte sur la base";
        return ecriture;
    }
    connexion_.terminerTransaction();
    const int64_t numero = ++numeroEnregistrement_;
    return enregistrerUneFois([&] {
        if (!connexion_.ouverte()) {
            return Tentative{Fin::perdue, Donnee::clients, "la connexion à la base est fermée"};
        }
        const Tentative debut = commencerEnregistrement(numero);
        return debut.fin == Fin::faite ? essayer() : debut;
    });
}

SauvegardeCagnotte EntrepotPostgresql::enregistrerCagnotte(int32_t numClient, float depart,
                                                           float final, const Vente* vente) {
    SauvegardeCagnotte sauvegarde;
    const std::time_t instant = maintenant();
    sauvegarde.ecriture = enregistrerNumerote([&] {
        Tentative t = verrouiller(description(Donnee::clients).tableSql);
        if (t.fin != Fin::faite) return t;
        ClientsCourants courants;
        t = lireClientsCourants(courants);
        if (t.fin != Fin::faite) return t;
        TableClients apres = courants.table;
        const IssueCagnotte issue = fusionnerCagnotte(apres, numClient, depart, final);
        if (vente != nullptr) {
            const Mouvement mouvement{cagnotteDe(courants.table, numClient),
                                      cagnotteDe(apres, numClient),
                                      issue == IssueCagnotte::enregistree};
            const Reponse r =
                ajouterAuRegistre(connexion_, entreeDeVente(caisse_, instant, *vente, mouvement));
            if (!r.ok()) return echecDe(r, Donnee::ventes);
        }
        for (std::size_t i = 0; i < rang(apres.nb); ++i) {
            if (std::bit_cast<uint32_t>(apres.cagnotte[i]) ==
                std::bit_cast<uint32_t>(courants.table.cagnotte[i])) {
                continue;
            }
            const std::string montant = texteChamp(apres.cagnotte[i]);
            const Reponse r =
                connexion_.executer("UPDATE clients SET cagnotte = $1 WHERE ordre = $2",
                                    {montant.c_str(), courants.ordres[i].c_str()});
            if (!r.ok()) return echecDe(r, Donnee::clients);
            break;
        }
        // What this try did, should its commit be the one that happened.
        sauvegarde.cagnotte = issue;
        return valider();
    });
    return sauvegarde;
}

SauvegardeResponsable EntrepotPostgresql::enregistrerResponsable(
    const ChangementsResponsable& changements) {
    SauvegardeResponsable sauvegarde;
    const std::time_t instant = maintenant();
    sauvegarde.ecriture = enregistrerNumerote([&] {
        Tentative t = verrouiller(tablesSql(Forme::table));
        if (t.fin != Fin::faite) return t;
        ClientsCourants courants;
        t = lireClientsCourants(courants);
        if (t.fin != Fin::faite) return t;
        std::vector<OperationRefusee> refusees;
        std::vector<EntreeVentes> entrees;
        std::size_t numero = 0;
        for (const OperationClient& operation : changements.operations) {
            Mouvement mouvement;
            mouvement.avant = cagnotteDe(courants.table, operation.numClient);
            const RefusOperation refus = appliquer(courants.table, operation);
            if (refus != RefusOperation::aucun) refusees.push_back({refus, operation.numClient});
            mouvement.apres = cagnotteDe(courants.table, operation.numClient);
            mouvement.applique = refus == RefusOperation::aucun;
            entrees.push_back(entreeDeChangement(caisse_, instant, ++numero, operation, mouvement));
        }
        if (!entrees.empty()) {
            const Reponse registre = ajouterChangements(connexion_, entrees);
            if (!registre.ok()) return echecDe(registre, Donnee::ventes);
        }
        Reponse r = remplacerLignes(connexion_, courants.table, courants.suite);
        if (!r.ok()) return echecDe(r, Donnee::clients);
        // The rows past those the session loaded were not in its tables: they stay.
        const auto remplacerPrises = [&](const auto& table) {
            const Donnee donnee = donneeDe(table);
            std::optional<std::string> suite;
            Reponse reponse =
                ordreDeLaLigne(connexion_, donnee, lignesPrises_[indice(donnee)], suite);
            if (reponse.ok()) reponse = remplacerLignes(connexion_, table, suite);
            return echecDe(reponse, donnee);
        };
        t = remplacerPrises(changements.articles);
        if (t.fin != Fin::faite) return t;
        t = remplacerPrises(changements.reductions);
        if (t.fin != Fin::faite) return t;
        sauvegarde.refusees = std::move(refusees);
        return valider();
    });
    return sauvegarde;
}

Ecriture EntrepotPostgresql::enregistrerMotDePasse(const MotDePasseStocke& mdp) {
    connexion_.terminerTransaction();
    // In a transaction of its own, so that a connection lost before the commit is known to have
    // changed nothing. Writing the same row twice leaves it as once: a try lost at any step is
    // made again on a new connection, and only a lost commit that no try made since leaves the
    // word unknown.
    return enregistrerUneFois([&] {
        const Acces acces = connecter();
        if (!acces.accorde()) return Tentative{Fin::erreur, Donnee::motDePasse, acces.message};
        Reponse r = connexion_.executerFixe("BEGIN");
        if (r.ok()) r = ecrireMotDePasse(connexion_, mdp);
        if (!r.ok()) return echecDe(r, Donnee::motDePasse);
        Tentative validation = valider();
        validation.enEchec = Donnee::motDePasse;
        return validation;
    });
}

// ---- a copy into the base ----

Importation EntrepotPostgresql::importer(const DonneesBoutique& donnees) {
    Importation importation;
    const auto echec = [&](const Reponse& r, Donnee donnee) {
        if (!r.perdue()) connexion_.executerFixe("ROLLBACK");
        importation.issue = Importation::Issue::echec;
        importation.ecriture = issueDe(echecDe(r, donnee), false);
        return importation;
    };
    if (ouverte_) rendreVerrous();
    connexion_.terminerTransaction();
    if (const Acces acces = connecter(); !acces.accorde()) {
        importation.issue = Importation::Issue::echec;
        importation.ecriture.issue = Ecriture::Issue::refusee;
        importation.ecriture.acces = acces;
        return importation;
    }
    // Sessions may go on reading while the copy is made; another copy, or a save, waits for
    // its end and then finds the rows.
    const std::string tables = tablesSql();
    const std::string verrou = "BEGIN; LOCK TABLE " + tables + " IN EXCLUSIVE MODE";
    Reponse r = connexion_.executerFixe(verrou.c_str());
    if (!r.ok()) return echec(r, Donnee::clients);
    std::string occupees =
        "SELECT EXISTS (SELECT FROM ventes) OR EXISTS (SELECT FROM "
        "changements_clients)";
    for (const Description& d : DESCRIPTIONS)
        if (d.forme != Forme::journal)
            occupees += std::string(" OR EXISTS (SELECT FROM ") + d.tableSql + ")";
    r = connexion_.executerFixe(occupees.c_str());
    if (!r.ok()) return echec(r, Donnee::clients);
    if (r.vrai()) {
        connexion_.executerFixe("ROLLBACK");
        importation.issue = Importation::Issue::nonVide;
        return importation;
    }
    std::optional<Importation> interrompue;
    pourChaqueTable(donnees, [&](const auto& table) {
        if (interrompue) return;
        const Reponse reponse = insererLignes(connexion_, table, nullptr);
        if (!reponse.ok()) interrompue = echec(reponse, donneeDe(table));
    });
    if (interrompue) return *interrompue;
    r = ecrireMotDePasse(connexion_, donnees.motDePasse);
    if (!r.ok()) return echec(r, Donnee::motDePasse);
    // The record entry by entry; one line that the program would not read stops the copy, which
    // must give the same bytes back.
    struct Copie final : ReceveurVentes {
        explicit Copie(ConnexionPostgresql& c) : connexion(c) {}
        void entree(const EntreeVentes& e) override {
            if (reponse.ok()) reponse = ajouterAuRegistre(connexion, e);
        }
        void illisible(std::size_t n) override {
            if (numeroIllisible == 0) numeroIllisible = n;
        }
        ConnexionPostgresql& connexion;
        Reponse reponse = {nullptr, Reponse::Issue::faite, {}, {}};
        std::size_t numeroIllisible = 0;
    } copie(connexion_);
    {
        LecteurVentes lecteur(copie);
        lecteur.lire(donnees.ventes);
        lecteur.finir();
    }
    if (!copie.reponse.ok()) return echec(copie.reponse, Donnee::ventes);
    if (copie.numeroIllisible != 0) {
        Reponse illisible;
        illisible.message =
            formater("la ligne %zu de donnee/ventes.txt est illisible", copie.numeroIllisible);
        return echec(illisible, Donnee::ventes);
    }

    const Tentative validation = valider();
    if (validation.fin == Fin::faite) return importation;
    // Only a lost COMMIT leaves the copy in doubt: a connection lost before it rolls back.
    importation.issue = validation.fin == Fin::validationPerdue ? Importation::Issue::incertaine
                                                                : Importation::Issue::echec;
    importation.ecriture.issue = Ecriture::Issue::base;
    importation.ecriture.message = validation.message;
    return importation;
}

LectureVentes EntrepotPostgresql::lireVentes(ReceveurVentes& receveur) {
    LectureVentes lecture;
    connexion_.terminerTransaction();
    lecture.acces = connecter();
    if (!lecture.acces.accorde()) return lecture;
    LecteurVentes lecteur(receveur);
    const Reponse r =
        lireRegistre(connexion_, [&](const std::string& ligne) { lecteur.lire(ligne); });
    lecteur.finir();
    if (!r.ok()) lecture.acces = refusBase(r.message);
    return lecture;
}
