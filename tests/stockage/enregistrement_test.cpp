// Every step of every save, from the lock it takes to its last rename, failed in turn and killed
// after in turn, on a disk in memory: the files are always all old or all new, nothing temporary
// outlives the next session, no save is announced that did not happen, and the exit status says
// whether everything was saved.
#include "app/stockage/enregistrement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "app/interface/interface_client.hpp"
#include "app/interface/interface_resp.hpp"
#include "app/plateforme/octets.hpp"
#include "app/stockage/chemins.hpp"
#include "app/stockage/entrepot_fichiers.hpp"
#include "disque_en_memoire.hpp"
#include "outils.hpp"

namespace {

using Fichiers = std::map<std::string, std::string>;

const Fichiers DEPART = {
    {"donnee/articles.txt", "\t 1\t  2.50\t 3.00\t 12.50\n\t 2\t  1.20\t 0.80\t 4.99\n"},
    // Not loaded whole: its save keeps the former file as a backup, one more step to fail.
    {"donnee/client.txt", "1 12.50 0\n2 0.00 0\n3 oups 0\n"},
    {"donnee/promotion.txt", "2\t10\n"},
    {"donnee/mdp.txt", "Khoor 3"},
};

// A session on the disk, as main runs one: the exit status it would end with.
using Session = std::function<void(Terminal&, Entrepot&, int&)>;

struct Scenario {
    const char* nom;
    const char* saisie;
    Session session;
    const char* succes;  // what the session prints, on either stream, once its save is done
    int prisesDuVerrou;  // how often the session takes the data folder's lock, one at a time
};

const Scenario SCENARIOS[] = {
    {"responsable", "3\n9\n8\n3\n1\n1\n1\n11\n1\n50\n14\n",
     [](Terminal& t, Entrepot& e, int& statut) { global_resp(t, e, statut); },
     "Sauvegarde des articles effectuée.\n", 2},
    // The client file was not read whole: its save warns that it keeps the former one. Taking
    // the client's number reads the client's row again, under the lock.
    {"client", "2\n0\n100\n100\n3\n1\n2\n9\n0\n",
     [](Terminal& t, Entrepot& e, int& statut) { global_client(t, e, statut); },
     "l'ancien fichier est conservé", 3},
    {"mot de passe", "13\n1\nNouveau Nouveau\n5\n",
     [](Terminal& t, Entrepot& e, int& statut) { global_resp(t, e, statut); },
     "Mot de passe modifié avec succès", 2},
};

// A save begins when it takes the data folder's lock, as the session's load did before it.
const std::string PRISE_DU_VERROU = "verrouiller donnee";

bool estReste(const std::string& chemin) {
    return chemin == CHEMIN_JOURNAL || estTemporaire(chemin.substr(chemin.rfind('/') + 1));
}

// The files the shop sees: everything but this program's temporary files and journal, and but
// a backup that holds no more than the file as it was before the session.
Fichiers visibles(const DisqueEnMemoire& disque) {
    Fichiers resultat;
    for (const auto& [chemin, contenu] : disque.fichiers) {
        if (estReste(chemin) || chemin == CHEMIN_VERROUS) continue;
        const auto original = DEPART.find(chemin.substr(0, chemin.size() - 4));
        if (chemin.ends_with(".bak") && original != DEPART.end() && original->second == contenu &&
            disque.fichiers.at(original->first) == contenu) {
            continue;
        }
        resultat[chemin] = contenu;
    }
    return resultat;
}

// A temporary file or a journal left on the disk.
bool restes(const DisqueEnMemoire& disque) {
    for (const auto& [chemin, contenu] : disque.fichiers) {
        if (estReste(chemin)) return true;
    }
    return false;
}

struct Deroulement {
    std::string sortie;
    std::string erreurs;
    int statut = -1;
    bool tue = false;
};

Deroulement jouer(DisqueEnMemoire& disque, const Scenario& scenario) {
    SourceMemoire entree(scenario.saisie);
    PuitsMemoire sortie;
    PuitsMemoire erreurs;
    Deroulement d;
    {
        Terminal t(entree, sortie, erreurs);
        EntrepotFichiers entrepot(disque);
        int statut = 0;
        try {
            scenario.session(t, entrepot, statut);
        } catch (const FinDeSaisie&) {
        } catch (const ProcessusTue&) {
            d.tue = true;
        }
        d.statut = statut;
    }
    d.sortie = sortie.texte();
    d.erreurs = erreurs.texte();
    return d;
}

DisqueEnMemoire disqueDeDepart() {
    DisqueEnMemoire disque;
    disque.fichiers = DEPART;
    return disque;
}

// The next session's start on the same disk, which finishes or undoes an interrupted save.
void rouvrir(DisqueEnMemoire& disque) {
    disque.pasEnEchec = 0;
    disque.pasFatal = 0;
    EntrepotFichiers entrepot(disque);
    EXPECT_TRUE(entrepot.ouvrir(SorteSession::client).accorde());
}

// The fault-free run: what the session writes, and the first step of its saves.
struct Reference {
    Fichiers apres;
    int premierPas = 0;
    int nbPas = 0;
};
Reference reference(const Scenario& scenario) {
    DisqueEnMemoire disque = disqueDeDepart();
    const Deroulement d = jouer(disque, scenario);
    EXPECT_EQ(d.statut, 0) << d.erreurs;
    Reference ref{visibles(disque), 0, static_cast<int>(disque.pas.size())};
    for (std::size_t i = 0; i < disque.pas.size(); ++i) {
        if (disque.pas[i] == PRISE_DU_VERROU) ref.premierPas = static_cast<int>(i) + 1;
        // Other sessions may save at any time, but never while this one reads or writes.
        if (disque.pas[i].starts_with("lire donnee/") || disque.pas[i].starts_with("creer") ||
            disque.pas[i].starts_with("renommer") || disque.pas[i].starts_with("supprimer")) {
            EXPECT_TRUE(disque.sousVerrou[i]) << disque.pas[i];
        }
    }
    EXPECT_TRUE(disque.verrous.empty());
    // Each lock was let go before the next was taken.
    EXPECT_EQ(std::count(disque.pas.begin(), disque.pas.end(), PRISE_DU_VERROU),
              scenario.prisesDuVerrou);
    EXPECT_GT(ref.premierPas, 0);
    EXPECT_GT(ref.nbPas, ref.premierPas);
    EXPECT_NE(ref.apres, visibles(disqueDeDepart()));
    return ref;
}

bool annonceUneSauvegarde(const Scenario& scenario, const Deroulement& d) {
    return (d.sortie + d.erreurs).find(scenario.succes) != std::string::npos;
}

TEST(Enregistrement, ChaquePasEnEchec) {
    for (const Scenario& scenario : SCENARIOS) {
        const Reference ref = reference(scenario);
        int cas = 0;
        for (int pas = ref.premierPas; pas <= ref.nbPas; ++pas) {
            for (const int erreur : {EIO, ENOSPC}) {
                SCOPED_TRACE(std::string(scenario.nom) + ", pas " + std::to_string(pas) + " (" +
                             std::to_string(erreur) + ")");
                DisqueEnMemoire disque = disqueDeDepart();
                disque.pasEnEchec = pas;
                disque.erreur = erreur;
                const Deroulement d = jouer(disque, scenario);
                const bool annonce = annonceUneSauvegarde(scenario, d);
                const bool reprendre = d.erreurs.ends_with("prochaine session.\n");
                if (annonce) {
                    // Replaced: the status still tells whether the disk confirmed it.
                    const bool confirme =
                        d.erreurs.find("n'est pas confirmée") == std::string::npos;
                    EXPECT_EQ(visibles(disque), ref.apres);
                    EXPECT_EQ(d.statut, confirme ? 0 : 1) << d.erreurs;
                } else {
                    EXPECT_EQ(d.statut, 1);
                    EXPECT_NE(d.erreurs, "");
                    if (!reprendre) {
                        EXPECT_EQ(visibles(disque), DEPART) << d.erreurs;
                        EXPECT_FALSE(restes(disque));
                    }
                }
                rouvrir(disque);
                EXPECT_EQ(visibles(disque), annonce || reprendre ? ref.apres : DEPART);
                EXPECT_FALSE(restes(disque));
                ++cas;
            }
        }
        EXPECT_GE(cas, 2 * (ref.nbPas - ref.premierPas + 1));
    }
}

TEST(Enregistrement, ChaquePasPuisLArretDuProcessus) {
    for (const Scenario& scenario : SCENARIOS) {
        const Reference ref = reference(scenario);
        for (int pas = ref.premierPas; pas <= ref.nbPas; ++pas) {
            SCOPED_TRACE(std::string(scenario.nom) + ", tué après le pas " + std::to_string(pas));
            DisqueEnMemoire tue = disqueDeDepart();
            tue.pasFatal = pas;
            ASSERT_TRUE(jouer(tue, scenario).tue);

            // The recovery itself may fail at any of its steps: a later one still ends it.
            DisqueEnMemoire essai = tue;
            rouvrir(essai);
            const int pasReprise = static_cast<int>(essai.pas.size() - tue.pas.size());
            for (int echec = 0; echec <= pasReprise; ++echec) {
                DisqueEnMemoire disque = tue;
                if (echec > 0) {
                    disque.pasEnEchec = static_cast<int>(tue.pas.size()) + echec;
                    EntrepotFichiers entrepot(disque);
                    (void)entrepot.ouvrir(SorteSession::client);
                }
                rouvrir(disque);
                const Fichiers vus = visibles(disque);
                EXPECT_TRUE(vus == DEPART || vus == ref.apres)
                    << "reprise en échec au pas " << echec;
                EXPECT_FALSE(restes(disque));
            }
        }
    }
}

}  // namespace
