/*
 * Keeps kitties that wait to be sent as small text files, one per kitty, and reads them back. The
 * path comes from the session and the number, so keeping, listing and forgetting need no index:
 * they meet through the same name. Writing goes through texteDe, and reading accepts a file only
 * if texteDe gives back exactly its bytes. Files that fail a check are passed over and left in the
 * folder.
 */
#include "app/stockage/cagnottes_en_attente.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>

#include "app/plateforme/format.hpp"
#include "app/stockage/enregistrement.hpp"
#include "app/stockage/format_ventes.hpp"

namespace {

// A full cart's sale, with room to spare.
constexpr std::size_t TAILLE_MAX = 64 * 1024;
constexpr std::string_view DEBUT_NOM = "cagnotte-";

// The zero padding makes the sort by name follow the numbers within a session: 9 and 10 end in
// ...09 and ...10, where bare digits would put 10 first.
std::string nomDe(const CagnotteEnAttente& cagnotte) {
    return std::string(DOSSIER_EN_ATTENTE) + "/" + std::string(DEBUT_NOM) + cagnotte.session +
           formater("-%020lld", static_cast<long long>(cagnotte.numero));
}

// The kitty on the first line, nine digits giving each float back whole; the sale after it as
// the record writes it.
std::string texteDe(const CagnotteEnAttente& c) {
    return formater("%s %lld %d %.9g %.9g\n", c.session.c_str(), static_cast<long long>(c.numero),
                    c.numClient, static_cast<double>(c.depart), static_cast<double>(c.final)) +
           (c.vente ? encoderEntree(*c.vente) : "");
}

// The one sale of `texte`, when that is all it holds.
std::optional<EntreeVentes> lireVente(std::string_view texte) {
    struct Une final : ReceveurVentes {
        void entree(const EntreeVentes& e) override {
            ++entrees;
            vente = e;
        }
        void illisible(std::size_t) override { ++entrees; }
        int entrees = 0;
        EntreeVentes vente;
    } une;
    {
        LecteurVentes lecteur(une);
        lecteur.lire(texte);
        lecteur.finir();
    }
    // Unreadable entries are counted too, so a good sale followed by a damaged one gives 2 and is
    // refused.
    if (une.entrees != 1 || une.vente.sorte != EntreeVentes::Sorte::vente) return std::nullopt;
    return une.vente;
}

bool lire(const std::string& texte, CagnotteEnAttente& c) {
    const std::size_t finCagnotte = texte.find('\n');
    if (finCagnotte == std::string::npos) return false;
    char session[65] = {};
    long long numero = 0;
    int client = 0;
    float depart = 0;
    float final = 0;
    int fin = 0;
    const std::string cagnotte = texte.substr(0, finCagnotte + 1);
    // %64s leaves room in session[65] for the final null. %n is not counted among the 5
    // conversions; it gives the bytes used, which must be the whole line.
    if (std::sscanf(cagnotte.c_str(), "%64s %lld %d %f %f\n%n", session, &numero, &client, &depart,
                    &final, &fin) != 5 ||
        static_cast<std::size_t>(fin) != cagnotte.size()) {
        return false;
    }
    c = {session, numero, client, depart, final, std::nullopt};
    if (cagnotte.size() < texte.size()) {
        c.vente = lireVente(std::string_view(texte).substr(cagnotte.size()));
        if (!c.vente || c.vente->numClient != c.numClient) return false;
    }
    // sscanf also takes spellings that texteDe never writes, such as "007" or "+7" for 7;
    // comparing the bytes refuses them.
    return texteDe(c) == texte;
}

}  // namespace

int garderCagnotte(Disque& disque, const CagnotteEnAttente& cagnotte) {
    if (const int erreur = disque.creerDossier(DOSSIER_EN_ATTENTE);
        erreur != 0 && erreur != EEXIST) {
        return erreur;
    }
    const Remplacement fichier{nomDe(cagnotte), texteDe(cagnotte), false, 0600};
    const BilanEnregistrement bilan = enregistrer(disque, {&fichier, 1}, false);
    // A failure that carries no errno becomes EIO, since 0 would tell the caller that the kitty is
    // kept.
    if (!bilan.reussi()) return bilan.erreur != 0 ? bilan.erreur : EIO;
    return bilan.erreurSynchro;
}

std::vector<CagnotteEnAttente> cagnottesGardees(Disque& disque) {
    int erreur = 0;
    std::vector<std::string> noms = disque.lister(DOSSIER_EN_ATTENTE, erreur);
    std::sort(noms.begin(), noms.end());
    std::vector<CagnotteEnAttente> gardees;
    for (const std::string& nom : noms) {
        if (!nom.starts_with(DEBUT_NOM)) continue;
        const Lecture lecture =
            disque.lire(std::string(DOSSIER_EN_ATTENTE) + "/" + nom, TAILLE_MAX, Liens::refuses);
        CagnotteEnAttente cagnotte;
        // The name must match the contents because oublierCagnotte rebuilds the path from the
        // fields: under another name, a copy would be listed but never removed.
        if (lecture.erreur != 0 || lecture.erreurLecture != 0 || !lire(lecture.contenu, cagnotte) ||
            nomDe(cagnotte) != std::string(DOSSIER_EN_ATTENTE) + "/" + nom) {
            continue;
        }
        gardees.push_back(cagnotte);
    }
    return gardees;
}

void oublierCagnotte(Disque& disque, const CagnotteEnAttente& cagnotte) {
    if (disque.supprimer(nomDe(cagnotte)) == 0)
        (void)disque.synchroniserDossier(DOSSIER_EN_ATTENTE);
}
