/*
 * Copies a whole shop from one store to another and turns the outcome into messages and an exit
 * status. Both directions read the source with a single exporter() call, check what was read, and
 * only then hand it to the target's importer(), so a refusal on the source's side leaves the
 * target untouched. The checks differ: an import names the first record it cannot take and also
 * demands the sales record and the password, while an export refuses a table that is incomplete or
 * full.
 */
#include "app/interface/transfert.hpp"

#include <algorithm>
#include <optional>

#include "app/interface/rapports.hpp"
#include "app/plateforme/format.hpp"

namespace {

constexpr const char* RIEN_IMPORTE = "boutique : rien n'a été importé\n";
constexpr const char* RIEN_EXPORTE = "boutique : rien n'a été exporté\n";

// "5 articles, 1 réduction et le mot de passe": French counts none and one in the singular.
std::string contenu(const DonneesBoutique& donnees) {
    std::string texte;
    pourChaqueTable(donnees, [&](const auto& table) {
        texte += formater("%d %s%s, ", table.nb, description(donneeDe(table)).unite,
                          table.nb > 1 ? "s" : "");
    });
    // The record, when it holds something, in lines of its file.
    const auto lignes = std::count(donnees.ventes.begin(), donnees.ventes.end(), '\n');
    // Lines are counted by their line ends, so a last line without one is not included.
    if (lignes > 0) {
        texte += formater("%lld ligne%s du registre des ventes, ", static_cast<long long>(lignes),
                          lignes > 1 ? "s" : "");
    }
    // Drops the separator left by the last piece: "5 articles, 1 réduction, " becomes "5 articles,
    // 1 réduction". At least one piece must have been added, or the subtraction would wrap around.
    texte.resize(texte.size() - 2);
    return texte + " et " + description(Donnee::motDePasse).unite;
}

// The first datum that the source could not give whole, if any.
std::optional<Donnee> horsDesFichiers(const Exportation& exportation) {
    for (const Description& d : DESCRIPTIONS) {
        if (d.forme == Forme::journal) continue;
        const Chargement& chargement = exportation.chargements[indice(d.donnee)];
        if (!chargement.complet || chargement.plein) return d.donnee;
    }
    return std::nullopt;
}

// The first record of `donnee` that a copy could not take, named for the user; none when every
// record was read, or when the file is missing and holds none.
std::optional<std::string> enregistrementNonPris(Donnee donnee, const Chargement& chargement) {
    const char* fichier = description(donnee).fichier;
    // Tested before `complet`, so that a full table is described by its capacity rather than as a
    // record that could not be read.
    if (chargement.plein) {
        return formater(
            "%s a plus de %d enregistrements, dont la boutique ne lit que les %d "
            "premiers : l'enregistrement %d n'entre pas",
            fichier, CAPACITE_TABLE, CAPACITE_TABLE, chargement.nb + 1);
    }
    if (chargement.nb < 0 || chargement.complet) return std::nullopt;
    // nb counts the records read before the stop: with nb at 3, record 4 is the one named.
    return formater("l'enregistrement %d de %s n'a pas pu être lu", chargement.nb + 1, fichier);
}

}  // namespace

int importer(Terminal& t, Entrepot& source, Entrepot& cible) {
    const Exportation lue = source.exporter();
    if (!lue.acces.accorde()) {
        signalerAcces(t, lue.acces);
        t.signaler(RIEN_IMPORTE);
        return 1;
    }
    std::optional<std::string> incomplet;
    pourChaqueTable(lue.donnees, [&](const auto& table) {
        const Donnee donnee = donneeDe(table);
        const Chargement& chargement = lue.chargements[indice(donnee)];
        // Loading messages are printed for every table visited, but only the first record that
        // cannot be taken is kept for the refusal, which therefore waits until the loop is over.
        signalerChargement(t, donnee, chargement, true);
        if (!incomplet) incomplet = enregistrementNonPris(donnee, chargement);
    });
    // An import moves the whole shop: a record left behind would be lost to it.
    if (incomplet) {
        t.signaler("boutique : " + *incomplet + " ; rien n'a été importé\n");
        return 1;
    }
    if (const Chargement& ventes = lue.chargements[indice(Donnee::ventes)]; ventes.nb < 0) {
        signalerChargement(t, Donnee::ventes, ventes, true);
        t.signaler(std::string("boutique : ") + description(Donnee::ventes).fichier +
                   " n'a pas pu être lu ; rien n'a été importé\n");
        return 1;
    }
    // A base without the manager's password could never be managed.
    if (const Chargement& mdp = lue.chargements[indice(Donnee::motDePasse)]; mdp.nb < 1) {
        // A count of 0 means that the file was read but gave no usable password; a negative one
        // means that it could not be read.
        t.signaler(std::string("boutique : ") + description(Donnee::motDePasse).fichier +
                   (mdp.nb == 0 ? " ne contient pas un mot de passe que le programme lit"
                                : " n'a pas pu être lu") +
                   " ; rien n'a été importé\n");
        return 1;
    }
    // The first call on the target: everything above only reads the source and may still give up
    // without consequence.
    const Importation importation = cible.importer(lue.donnees);
    switch (importation.issue) {
        case Importation::Issue::faite:
            t.ecrire("Import terminé : " + contenu(lue.donnees) + " sont dans la base.\n");
            return 0;
        case Importation::Issue::nonVide:
            t.signaler(
                "boutique : la base contient déjà des données ; l'import ne remplit qu'une base "
                "vide, rien n'a été importé\n");
            return 1;
        case Importation::Issue::echec:
            signalerEcriture(t, importation.ecriture, false);
            t.signaler(RIEN_IMPORTE);
            return 1;
        // Leaves the switch without printing RIEN_IMPORTE, because the import may have taken
        // place.
        case Importation::Issue::incertaine:
            break;
    }
    signalerEcriture(t, importation.ecriture, false);
    t.signaler(
        "boutique : la connexion s'est perdue pendant la validation de l'import ; s'il a eu "
        "lieu, la base n'est plus vide, sinon relancez-le\n");
    return 1;
}

int exporter(Terminal& t, Entrepot& source, Entrepot& cible, const std::string& dossier) {
    const Exportation lue = source.exporter();
    if (!lue.acces.accorde()) {
        signalerAcces(t, lue.acces);
        t.signaler(RIEN_EXPORTE);
        return 1;
    }
    // Has to come before the write: a table cut short would otherwise replace the files and pass
    // for a full backup.
    if (const std::optional<Donnee> donnee = horsDesFichiers(lue)) {
        const Description& d = description(*donnee);
        if (d.forme == Forme::unique) {
            t.signaler(
                "boutique : la base n'a pas de mot de passe que le programme lit ; rien n'a été "
                "exporté\n");
        } else {
            t.signaler(std::string("boutique : la table ") + d.tableSql +
                       " de la base a plus de lignes que " + d.fichier +
                       " n'en tient, ou des valeurs que le programme ne lit pas ; rien n'a été "
                       "exporté (pg_dump sauvegarde la base entière)\n");
        }
        return 1;
    }
    const Ecriture ecriture = cible.importer(lue.donnees).ecriture;
    signalerEcriture(t, ecriture, true);
    if (!ecriture.reussie()) return 1;
    // Adds a slash only when the user gave none: "sauvegarde" and "sauvegarde/" both give
    // "sauvegarde/donnee/".
    const std::string lieu = dossier + (dossier.ends_with('/') ? "" : "/") + "donnee/";
    t.ecrire("Export terminé : " + contenu(lue.donnees) + " sont dans " + lieu + ".\n");
    signalerSynchro(t, ecriture);
    // echec() is tested apart from reussie(): if it holds too, the status is 1 although the
    // success line was printed.
    return ecriture.echec() ? 1 : 0;
}
