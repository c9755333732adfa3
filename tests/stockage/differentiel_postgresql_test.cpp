// The file engine and the database engine, given the same sessions: hundreds of whole program
// runs, each typed by a random walk through the questions the dialogues ask, are run once on the
// files and once more, with the very same input, on the base. Both must print the same on either
// stream, exit with the same status and leave the same data, read back by a fresh engine of each
// kind. The runs follow one another on the data as the earlier ones left it, from a few random
// starting sets. BOUTIQUE_SEANCES sets the number of runs, BOUTIQUE_GRAINE the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app/core_logic/responsable.hpp"
#include "app/plateforme/disque_posix.hpp"
#include "app/plateforme/format.hpp"
#include "app/stockage/entrepot_fichiers.hpp"
#include "app/stockage/entrepot_postgresql.hpp"
#include "app/stockage/formats.hpp"
#include "outils.hpp"
#include "serveur_postgresql.hpp"
#include "tirage.hpp"

namespace {

// ---- the data, as a fresh engine reads it back ----

// Every table with what its load said, and the stored password, as text.
std::string lireTout(Entrepot& entrepot) {
    const LectureMotDePasse mdp = entrepot.lireMotDePasse();
    std::string texte = "mot de passe " + std::string(mdp.lu ? "lu" : "illisible") + " " +
                        (mdp.stocke ? encoder(*mdp.stocke) : std::string("(aucun)")) + "\n";
    const Acces acces = entrepot.ouvrir(SorteSession::client);
    if (!acces.accorde()) return "session refusée : " + acces.message;
    const auto chargement = [](const Chargement& c) {
        return formater("[%d %d %d %d]\n", static_cast<int>(c.nb), c.erreur, c.complet ? 1 : 0,
                        c.plein ? 1 : 0);
    };
    TableArticles articles{};
    Chargement c = entrepot.charger(articles, CAPACITE_TABLE);
    articles.nb = c.lignes();
    texte += "articles " + chargement(c) + encoder(articles);
    TableClients clients{};
    c = entrepot.charger(clients, CAPACITE_TABLE);
    clients.nb = c.lignes();
    texte += "clients " + chargement(c) + encoder(clients);
    TableReductions reductions{};
    c = entrepot.charger(reductions, CAPACITE_TABLE);
    reductions.nb = c.lignes();
    texte += "réductions " + chargement(c) + encoder(reductions);
    entrepot.finirChargement();
    entrepot.fermer();
    return texte;
}

// What the walk needs to know of the data: the numbers it may type, and how to log in.
struct Connu {
    std::vector<int32_t> clients;
    std::vector<int32_t> articles;
    std::vector<int32_t> reductions;
    std::string motEnClair;
};

Connu connu(Entrepot& entrepot) {
    Connu c;
    if (!entrepot.ouvrir(SorteSession::client).accorde()) return c;
    TableArticles articles{};
    articles.nb = entrepot.charger(articles, CAPACITE_TABLE).lignes();
    TableClients clients{};
    clients.nb = entrepot.charger(clients, CAPACITE_TABLE).lignes();
    TableReductions reductions{};
    reductions.nb = entrepot.charger(reductions, CAPACITE_TABLE).lignes();
    entrepot.fermer();
    c.articles.assign(articles.ref.begin(), articles.ref.begin() + articles.nb);
    c.clients.assign(clients.numClient.begin(), clients.numClient.begin() + clients.nb);
    c.reductions.assign(reductions.ref.begin(), reductions.ref.begin() + reductions.nb);
    if (const LectureMotDePasse mdp = entrepot.lireMotDePasse(); mdp.stocke) {
        // The login shifts what is typed forward and compares: the clear word is the stored one
        // shifted back.
        c.motEnClair = mdp.stocke->mot;
        chiffrementCesar(c.motEnClair, -(mdp.stocke->decalage % 26));
    }
    return c;
}

// ---- the walk ----

// Each question the dialogues ask, told apart by the end of what was printed before it.
enum class Question {
    aucune,
    interface,
    motDePasse,
    menuResponsable,
    menuClient,
    client,
    nouveauClient,
    ouiNon,
    article,
    nouvelArticle,
    articleDuPanier,
    articleReduit,
    montant,
    vehicule,
    quantite,
    pourcentage,
    nouveauMot,
    confirmationMot,
    decalage,
    deduction,
};

struct Invite {
    const char* fin;
    Question question;
};
// Errors that ask again print on standard error alone, or print no question of this list: the
// question stays the one asked last.
const Invite INVITES[] = {
    {"Vous choisissez l'interface n°: ", Question::interface},
    {"Entrer le mot de passe responsable : ", Question::motDePasse},
    {"Veuillez entrer un choix valide : ", Question::menuResponsable},
    {"Veuillez entrer le numéro du client à rechercher : ", Question::client},
    {"Veuillez entrer le numéro du nouveau client : ", Question::nouveauClient},
    {"Entrez le numéro du client : ", Question::client},
    {"( Oui = 1 / Non = 0 ) : ", Question::ouiNon},
    {"Entrez la référence de l'article à rechercher : ", Question::article},
    {"Entrez la ref du nouveau produit : ", Question::nouvelArticle},
    {"Entrez le poids du nouveau produit : ", Question::montant},
    {"Entrez le volume du nouveau produit : ", Question::montant},
    {"Entrez le prix du nouveau produit : ", Question::montant},
    {"Entrez la référence de l'article que vous voulez supprimer : ", Question::article},
    {"\t Quelle est la référence de l'article que vous voulez modifier ?\n", Question::article},
    {"\t Quel est le nouveau poids à entrer ?\n", Question::montant},
    {"\t Quel est le nouveau volume à entrer ?\n", Question::montant},
    {"\t Quel est le nouveau prix à entrer ?\n", Question::montant},
    {"A quel article voulez-vous ajouter une promotion : ", Question::article},
    {"Entrez le pourcentage pourcentage : ", Question::pourcentage},
    {"Entrez la référence de l'article auquel il faut supprimer la réduction : ",
     Question::articleReduit},
    {"Si oui, entrez 1 et sinon entrez 0\n", Question::ouiNon},
    {"ET SEULEMENT DES LETTRES\n\t", Question::nouveauMot},
    {"Veuillez entrer à nouveau le mot de passe.\n\t", Question::confirmationMot},
    {"\t Veuillez entrer le nouveau décalage\n", Question::decalage},
    {"\t Veuillez entrer un nombre valide : ", Question::decalage},
    {"Veuillez saisir votre numéro de client : ", Question::client},
    {"(1 pour Oui, 0 pour Non) : ", Question::ouiNon},
    {"Entrez le budget à ne pas dépasser : ", Question::montant},
    {"Veuillez saisir la taille disponible du véhicule (en litres) : ", Question::vehicule},
    {"Veuillez saisir la charge maximale autorisée (en kg) : ", Question::vehicule},
    {"Entrez la référence de l'article : ", Question::article},
    {"Entrez la quantité : ", Question::quantite},
    {"Entrez la référence de l'article à supprimer : ", Question::articleDuPanier},
    {"Entrez le montant à déduire de votre cagnotte : ", Question::deduction},
};

// What the walk did, over all the runs.
struct Bilan {
    int seances = 0;
    int responsables = 0;
    int clients = 0;
    int finsDeSaisie = 0;
    int enregistrementsClient = 0;
    int enregistrementsResponsable = 0;
    int motsDePasse = 0;
};

// Standard input for one run, typed an answer at a time: the terminal sends what it printed
// before it asks for more, and the walk answers the question that ends it. Mostly what the
// question wants, now and then a refused answer, a quit that grows likelier as the run goes on,
// or the end of input.
class Promenade final : public SourceOctets {
  public:
    Promenade(std::mt19937& hasard, const Connu& connu, const PuitsMemoire& sortie)
        : hasard_(hasard), connu_(connu), sortie_(sortie) {}

    // Whether the terminal may wait: true, so that it sends its questions before each read.
    [[nodiscard]] bool peutAttendre() const override { return true; }

    [[nodiscard]] std::string_view suivants() override {
        if (fini_) return {};
        const std::string_view nouveau = std::string_view(sortie_.texte()).substr(vu_);
        vu_ = sortie_.texte().size();
        for (const Invite& invite : INVITES) {
            if (nouveau.ends_with(invite.fin)) question_ = invite.question;
        }
        if (nouveau.ends_with("Vous choisissez: ")) {
            question_ = nouveau.find("14 : Quittez.") != std::string_view::npos
                            ? Question::menuResponsable
                            : Question::menuClient;
        }
        lireMontants(nouveau);
        // A run that has answered this much ends its input: no question loops for ever.
        if (reponses_ >= 80 || chance(10)) {
            fini_ = true;
            finDeSaisie_ = true;
            return {};
        }
        ++reponses_;
        precedente_ = reponse_;
        reponse_ = repondre() + "\n";
        saisie_ += reponse_;
        return reponse_;
    }

    [[nodiscard]] const std::string& saisie() const { return saisie_; }
    [[nodiscard]] bool finDeSaisie() const { return finDeSaisie_; }

  private:
    int tirage(int min, int max) { return std::uniform_int_distribution<int>(min, max)(hasard_); }
    bool chance(int pourMille) { return tirage(0, 999) < pourMille; }

    template <typename T>
    T parmi(const std::vector<T>& valeurs, T sinon) {
        if (valeurs.empty()) return sinon;
        return valeurs[static_cast<std::size_t>(tirage(0, static_cast<int>(valeurs.size()) - 1))];
    }

    // The amounts the checkout printed last, for a deduction it will take.
    void lireMontants(std::string_view texte) {
        const auto dernier = [&](std::string_view avant, float& valeur) {
            const auto position = texte.rfind(avant);
            if (position == std::string_view::npos) return;
            const std::string reste(texte.substr(position + avant.size(), 40));
            valeur = std::strtof(reste.c_str(), nullptr);
        };
        dernier("Cagnotte totale : ", cagnotte_);
        dernier("Prix total à payer: ", prix_);
        minimum_ = -1;
        dernier("Montant minimum à déduire pour payer : ", minimum_);
    }

    std::string montant() {
        // Amounts a float barely holds, or rounds away, or whose sums no float holds.
        static constexpr const char* extremes[] = {"3.4e38", "99999999999", "0.005",
                                                   "1e-3",   "16777217",    "2.675"};
        if (chance(40)) return extremes[tirage(0, 5)];
        switch (tirage(0, 9)) {
            case 0:
                return std::to_string(tirage(0, 60));
            case 1:
                return formater("%.1f", tirage(0, 600) / 10.0);
            case 2:
                return chance(500) ? "-2" : "rien";  // refused, asked again
            case 3:
                return "1e2";
            default:
                return formater("%.2f", tirage(0, 6000) / 100.0);
        }
    }

    std::string repondre() {
        switch (question_) {
            case Question::interface:
                return chance(40) ? "3" : chance(470) ? "1" : "2";
            case Question::motDePasse:
                return chance(100) ? "sesame" : connu_.motEnClair;
            case Question::menuResponsable: {
                if (chance(40 + 8 * reponses_)) return "14";
                if (chance(20)) return "15";
                if (chance(50)) return "13";
                choix_ = tirage(0, 12);
                return std::to_string(choix_);
            }
            case Question::menuClient: {
                if (chance(40 + 8 * reponses_)) return "9";
                if (chance(20)) return "7";
                static constexpr int choix[] = {0, 1, 2, 3, 3, 3, 3, 4, 5, 5, 6};
                choix_ = choix[tirage(0, 10)];
                return std::to_string(choix_);
            }
            case Question::client:
                if (chance(100)) return std::to_string(tirage(1, 40));
                return std::to_string(parmi(connu_.clients, 1));
            case Question::nouveauClient: {
                const int32_t numero = chance(150) ? parmi(connu_.clients, 1) : tirage(1, 40);
                connu_.clients.push_back(numero);
                return std::to_string(numero);
            }
            case Question::ouiNon:
                return chance(30) ? "2" : chance(650) ? "1" : "0";
            case Question::article:
                if (choix_ == 5) return std::to_string(parmi(panier_, 1));
                if (chance(120)) return std::to_string(tirage(1, 40));
                return std::to_string(parmi(connu_.articles, 1));
            case Question::nouvelArticle: {
                const int32_t ref = chance(150) ? parmi(connu_.articles, 1) : tirage(1, 40);
                connu_.articles.push_back(ref);
                return std::to_string(ref);
            }
            case Question::articleDuPanier:
                return std::to_string(parmi(panier_, 1));
            case Question::articleReduit:
                return std::to_string(parmi(connu_.reductions, 1));
            case Question::montant:
                return montant();
            case Question::vehicule:
                return chance(800) ? "1000" : montant();
            case Question::quantite: {
                if (chance(20)) return "1000000000";
                if (chance(50)) return "0";
                if (choix_ == 3) panier_.push_back(dernierArticle());
                return std::to_string(tirage(1, 4));
            }
            case Question::pourcentage:
                if (chance(50)) return chance(500) ? "150" : "12.5";
                if (choix_ == 11) connu_.reductions.push_back(dernierArticle());
                return std::to_string(chance(50) ? 100 : tirage(0, 60));
            case Question::nouveauMot: {
                mot_.clear();
                const int longueur = chance(80) ? tirage(21, 24) : tirage(1, 10);
                for (int i = 0; i < longueur; ++i)
                    mot_ += static_cast<char>(chance(500) ? tirage('a', 'z') : tirage('A', 'Z'));
                return mot_;
            }
            case Question::confirmationMot:
                return chance(150) ? mot_ + "x" : mot_;
            case Question::decalage:
                if (chance(40)) return "-1";
                return std::to_string(chance(30) ? 2147483647 : tirage(0, 40));
            case Question::deduction: {
                const float plafond = std::min(cagnotte_, prix_);
                if (chance(150)) return formater("%.2f", static_cast<double>(cagnotte_) + 1);
                const float bas = minimum_ >= 0 ? minimum_ : 0;
                const double part = tirage(0, 100) / 100.0;
                return formater("%.2f", bas + part * std::max(0.0, double{plafond} - bas));
            }
            case Question::aucune:
                break;
        }
        ADD_FAILURE() << "question inconnue après : "
                      << sortie_.texte().substr(sortie_.texte().size() -
                                                std::min<std::size_t>(sortie_.texte().size(), 200));
        return "0";
    }

    // The reference typed before, to follow what the cart and the reductions hold.
    int32_t dernierArticle() const { return std::atoi(precedente_.c_str()); }

    std::mt19937& hasard_;
    Connu connu_;
    const PuitsMemoire& sortie_;
    std::size_t vu_ = 0;
    Question question_ = Question::aucune;
    int choix_ = -1;  // the last menu choice
    int reponses_ = 0;
    bool fini_ = false;
    bool finDeSaisie_ = false;
    std::vector<int32_t> panier_;
    std::string mot_;
    float cagnotte_ = 0;
    float prix_ = 0;
    float minimum_ = -1;
    std::string reponse_;
    std::string precedente_;
    std::string saisie_;
};

// ---- starting data ----

struct Depart {
    TableArticles articles{};
    TableClients clients{};
    TableReductions reductions{};
    MotDePasseStocke mdp;
};

// Small tables, with now and then a number twice, as a hand-edited file may hold; or, `grandes`,
// tables a few rows short of full, which the dialogues fill. Amounts are in cents, as the program
// writes them, so that the files and the base start from the same text. Nothing here leaves a
// file unread at its end, nor holds more rows than a table: the file engine would keep such a
// file as NAME.bak and say so, which the base has no reason to do.
Depart depart(std::mt19937& hasard, bool grandes) {
    const auto tirage = [&](int min, int max) {
        return std::uniform_int_distribution<int>(min, max)(hasard);
    };
    const auto centimes = [&](int max) { return static_cast<float>(tirage(0, max)) / 100.0f; };
    const auto lignes = [&](int petit) {
        return grandes ? tirage(CAPACITE_TABLE - 4, CAPACITE_TABLE) : tirage(0, petit);
    };
    const int numeros = grandes ? 400 : 25;
    Depart d;
    for (int i = lignes(8); i > 0; --i) {
        const std::size_t l = rang(d.articles.nb++);
        d.articles.ref[l] = tirage(1, numeros);
        d.articles.poids[l] = centimes(3000);
        d.articles.volume[l] = centimes(3000);
        d.articles.prix[l] = centimes(9000);
    }
    for (int i = lignes(8); i > 0; --i) {
        const std::size_t l = rang(d.clients.nb++);
        d.clients.numClient[l] = tirage(1, numeros);
        d.clients.cagnotte[l] = centimes(5000);
        d.clients.etat[l] = tirage(0, 3) == 0 ? 1 : 0;
    }
    for (int i = lignes(3); i > 0 && d.articles.nb > 0; --i) {
        const std::size_t l = rang(d.reductions.nb++);
        d.reductions.ref[l] = d.articles.ref[rang(tirage(0, d.articles.nb - 1))];
        d.reductions.pourcentage[l] = tirage(5, 50);
    }
    std::string mot;
    for (int i = tirage(1, 8); i > 0; --i)
        mot += static_cast<char>(tirage('a', 'z'));
    d.mdp.decalage = tirage(0, 25);
    chiffrementCesar(mot, d.mdp.decalage);
    d.mdp.mot = mot;
    return d;
}

class Differentiel : public BaseDeTest {};

TEST_F(Differentiel, LesDeuxMoteursFontLesMemesSeances) {
    Tirage tirage("BOUTIQUE_SEANCES", 200, "séances");
    SCOPED_TRACE(tirage.trace());
    const unsigned long seances = tirage.compte;
    std::mt19937& hasard = tirage.hasard;
    constexpr unsigned long PAR_SERIE = 40;  // runs on one starting set

    DossierDeTravail dossier;
    DisquePosix disque;
    Bilan bilan;
    for (unsigned long seance = 0; seance < seances; ++seance) {
        if (seance % PAR_SERIE == 0) {
            // The second set is a full one.
            const Depart d = depart(hasard, seance / PAR_SERIE == 1);
            dossier.ecrire("donnee/articles.txt", encoder(d.articles));
            dossier.ecrire("donnee/client.txt", encoder(d.clients));
            dossier.ecrire("donnee/promotion.txt", encoder(d.reductions));
            dossier.ecrire("donnee/mdp.txt", encoder(d.mdp));
            remplir(d.articles, d.clients, d.reductions);
            ASSERT_TRUE(EntrepotPostgresql(conninfo()).enregistrerMotDePasse(d.mdp).reussie());
            EntrepotFichiers fichiers(disque, caisseDeTest());
            EntrepotPostgresql base(conninfo());
            ASSERT_EQ(lireTout(base), lireTout(fichiers)) << "données de départ";
        }
        SCOPED_TRACE("séance " + std::to_string(seance));

        EntrepotFichiers pourLaPromenade(disque, caisseDeTest());
        const Connu donnees = connu(pourLaPromenade);
        PuitsMemoire sortie;
        PuitsMemoire erreurs;
        Promenade promenade(hasard, donnees, sortie);
        int statutFichiers = 0;
        {
            Terminal t(promenade, sortie, erreurs);
            EntrepotFichiers fichiers(disque, caisseDeTest());
            statutFichiers = programmeEnProcessus(t, fichiers);
        }
        Console c(promenade.saisie());
        EntrepotPostgresql base(conninfo());
        const int statutBase = programmeEnProcessus(c.t, base);
        SCOPED_TRACE("saisie :\n" + promenade.saisie());
        ASSERT_EQ(c.out(), sortie.texte());
        ASSERT_EQ(c.err(), erreurs.texte());
        ASSERT_EQ(statutBase, statutFichiers);
        EntrepotFichiers fichiers(disque, caisseDeTest());
        EntrepotPostgresql autreBase(conninfo());
        ASSERT_EQ(lireTout(autreBase), lireTout(fichiers));

        ++bilan.seances;
        const std::string& texte = sortie.texte();
        if (texte.find("Vous avez choisi l'interface responsable.") != std::string::npos)
            ++bilan.responsables;
        if (texte.find("Vous avez choisi l'interface client.") != std::string::npos)
            ++bilan.clients;
        if (promenade.finDeSaisie()) ++bilan.finsDeSaisie;
        if (texte.find("Sauvegarde des clients effectuée.") != std::string::npos)
            ++bilan.enregistrementsResponsable;
        if (texte.find("Vous avez choisi l'interface client.") != std::string::npos &&
            texte.ends_with("Au revoir !\n")) {
            ++bilan.enregistrementsClient;
        }
        if (texte.find("Mot de passe modifié avec succès") != std::string::npos)
            ++bilan.motsDePasse;
    }
    std::cout << bilan.seances << " séances : " << bilan.responsables << " responsables ("
              << bilan.enregistrementsResponsable << " enregistrées, " << bilan.motsDePasse
              << " mots de passe changés), " << bilan.clients << " clients ("
              << bilan.enregistrementsClient << " enregistrées), " << bilan.finsDeSaisie
              << " fins de saisie\n";
}

}  // namespace
