// Every step of every save, from the lock it takes to its last rename, failed in turn and killed
// after in turn, on a disk in memory: the files are always all old or all new, nothing temporary
// outlives the next session, no save is announced that did not happen, and the exit status says
// whether everything was saved.
#include "app/stockage/enregistrement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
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
    // Not loaded whole: a manager's save keeps the former file as a backup, and a kiosk's reads
    // the rest again to carry it over, one more step to fail.
    {"donnee/client.txt", "1 12.50 0\n2 0.00 0\n3 oups 0\n"},
    {"donnee/promotion.txt", "2\t10\n"},
    {"donnee/mdp.txt", "Khoor 3"},
};

// The same with a record already begun: a save adds to it, and a power cut may keep any part of
// what it added. Without one, the first save makes it.
Fichiers avecRegistre() {
    Fichiers fichiers = DEPART;
    fichiers["donnee/ventes.txt"] = "ajout s0-1 2027-01-02T10:00:00Z essai 2 0.00 0.00 1\n";
    return fichiers;
}

// A session on the disk, as main runs one: the exit status it would end with.
using Session = std::function<void(Terminal&, Entrepot&, int&)>;

struct Scenario {
    const char* nom;
    const char* saisie;
    Session session;
    // Whether what the session printed, on either stream, says that its save was done.
    std::function<bool(const std::string&)> annonce;
    int prisesDuVerrou;  // how often the session takes the data folder's lock, one at a time
    // The files, but for the starting ones, that a save may leave in place of the fault-free
    // run's: a kiosk that cannot read again what it did not load keeps the former file aside.
    Fichiers repli{};
    Fichiers depart = DEPART;
};

std::function<bool(const std::string&)> dit(std::string texte) {
    return [texte](const std::string& ecrit) { return ecrit.find(texte) != std::string::npos; };
}

const Scenario SCENARIOS[] = {
    {"responsable", "3\n9\n8\n3\n1\n1\n1\n11\n1\n50\n14\n",
     [](Terminal& t, Entrepot& e, int& statut) { global_resp(t, e, statut); },
     dit("Sauvegarde des articles effectuée.\n"), 2},
    // A kiosk says goodbye after its save, and says only of a save that was not done, or that
    // the next session finishes: its sale goes into the record in the same commit. Taking the
    // client's number reads the client's row again, under the lock.
    {"client",
     "2\n0\n100\n100\n3\n1\n2\n9\n0\n",
     [](Terminal& t, Entrepot& e, int& statut) { global_client(t, e, statut); },
     [](const std::string& ecrit) {
         return dit("Au revoir !\n")(ecrit) && !dit("n'a pas été enregistrée")(ecrit) &&
                !dit("prochaine session")(ecrit);
     },
     3,
     {{"donnee/client.txt", "1 12.50 0\n2 2.50 0\n"},
      {"donnee/client.txt.bak", "1 12.50 0\n2 0.00 0\n3 oups 0\n"}}},
    {"client, registre commencé",
     "2\n0\n100\n100\n3\n1\n2\n9\n0\n",
     [](Terminal& t, Entrepot& e, int& statut) { global_client(t, e, statut); },
     [](const std::string& ecrit) {
         return dit("Au revoir !\n")(ecrit) && !dit("n'a pas été enregistrée")(ecrit) &&
                !dit("prochaine session")(ecrit);
     },
     3,
     {{"donnee/client.txt", "1 12.50 0\n2 2.50 0\n"},
      {"donnee/client.txt.bak", "1 12.50 0\n2 0.00 0\n3 oups 0\n"}},
     avecRegistre()},
    {"mot de passe", "13\n1\nNouveau Nouveau\n5\n",
     [](Terminal& t, Entrepot& e, int& statut) { global_resp(t, e, statut); },
     dit("Mot de passe modifié avec succès"), 2},
};

// The files a save leaves once done: the fault-free run's, or the fallback the scenario allows.
bool faite(const Scenario& scenario, const Fichiers& apres, const Fichiers& vus) {
    if (vus == apres) return true;
    if (scenario.repli.empty()) return false;
    Fichiers repli = apres;
    for (const auto& [chemin, contenu] : scenario.repli)
        repli[chemin] = contenu;
    return vus == repli;
}

// A save begins when it takes the data folder's lock, as the session's load did before it.
const std::string PRISE_DU_VERROU = "verrouiller donnee";

bool estReste(const std::string& chemin) {
    return chemin == CHEMIN_JOURNAL || estTemporaire(chemin.substr(chemin.rfind('/') + 1));
}

// The files the shop sees: everything but this program's temporary files and journal, and but
// a backup that holds no more than the file as it was before the session.
Fichiers visibles(const DisqueEnMemoire& disque, const Fichiers& depart = DEPART) {
    Fichiers resultat;
    for (const auto& [chemin, contenu] : disque.fichiers) {
        if (estReste(chemin) || chemin == CHEMIN_VERROUS) continue;
        const auto original = depart.find(chemin.substr(0, chemin.size() - 4));
        if (chemin.ends_with(".bak") && original != depart.end() && original->second == contenu &&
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
        EntrepotFichiers entrepot(disque, caisseDeTest());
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

DisqueEnMemoire disqueDeDepart(const Fichiers& depart = DEPART) {
    DisqueEnMemoire disque;
    disque.fichiers = depart;
    return disque;
}

// The next session's start on the same disk, which finishes or undoes an interrupted save.
void rouvrir(DisqueEnMemoire& disque) {
    disque.pasEnEchec = 0;
    disque.pasFatal = 0;
    EntrepotFichiers entrepot(disque, caisseDeTest());
    EXPECT_TRUE(entrepot.ouvrir(SorteSession::client).accorde());
}

// The fault-free run: what the session writes, and the first step of its saves.
struct Reference {
    Fichiers apres;
    int premierPas = 0;
    int nbPas = 0;
};
Reference reference(const Scenario& scenario) {
    DisqueEnMemoire disque = disqueDeDepart(scenario.depart);
    const Deroulement d = jouer(disque, scenario);
    EXPECT_EQ(d.statut, 0) << d.erreurs;
    Reference ref{visibles(disque, scenario.depart), 0, static_cast<int>(disque.pas.size())};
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
    EXPECT_NE(ref.apres, visibles(disqueDeDepart(scenario.depart)));
    return ref;
}

bool annonceUneSauvegarde(const Scenario& scenario, const Deroulement& d) {
    return scenario.annonce(d.sortie + d.erreurs);
}

TEST(Enregistrement, ChaquePasEnEchec) {
    for (const Scenario& scenario : SCENARIOS) {
        const Reference ref = reference(scenario);
        for (int pas = ref.premierPas; pas <= ref.nbPas; ++pas) {
            for (const int erreur : {EIO, ENOSPC}) {
                SCOPED_TRACE(std::string(scenario.nom) + ", pas " + std::to_string(pas) + " (" +
                             std::to_string(erreur) + ")");
                DisqueEnMemoire disque = disqueDeDepart(scenario.depart);
                disque.pasEnEchec = pas;
                disque.erreur = erreur;
                const Deroulement d = jouer(disque, scenario);
                ASSERT_EQ(disque.pasEchoue, pas);  // the save did meet the failure
                const bool annonce = annonceUneSauvegarde(scenario, d);
                const bool reprendre = d.erreurs.ends_with("prochaine session.\n");
                if (annonce) {
                    // Replaced: the status still tells whether the disk confirmed it.
                    const bool confirme =
                        d.erreurs.find("n'est pas confirmée") == std::string::npos;
                    EXPECT_TRUE(faite(scenario, ref.apres, visibles(disque, scenario.depart)))
                        << d.erreurs;
                    EXPECT_EQ(d.statut, confirme ? 0 : 1) << d.erreurs;
                } else {
                    EXPECT_EQ(d.statut, 1);
                    EXPECT_NE(d.erreurs, "");
                    if (!reprendre) {
                        EXPECT_EQ(visibles(disque, scenario.depart), scenario.depart) << d.erreurs;
                        EXPECT_FALSE(restes(disque));
                    }
                }
                rouvrir(disque);
                if (annonce || reprendre) {
                    EXPECT_TRUE(faite(scenario, ref.apres, visibles(disque, scenario.depart)));
                } else {
                    EXPECT_EQ(visibles(disque, scenario.depart), scenario.depart);
                }
                EXPECT_FALSE(restes(disque));
            }
        }
    }
}

TEST(Enregistrement, ChaquePasPuisLArretDuProcessus) {
    for (const Scenario& scenario : SCENARIOS) {
        const Reference ref = reference(scenario);
        for (int pas = ref.premierPas; pas <= ref.nbPas; ++pas) {
            SCOPED_TRACE(std::string(scenario.nom) + ", tué après le pas " + std::to_string(pas));
            DisqueEnMemoire tue = disqueDeDepart(scenario.depart);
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
                    EntrepotFichiers entrepot(disque, caisseDeTest());
                    (void)entrepot.ouvrir(SorteSession::client);
                }
                rouvrir(disque);
                const Fichiers vus = visibles(disque, scenario.depart);
                EXPECT_TRUE(vus == scenario.depart || faite(scenario, ref.apres, vus))
                    << "reprise en échec au pas " << echec;
                EXPECT_FALSE(restes(disque));
            }
        }
    }
}

// How a power cut treats the names that no sync has made durable yet: all lost, all kept, or
// each as a seeded coin falls.
struct Coupure {
    std::string nom;
    std::function<bool(std::size_t)> garder;
};

std::vector<Coupure> coupures() {
    std::vector<Coupure> liste = {{"tout perdu", [](std::size_t) { return false; }},
                                  {"tout gardé", [](std::size_t) { return true; }}};
    for (std::uint32_t graine = 1; graine <= 20; ++graine) {
        liste.push_back({"au hasard " + std::to_string(graine), [graine](std::size_t i) {
                             std::mt19937 alea(graine * 7919u + static_cast<std::uint32_t>(i));
                             return alea() % 2 == 1;
                         }});
    }
    return liste;
}

// A recovery on a disk just cut, itself killed after step `pas` (0: never), and the power cut
// again at that moment the same way.
DisqueEnMemoire reprendreCoupe(const DisqueEnMemoire& coupe, int pas, const Coupure& coupure) {
    DisqueEnMemoire disque = coupe;
    if (pas == 0) return disque;
    disque.pasFatal = static_cast<int>(coupe.pas.size()) + pas;
    try {
        EntrepotFichiers entrepot(disque, caisseDeTest());
        (void)entrepot.ouvrir(SorteSession::client);
    } catch (const ProcessusTue&) {
    }
    disque.couperCourant(coupure.garder);
    return disque;
}

TEST(Enregistrement, ChaquePasPuisUneCoupureDeCourant) {
    // After every step of every save, and once the session has ended, the power goes: the next
    // session finds the tables all old or all new, never loses a save it announced or that ended
    // with status 0, and leaves nothing behind. Its own recovery may be cut at any step too.
    const std::vector<Coupure> toutes = coupures();
    for (const Scenario& scenario : SCENARIOS) {
        const Reference ref = reference(scenario);
        int reprisesCoupees = 0;
        for (int pas = ref.premierPas; pas <= ref.nbPas + 1; ++pas) {
            for (const Coupure& coupure : toutes) {
                SCOPED_TRACE(std::string(scenario.nom) + ", courant coupé après le pas " +
                             std::to_string(pas) + ", " + coupure.nom);
                DisqueEnMemoire coupe = disqueDeDepart(scenario.depart);
                if (pas <= ref.nbPas) coupe.pasFatal = pas;
                const Deroulement d = jouer(coupe, scenario);
                ASSERT_EQ(d.tue, pas <= ref.nbPas);
                const bool acquis = annonceUneSauvegarde(scenario, d) || (!d.tue && d.statut == 0);
                coupe.couperCourant(coupure.garder);

                DisqueEnMemoire essai = coupe;
                rouvrir(essai);
                const int pasReprise = static_cast<int>(essai.pas.size() - coupe.pas.size());
                for (int coupeReprise = 0; coupeReprise <= pasReprise; ++coupeReprise) {
                    DisqueEnMemoire disque = reprendreCoupe(coupe, coupeReprise, coupure);
                    rouvrir(disque);
                    const Fichiers vus = visibles(disque, scenario.depart);
                    EXPECT_TRUE(vus == scenario.depart || faite(scenario, ref.apres, vus))
                        << "reprise coupée au pas " << coupeReprise;
                    if (acquis) {
                        EXPECT_TRUE(faite(scenario, ref.apres, vus))
                            << "reprise coupée au pas " << coupeReprise;
                    }
                    EXPECT_FALSE(restes(disque));
                    reprisesCoupees += coupeReprise > 0 ? 1 : 0;
                }
            }
        }
        // The cut recoveries are only worth something if some recovery had work to do.
        EXPECT_GT(reprisesCoupees, 0) << scenario.nom;
    }
}

TEST(Enregistrement, LesNomsTemporairesNeManquentJamais) {
    // Leftovers of killed saves on every temporary name: under the lock they are stale, and the
    // save takes their place instead of giving up.
    for (const bool journal : {false, true}) {
        DisqueEnMemoire disque = disqueDeDepart();
        for (int i = 0; i < 100; ++i) {
            disque.fichiers["donnee/.client.txt.tmp-" + std::to_string(i)] = "reste";
            disque.fichiers["donnee/.promotion.txt.tmp-" + std::to_string(i)] = "reste";
        }
        const std::vector<Remplacement> fichiers = {{"donnee/client.txt", "5 5.00 0\n", false, {}},
                                                    {"donnee/promotion.txt", "", false, {}}};
        const BilanEnregistrement bilan = enregistrer(disque, fichiers, journal);
        EXPECT_TRUE(bilan.reussi()) << bilan.erreur;
        EXPECT_EQ(disque.fichiers["donnee/client.txt"], "5 5.00 0\n");
        EXPECT_EQ(disque.fichiers["donnee/promotion.txt"], "");
    }
}

TEST(Enregistrement, UnJournalDechireNEstJamaisCru) {
    // A power cut while the journal is written can leave any beginning of it: every one of
    // them undoes the save, and only the whole journal finishes it.
    const Scenario& responsable = SCENARIOS[0];
    const Reference ref = reference(responsable);
    DisqueEnMemoire libre = disqueDeDepart(responsable.depart);
    (void)jouer(libre, responsable);
    const auto journal = std::find(libre.pas.begin(), libre.pas.end(), "creer donnee/.journal");
    ASSERT_NE(journal, libre.pas.end());
    DisqueEnMemoire ecrit = disqueDeDepart(responsable.depart);
    ecrit.pasFatal = static_cast<int>(journal - libre.pas.begin()) + 1;
    ASSERT_TRUE(jouer(ecrit, responsable).tue);
    const std::string complet = ecrit.fichiers.at(CHEMIN_JOURNAL);
    for (std::size_t longueur = 0; longueur <= complet.size(); ++longueur) {
        SCOPED_TRACE("journal de " + std::to_string(longueur) + " octets sur " +
                     std::to_string(complet.size()));
        DisqueEnMemoire disque = ecrit;
        disque.fichiers[CHEMIN_JOURNAL] = complet.substr(0, longueur);
        rouvrir(disque);
        EXPECT_EQ(visibles(disque, responsable.depart),
                  longueur == complet.size() ? ref.apres : responsable.depart);
        EXPECT_FALSE(restes(disque));
    }
}

}  // namespace
