#include "app/stockage/cagnottes_en_attente.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "app/plateforme/format.hpp"
#include "app/stockage/enregistrement.hpp"

namespace {

constexpr std::size_t TAILLE_MAX = 256;
constexpr std::string_view DEBUT_NOM = "cagnotte-";

std::string nomDe(const CagnotteEnAttente& cagnotte) {
    return std::string(DOSSIER_EN_ATTENTE) + "/" + std::string(DEBUT_NOM) + cagnotte.session +
           formater("-%020lld", static_cast<long long>(cagnotte.numero));
}

// Nine digits give each float back whole.
std::string texteDe(const CagnotteEnAttente& c) {
    return formater("%s %lld %d %.9g %.9g\n", c.session.c_str(), static_cast<long long>(c.numero),
                    c.numClient, static_cast<double>(c.depart), static_cast<double>(c.final));
}

bool lire(const std::string& texte, CagnotteEnAttente& c) {
    char session[65] = {};
    long long numero = 0;
    int client = 0;
    float depart = 0;
    float final = 0;
    int fin = 0;
    if (std::sscanf(texte.c_str(), "%64s %lld %d %f %f\n%n", session, &numero, &client, &depart,
                    &final, &fin) != 5 ||
        static_cast<std::size_t>(fin) != texte.size()) {
        return false;
    }
    c = {session, numero, client, depart, final};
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
