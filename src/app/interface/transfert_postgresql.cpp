/*
 * Copies a whole shop from the data files to the base or back, and returns 0 or 1 with a message
 * for each outcome. Both directions gather everything in one DonneesBoutique before writing, so a
 * source that refuses access stops the copy before the target is touched. An import loads the
 * tables one at a time and then hands them to the base; an export receives them together and
 * replaces the files in one call.
 */
#include "app/interface/transfert_postgresql.hpp"

#include "app/interface/rapports.hpp"
#include "app/plateforme/format.hpp"

namespace {

constexpr const char* RIEN_IMPORTE = "boutique : rien n'a été importé\n";
constexpr const char* RIEN_EXPORTE = "boutique : rien n'a été exporté\n";

// "1 article", "2 articles": French counts none and one in the singular.
std::string nombreDe(int32_t nb, const char* singulier) {
    // Suits only nouns whose plural is a plain "s": 0 gives "0 article" and 2 gives "2 articles".
    return formater("%d %s%s", nb, singulier, nb > 1 ? "s" : "");
}

// Counts from the nb of each table, so those must be set before it is called.
std::string contenu(const DonneesBoutique& donnees) {
    return nombreDe(donnees.articles.nb, "article") + ", " +
           nombreDe(donnees.clients.nb, "client") + ", " +
           nombreDe(donnees.reductions.nb, "réduction") + " et le mot de passe";
}

// The table of the base that holds what a data file holds, by its name in SQL.
const char* tableDe(Donnee donnee) {
    switch (donnee) {
        case Donnee::articles:
            return "articles";
        case Donnee::clients:
            return "clients";
        case Donnee::reductions:
            return "reductions";
        case Donnee::motDePasse:
            break;
    }
    // The password's table stands after the switch so that there is a result on each path.
    return "mot_de_passe";
}

// One body serves the three table types. donnee only chooses the words of the messages, so it must
// name the same data as table.
template <typename Table>
void chargerPourLaBase(Terminal& t, Entrepot& fichiers, Donnee donnee, Table& table) {
    const Chargement chargement = fichiers.charger(table, CAPACITE_TABLE);
    signalerChargement(t, donnee, chargement, true);
    // The count comes back in the result, and the table needs it in its own nb: contenu reads it
    // there for the closing message.
    table.nb = chargement.lignes();
    // Unreadable records are a warning and the import goes on without them. A negative nb is left
    // out because signalerChargement has just reported it.
    if (chargement.nb >= 0 && !chargement.complet) {
        t.signaler(std::string("Attention : des enregistrements de ") + nomAffiche(donnee) +
                   " n'ont pas pu être lus ; ils ne sont pas dans la base.\n");
    }
}

}  // namespace

int importer(Terminal& t, Entrepot& fichiers, EntrepotPostgresql& base) {
    DonneesBoutique donnees;
    {
        // Declared before ouvrir so that the files are closed on each way out of this block, a
        // refused opening included. The block ends before the base is called, so the files'
        // session does not last through the import.
        const FinDeSession fin(fichiers);
        if (const Acces acces = fichiers.ouvrir(SorteSession::client); !acces.accorde()) {
            signalerAcces(t, acces);
            t.signaler(RIEN_IMPORTE);
            return 1;
        }
        chargerPourLaBase(t, fichiers, Donnee::articles, donnees.articles);
        chargerPourLaBase(t, fichiers, Donnee::clients, donnees.clients);
        chargerPourLaBase(t, fichiers, Donnee::reductions, donnees.reductions);
        fichiers.finirChargement();
        // A base without the manager's password could never be managed.
        LectureMotDePasse lecture = fichiers.lireMotDePasse();
        // lu separates a file that was read but held no usable password from one that could not be
        // read.
        if (!lecture.stocke) {
            t.signaler(std::string("boutique : ") + nomAffiche(Donnee::motDePasse) +
                       (lecture.lu ? " ne contient pas un mot de passe que le programme lit"
                                   : " n'a pas pu être lu") +
                       " ; rien n'a été importé\n");
            return 1;
        }
        donnees.motDePasse = std::move(*lecture.stocke);
    }
    const Importation importation = base.importer(donnees);
    switch (importation.issue) {
        case Importation::Issue::faite:
            t.ecrire("Import terminé : " + contenu(donnees) + " sont dans la base.\n");
            return 0;
        // Not an error of the base, so no Ecriture is reported: the message alone explains the
        // refusal.
        case Importation::Issue::nonVide:
            t.signaler(
                "boutique : la base contient déjà des données ; l'import ne remplit qu'une base "
                "vide, rien n'a été importé\n");
            return 1;
        case Importation::Issue::echec:
            signalerEcriture(t, importation.ecriture, false);
            t.signaler(RIEN_IMPORTE);
            return 1;
        case Importation::Issue::incertaine:
            break;
    }
    // RIEN_IMPORTE would be wrong here, as the import may have gone through. The base itself gives
    // the answer: an import accepts only an empty one, so a second try either works or finds the
    // data already there.
    signalerEcriture(t, importation.ecriture, false);
    t.signaler(
        "boutique : la connexion s'est perdue pendant la validation de l'import ; s'il a eu "
        "lieu, la base n'est plus vide, sinon relancez-le\n");
    return 1;
}

int exporter(Terminal& t, EntrepotPostgresql& base, EntrepotFichiers& fichiers,
             const std::string& dossier) {
    const Exportation exportation = base.exporter();
    // Access is checked before horsDesFichiers and donnees, which mean something only once the
    // base has been read.
    if (!exportation.acces.accorde()) {
        signalerAcces(t, exportation.acces);
        t.signaler(RIEN_EXPORTE);
        return 1;
    }
    // Tested before remplacerTout, so data that the files cannot hold leaves the existing donnee/
    // as it was.
    if (const std::optional<Donnee> donnee = exportation.horsDesFichiers) {
        if (*donnee == Donnee::motDePasse) {
            t.signaler(
                "boutique : la base n'a pas de mot de passe que le programme lit ; rien n'a été "
                "exporté\n");
        } else {
            t.signaler(std::string("boutique : la table ") + tableDe(*donnee) +
                       " de la base a plus de lignes que " + nomAffiche(*donnee) +
                       " n'en tient, ou des valeurs que le programme ne lit pas ; rien n'a été "
                       "exporté (pg_dump sauvegarde la base entière)\n");
        }
        return 1;
    }
    const Ecriture ecriture = fichiers.remplacerTout(exportation.donnees);
    signalerEcriture(t, ecriture, true);
    if (!ecriture.reussie()) return 1;
    // Used for display only; the files are written through fichiers. Both "copie" and "copie/" are
    // shown as "copie/donnee/".
    const std::string lieu = dossier + (dossier.ends_with('/') ? "" : "/") + "donnee/";
    t.ecrire("Export terminé : " + contenu(exportation.donnees) + " sont dans " + lieu + ".\n");
    signalerSynchro(t, ecriture);
    // The status follows echec(), not the reussie() test above, and is decided after any warning
    // about the disk has been printed.
    return ecriture.echec() ? 1 : 0;
}
