// Each save a session makes on the base, a kiosk's, a manager's and a password change, with
// the connection lost before it, inside its transaction, at its commit or once the commit was
// made: ended by the server at another connection's request, or cut by a relay that may then
// refuse every new connection. Whatever happens, the save is in the base whole or not at all,
// the retry after a lost connection never applies it twice, the session says what became of it
// and exits with the right status, and nothing the lost connection held stays held.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/interface/rapports.hpp"
#include "app/plateforme/disque_posix.hpp"
#include "app/plateforme/octets.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/stockage/cagnottes_en_attente.hpp"
#include "app/stockage/entrepot_postgresql.hpp"
#include "outils.hpp"
#include "serveur_postgresql.hpp"

namespace {

using namespace std::chrono_literals;
using Lignes = std::vector<std::vector<std::string>>;

// After a cut, the server process of the old connection holds its locks until it sees the end.
constexpr std::chrono::milliseconds ATTENTE_APRES_COUPE = 10s;

// Standard input a line at a time, with what the test does to the base just before the session
// reads a given line: by then the session has done everything the lines before it asked.
struct Etape {
    std::string ligne;
    bool panne = false;  // the fault comes before this line is read
};

class SaisieAvecPanne final : public SourceOctets {
  public:
    SaisieAvecPanne(std::vector<Etape> etapes, std::function<void()> panne)
        : etapes_(std::move(etapes)), panne_(std::move(panne)) {}
    [[nodiscard]] bool peutAttendre() const override { return false; }
    [[nodiscard]] std::string_view suivants() override {
        if (suivante_ >= etapes_.size()) return {};
        const Etape& etape = etapes_[suivante_++];
        if (etape.panne) panne_();
        return etape.ligne;
    }

  private:
    std::vector<Etape> etapes_;
    std::function<void()> panne_;
    std::size_t suivante_ = 0;
};

enum class Sauvegarde { kiosque, responsable, motDePasse };

enum class Panne {
    aucune,
    finAvantReservation,      // the server ends the connection while the kiosk asks for the client
    finAuMenu,                // ... while the session waits at its menu, before the save
    finEnAttente,             // ... while the save waits for a lock inside its transaction
    coupeeDansLaTransaction,  // the relay cuts at a statement inside the save's transaction
    coupeeAvantCommit,        // ... before the server gets the commit
    coupeeApresCommit,        // ... once the server has committed
    // The same cuts, and no new connection let through.
    injoignableDansLaTransaction,
    injoignableAvantCommit,
    injoignableApresCommit,
};

// Client 1 buys two units of article 1, each crediting 1.00, and takes nothing from the kitty:
// 10.00 becomes 12.00. The manager adds client 5 and suspends client 2, or changes the password
// to "Nouveau" shifted by 4. The fault comes before the client's number, or at the menu where
// the session quits or asks for the password change.
std::vector<Etape> etapes(Sauvegarde sauvegarde, Panne panne) {
    const bool avantReservation = panne == Panne::finAvantReservation;
    switch (sauvegarde) {
        case Sauvegarde::kiosque:
            return {{"2\n"},
                    {"1\n", avantReservation},
                    {"0\n"},
                    {"1000\n"},
                    {"1000\n"},
                    {"3\n"},
                    {"1\n"},
                    {"2\n"},
                    {"9\n", !avantReservation},
                    {"0\n"}};
        case Sauvegarde::responsable:
            return {{"1\n"}, {"boutique\n"}, {"3\n"}, {"5\n"},
                    {"5\n"}, {"2\n"},        {"1\n"}, {"14\n", true}};
        case Sauvegarde::motDePasse:
            return {{"1\n"},       {"boutique\n"}, {"13\n", true}, {"1\n"},
                    {"Nouveau\n"}, {"Nouveau\n"},  {"4\n"},        {"14\n"}};
    }
    return {};
}

const char* nomDe(Sauvegarde sauvegarde) {
    switch (sauvegarde) {
        case Sauvegarde::kiosque:
            return "kiosque";
        case Sauvegarde::responsable:
            return "responsable";
        case Sauvegarde::motDePasse:
            break;
    }
    return "mot de passe";
}

const char* nomDe(Panne panne) {
    switch (panne) {
        case Panne::aucune:
            return "aucune panne";
        case Panne::finAvantReservation:
            return "fin avant la réservation";
        case Panne::finAuMenu:
            return "fin au menu";
        case Panne::finEnAttente:
            return "fin en attente d'un verrou";
        case Panne::coupeeDansLaTransaction:
            return "coupée dans la transaction";
        case Panne::coupeeAvantCommit:
            return "coupée avant le commit";
        case Panne::coupeeApresCommit:
            return "coupée après le commit";
        case Panne::injoignableDansLaTransaction:
            return "injoignable dans la transaction";
        case Panne::injoignableAvantCommit:
            return "injoignable avant le commit";
        case Panne::injoignableApresCommit:
            break;
    }
    return "injoignable après le commit";
}

class PannesBase : public BaseDeTest {
  protected:
    void SetUp() override {
        BaseDeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        articles_.nb = 1;
        articles_.ref[0] = 1;
        articles_.poids[0] = 1;
        articles_.volume[0] = 1;
        articles_.prix[0] = 10;
        clients_.nb = 2;
        clients_.numClient[0] = 1;
        clients_.cagnotte[0] = 10;
        clients_.numClient[1] = 2;
        clients_.cagnotte[1] = 0;
    }

    // The data every case starts from; the password is "boutique".
    void repartir() {
        remplir(articles_, clients_, {});
        ASSERT_TRUE(
            EntrepotPostgresql(conninfo()).enregistrerMotDePasse({"erxwltxh", 3}).reussie());
    }

    [[nodiscard]] Lignes clientsEnBase() {
        return sql().lignes("SELECT num_client, cagnotte, etat FROM clients ORDER BY ordre");
    }
    [[nodiscard]] std::string motDePasseEnBase() {
        return sql().valeur(
            "SELECT convert_from(mot, 'UTF8') || ' ' || decalage FROM mot_de_passe");
    }

  private:
    TableArticles articles_{};
    TableClients clients_{};
};

// A save held inside its transaction by a lock the test takes, and its connection ended there by
// the server; the lock is given back once the connection has ended, so that the retry goes through.
class FinEnAttente {
  public:
    FinEnAttente(const std::string& conninfo, const char* verrou)
        : bloqueur_(conninfo), observateur_(conninfo) {
        bloqueur_.executer(std::string("BEGIN; ") + verrou);
        arbitre_ = std::thread([this] {
            const auto limite = std::chrono::steady_clock::now() + 20s;
            while (!vue_ && std::chrono::steady_clock::now() < limite) {
                vue_ = observateur_.valeur(
                           "SELECT count(*) FROM pg_stat_activity WHERE datname = "
                           "current_database() AND application_name = 'boutique' AND "
                           "wait_event_type = 'Lock'") == "1";
                if (!vue_) std::this_thread::sleep_for(1ms);
            }
            finie_ = observateur_.valeur(
                         "SELECT bool_and(pg_terminate_backend(pid, 5000)) FROM pg_stat_activity "
                         "WHERE datname = current_database() AND application_name = 'boutique' "
                         "AND wait_event_type = 'Lock'") == "t";
            bloqueur_.executer("COMMIT");
        });
    }
    ~FinEnAttente() {
        if (arbitre_.joinable()) arbitre_.join();
    }
    FinEnAttente(const FinEnAttente&) = delete;
    FinEnAttente& operator=(const FinEnAttente&) = delete;

    // Whether the save was seen waiting and its connection ended there.
    [[nodiscard]] bool faite() {
        arbitre_.join();
        return vue_ && finie_;
    }

  private:
    ConnexionDeTest bloqueur_;
    ConnexionDeTest observateur_;
    bool vue_ = false;
    bool finie_ = false;
    std::thread arbitre_;
};

TEST_F(PannesBase, UnAllerRetourParEtapeEtRienApresLEnregistrement) {
    // After the connection's startup, one exchange a step: the kiosk's load, its client and its
    // save; the manager's password check, load with the manager's place, password change and
    // save. The places go back with the save: nothing follows it but the connection's end.
    struct Cas {
        Sauvegarde sauvegarde;
        int allersRetours;
    };
    for (const Cas& cas : {Cas{Sauvegarde::kiosque, 4}, Cas{Sauvegarde::responsable, 4},
                           Cas{Sauvegarde::motDePasse, 5}}) {
        SCOPED_TRACE(nomDe(cas.sauvegarde));
        repartir();
        Relais relais(conninfo());
        SaisieAvecPanne saisie(etapes(cas.sauvegarde, Panne::aucune), [] {});
        PuitsMemoire sortie;
        PuitsMemoire erreurs;
        int statut = -1;
        {
            Terminal t(saisie, sortie, erreurs);
            EntrepotPostgresql entrepot(relais.conninfo(conninfo()));
            statut = programmeEnProcessus(t, entrepot);
        }
        EXPECT_EQ(statut, 0) << erreurs.texte();
        EXPECT_EQ(relais.allersRetours(), cas.allersRetours);
    }
}

TEST_F(PannesBase, ToutOuRienEtLeBonMessage) {
    const std::string perdue = "la connexion à la base a été perdue (";
    const std::string coupee = "server closed the connection unexpectedly";
    const auto injoignable = [&](const Relais& relais, const std::string& perte) {
        return perdue + perte +
               ") et n'a pas pu être rétablie : connection to server on socket \"" +
               relais.socket() + "\" failed: " + coupee;
    };
    const std::string aucuneModification =
        "Aucune modification n'a été enregistrée : la base est restée telle qu'elle était.\n";

    struct Cas {
        Sauvegarde sauvegarde;
        Panne panne;
        bool enregistree;
        // Standard error, from the relay whose socket its messages name.
        std::function<std::string(const Relais&)> erreurs;
    };
    const auto rien = [](const Relais&) { return std::string(); };
    std::vector<Cas> table;
    // Lost where no save was under way, or before its commit, or after it: the retry on a new
    // connection makes the save, once, and nobody needs to know.
    for (const Sauvegarde s :
         {Sauvegarde::kiosque, Sauvegarde::responsable, Sauvegarde::motDePasse}) {
        for (const Panne p :
             {Panne::aucune, Panne::finAuMenu, Panne::finEnAttente, Panne::coupeeDansLaTransaction,
              Panne::coupeeAvantCommit, Panne::coupeeApresCommit}) {
            table.push_back({s, p, true, rien});
        }
    }
    table.push_back({Sauvegarde::kiosque, Panne::finAvantReservation, true, rien});
    // The manager's save that follows finds the base out of reach, and knows it sent nothing.
    const auto apresLeMotDePasse = [&](const Relais& r) {
        return "Impossible d'enregistrer dans la base : " +
               injoignable(r, "la connexion à la base est fermée") + "\n" + aucuneModification;
    };
    // A save goes out whole, its commit with it, and no answer came back, whether the server
    // got it or not: the session cannot tell, and must not say that nothing was saved.
    const auto incertain = [&](const Relais& r) {
        return "Impossible de savoir si l'enregistrement a été fait dans la base : " +
               injoignable(r, coupee) +
               "\nIl a été fait en entier ou pas du tout ; la prochaine session le montrera.\n";
    };
    for (const Panne p : {Panne::injoignableDansLaTransaction, Panne::injoignableAvantCommit,
                          Panne::injoignableApresCommit}) {
        const bool faite = p == Panne::injoignableApresCommit;
        table.push_back({Sauvegarde::kiosque, p, faite, incertain});
        table.push_back({Sauvegarde::responsable, p, faite, incertain});
        table.push_back({Sauvegarde::motDePasse, p, faite,
                         [&](const Relais& r) { return incertain(r) + apresLeMotDePasse(r); }});
    }

    for (const Cas& cas : table) {
        const Sauvegarde s = cas.sauvegarde;
        const Panne p = cas.panne;
        SCOPED_TRACE(std::string(nomDe(s)) + ", " + nomDe(p));
        repartir();
        Relais relais(conninfo());
        // A statement inside the save's transaction, and the one that commits it.
        const char* dedans = s == Sauvegarde::kiosque       ? "WITH r AS MATERIALIZED"
                             : s == Sauvegarde::responsable ? "WITH garde"
                                                            : "INSERT INTO mot_de_passe";
        std::unique_ptr<FinEnAttente> attente;
        const auto panne = [&] {
            switch (p) {
                case Panne::aucune:
                    break;
                case Panne::finAvantReservation:
                case Panne::finAuMenu:
                    couperConnexions();
                    break;
                case Panne::finEnAttente:
                    attente = std::make_unique<FinEnAttente>(
                        conninfo(), s == Sauvegarde::motDePasse
                                        ? "LOCK TABLE mot_de_passe IN EXCLUSIVE MODE"
                                        : "LOCK TABLE clients IN EXCLUSIVE MODE");
                    break;
                case Panne::coupeeDansLaTransaction:
                case Panne::injoignableDansLaTransaction:
                    relais.couperAuProchain(dedans, Relais::Coupe::avant,
                                            p == Panne::injoignableDansLaTransaction);
                    break;
                case Panne::coupeeAvantCommit:
                case Panne::injoignableAvantCommit:
                    relais.couperAuProchainCommit(Relais::Coupe::avant,
                                                  p == Panne::injoignableAvantCommit);
                    break;
                case Panne::coupeeApresCommit:
                case Panne::injoignableApresCommit:
                    relais.couperAuProchainCommit(Relais::Coupe::apres,
                                                  p == Panne::injoignableApresCommit);
                    break;
            }
        };
        SaisieAvecPanne saisie(etapes(s, p), panne);
        PuitsMemoire sortie;
        PuitsMemoire erreurs;
        int statut = -1;
        {
            Terminal t(saisie, sortie, erreurs);
            EntrepotPostgresql entrepot(relais.conninfo(conninfo()), ATTENTE_APRES_COUPE);
            statut = programmeEnProcessus(t, entrepot);
        }
        if (attente) {
            EXPECT_TRUE(attente->faite());
        }
        const bool relaye = p != Panne::aucune && p != Panne::finAvantReservation &&
                            p != Panne::finAuMenu && p != Panne::finEnAttente;
        EXPECT_EQ(relais.coupe(), relaye);
        const std::string attendues = cas.erreurs(relais);
        EXPECT_EQ(erreurs.texte(), attendues);
        EXPECT_EQ(statut, attendues.empty() ? 0 : 1);
        EXPECT_TRUE(sortie.texte().ends_with("Au revoir !\n"));
        const bool reussie = attendues.empty();
        // Applied once at most: twice would make 14.00, or refuse client 5 as already there.
        switch (s) {
            case Sauvegarde::kiosque:
                EXPECT_EQ(clientsEnBase(), (Lignes{{"1", cas.enregistree ? "12.00" : "10.00", "0"},
                                                   {"2", "0.00", "0"}}));
                EXPECT_TRUE(sortie.texte().ends_with("Payement effectué.\nAu revoir !\n"));
                break;
            case Sauvegarde::responsable: {
                const Lignes avant = {{"1", "10.00", "0"}, {"2", "0.00", "0"}};
                const Lignes apres = {{"1", "10.00", "0"}, {"2", "0.00", "1"}, {"5", "0.00", "0"}};
                EXPECT_EQ(clientsEnBase(), cas.enregistree ? apres : avant);
                EXPECT_EQ(
                    sortie.texte().ends_with("Sauvegarde des réductions effectuée.\nAu revoir !\n"),
                    reussie);
                break;
            }
            case Sauvegarde::motDePasse:
                EXPECT_EQ(motDePasseEnBase(), cas.enregistree ? "Rsyziey 4" : "erxwltxh 3");
                EXPECT_EQ(
                    sortie.texte().find("Mot de passe modifié avec succès") != std::string::npos,
                    reussie);
                break;
        }
        // Whatever the lost connection held is free once the server has ended it and the
        // grace of its session has passed.
        EXPECT_TRUE(attendreFinDesConnexions(ATTENTE_APRES_COUPE));
        passerLaGrace();
        EntrepotPostgresql apres(conninfo());
        EXPECT_TRUE(apres.ouvrir(SorteSession::responsable).accorde());
        EXPECT_EQ(apres.reserverClient(1).issue, Reservation::Issue::accordee);
    }
}

}  // namespace

namespace {

// A session's client, or the manager's place, held across a lost connection: while the session
// lives, another is refused it for the grace period, and the session's save then goes through;
// once the grace has passed, another takes it, and the session's save is merged (a kiosk's) or
// refused (a manager's), saying so.
TEST_F(PannesBase, UnePlaceResteASaSessionPendantLaGrace) {
    const std::string prise =
        "Attention : pendant que cette caisse ne joignait plus la base, le client 1 a pu être "
        "servi à une autre ; sa cagnotte a été enregistrée sur son solde tel qu'il est devenu.\n";
    const std::string reprise =
        "Impossible d'enregistrer dans la base : la place du responsable a été prise par une "
        "autre session pendant que la connexion de celle-ci était perdue\nAucune modification "
        "n'a été enregistrée : la base est restée telle qu'elle était.\n";
    struct Cas {
        Sauvegarde sauvegarde;
        bool graceEcoulee;
        std::string erreurs;
        Lignes clients;  // afterwards
    };
    const Lignes intact = {{"1", "10.00", "0"}, {"2", "0.00", "0"}};
    for (const Cas& cas : {
             Cas{Sauvegarde::kiosque, false, "", {{"1", "12.00", "0"}, {"2", "0.00", "0"}}},
             // The other kiosk took client 1 from 10.00 to 15.00; this one's 2.00 comes on top.
             Cas{Sauvegarde::kiosque, true, prise, {{"1", "17.00", "0"}, {"2", "0.00", "0"}}},
             Cas{Sauvegarde::responsable,
                 false,
                 "",
                 {{"1", "10.00", "0"}, {"2", "0.00", "1"}, {"5", "0.00", "0"}}},
             Cas{Sauvegarde::responsable, true, reprise, intact},
         }) {
        const bool kiosque = cas.sauvegarde == Sauvegarde::kiosque;
        SCOPED_TRACE(std::string(nomDe(cas.sauvegarde)) +
                     (cas.graceEcoulee ? ", grâce écoulée" : ", pendant la grâce"));
        repartir();
        bool autrePrise = false;
        // At the menu, the server ends the session's connection, as its restart would; then
        // another till asks for the same place.
        const auto panne = [&] {
            couperConnexions();
            ASSERT_TRUE(attendreFinDesConnexions(ATTENTE_APRES_COUPE));
            if (cas.graceEcoulee) passerLaGrace();
            EntrepotPostgresql autre(conninfo());
            if (kiosque) {
                ASSERT_TRUE(autre.ouvrir(SorteSession::client).accorde());
                const Reservation r = autre.reserverClient(1);
                autrePrise = r.issue == Reservation::Issue::accordee;
                if (autrePrise) {
                    EXPECT_TRUE(autre.enregistrerCagnotte(1, 10, 15, nullptr).ecriture.reussie());
                }
            } else {
                autrePrise = autre.ouvrir(SorteSession::responsable).accorde();
            }
        };
        SaisieAvecPanne saisie(etapes(cas.sauvegarde, Panne::finAuMenu), panne);
        PuitsMemoire sortie;
        PuitsMemoire erreurs;
        int statut = -1;
        {
            Terminal t(saisie, sortie, erreurs);
            EntrepotPostgresql entrepot(conninfo(), ATTENTE_APRES_COUPE);
            statut = programmeEnProcessus(t, entrepot);
        }
        EXPECT_EQ(autrePrise, cas.graceEcoulee);
        EXPECT_EQ(erreurs.texte(), cas.erreurs);
        EXPECT_EQ(statut, cas.erreurs.empty() || cas.erreurs == prise ? 0 : 1);
        EXPECT_EQ(clientsEnBase(), cas.clients);
        EXPECT_TRUE(sortie.texte().ends_with("Au revoir !\n"));
    }
}

}  // namespace

namespace {

// A kiosk's save when the base stays away: tried again for a while, said once, then kept on the
// till; the till's next session sends it first, and the base applies it once whatever became of
// the first try.
class BaseAbsente : public PannesBase {
  protected:
    struct Fin {
        int statut = -1;
        std::string sortie;
        std::string erreurs;
    };
    // The purchase of client 1, 10.00 to 12.00, through `relais`, which `panne` may cut.
    Fin acheter(Relais& relais, std::chrono::milliseconds insistance,
                const std::function<void()>& panne) {
        SaisieAvecPanne saisie(etapes(Sauvegarde::kiosque, Panne::finAuMenu), panne);
        PuitsMemoire sortie;
        PuitsMemoire erreurs;
        Terminal t(saisie, sortie, erreurs);
        AttenteSignalee attente(t);
        EntrepotPostgresql entrepot(relais.conninfo(conninfo()), ATTENTE_APRES_COUPE,
                                    caisseDeTest(), {&disque_, &attente, insistance});
        const int statut = programmeEnProcessus(t, entrepot);
        return {statut, sortie.texte(), erreurs.texte()};
    }
    // What the till's next session sends before anything else, and says of it.
    Fin envoyer() {
        Console console("");
        EntrepotPostgresql entrepot(conninfo(), ATTENTE_APRES_COUPE, caisseDeTest(),
                                    {&disque_, nullptr, {}});
        const int statut = signalerEnvoisGardes(console.t, entrepot.envoyerCagnottesGardees());
        return {statut, console.out(), console.err()};
    }
    [[nodiscard]] std::size_t gardees() const {
        return std::filesystem::exists(dossier_.chemin() / DOSSIER_EN_ATTENTE)
                   ? static_cast<std::size_t>(
                         std::distance(std::filesystem::directory_iterator(dossier_.chemin() /
                                                                           DOSSIER_EN_ATTENTE),
                                       std::filesystem::directory_iterator()))
                   : 0;
    }

    DossierDeTravail dossier_;
    DisquePosix disque_;
};

TEST_F(BaseAbsente, UneCagnotteGardeeEstEnvoyeeUneFoisParLaSessionSuivante) {
    const Lignes avant = {{"1", "10.00", "0"}, {"2", "0.00", "0"}};
    const Lignes apres = {{"1", "12.00", "0"}, {"2", "0.00", "0"}};
    struct Cas {
        const char* nom;
        Relais::Coupe coupe;  // before the server gets the save, or once it has made it
        Lignes entreDeux;     // the base once the till has kept the save
    };
    // The sale, with its line, as the base records it.
    const auto registre = [&] {
        return sql().lignes(
            "SELECT v.identifiant, v.num_client, v.avant, v.apres, v.applique, v.payee, "
            "v.montant, l.ref, l.quantite, l.prix FROM ventes v LEFT JOIN lignes_ventes l ON "
            "l.vente = v.ordre ORDER BY v.ordre, l.rang");
    };
    const Lignes vendue = {{"s1", "1", "10.00", "12.00", "t", "t", "20.00", "1", "2", "20.00"}};
    for (const Cas& cas : {Cas{"jamais reçue", Relais::Coupe::avant, avant},
                           Cas{"faite sans réponse", Relais::Coupe::apres, apres}}) {
        SCOPED_TRACE(cas.nom);
        repartir();
        Relais relais(conninfo());
        const auto debut = std::chrono::steady_clock::now();
        const Fin fin =
            acheter(relais, 1500ms, [&] { relais.couperAuProchainCommit(cas.coupe, true); });
        EXPECT_GE(std::chrono::steady_clock::now() - debut, 1500ms);
        EXPECT_EQ(fin.statut, 1);
        EXPECT_TRUE(fin.sortie.ends_with("Payement effectué.\nAu revoir !\n"));
        const std::string attendues =
            "La base ne répond pas ; la caisse réessaie d'enregistrer pendant 2 secondes au "
            "plus…\n";
        EXPECT_TRUE(fin.erreurs.starts_with(attendues)) << fin.erreurs;
        EXPECT_TRUE(fin.erreurs.ends_with(
            "\nAttention : la cagnotte du client 1 sera enregistrée dès que la base répondra.\n"))
            << fin.erreurs;
        EXPECT_EQ(clientsEnBase(), cas.entreDeux);
        EXPECT_EQ(registre(), cas.entreDeux == apres ? vendue : Lignes{});
        EXPECT_EQ(gardees(), 1U);

        // The base back, the next session sends it, once: twice would make 14.00.
        for (int session = 0; session < 2; ++session) {
            const Fin envoi = envoyer();
            EXPECT_EQ(envoi.statut, 0);
            EXPECT_EQ(envoi.erreurs,
                      session == 0 ? "La cagnotte du client 1, gardée par cette caisse quand la "
                                     "base ne répondait pas, est enregistrée dans la base.\n"
                                   : "");
            EXPECT_EQ(clientsEnBase(), apres);
            EXPECT_EQ(registre(), vendue);
            EXPECT_EQ(gardees(), 0U);
        }
        // The session that kept it holds client 1 no more.
        EntrepotPostgresql autre(conninfo());
        ASSERT_TRUE(autre.ouvrir(SorteSession::client).accorde());
        EXPECT_EQ(autre.reserverClient(1).issue, Reservation::Issue::accordee);
    }
}

TEST_F(BaseAbsente, UneBaseRevenueATempsPrendLEnregistrement) {
    repartir();
    Relais relais(conninfo());
    std::thread retour;
    const Fin fin = acheter(relais, 20s, [&] {
        relais.couperAuProchain("WITH r AS MATERIALIZED", Relais::Coupe::avant, true);
        retour = std::thread([&] {
            std::this_thread::sleep_for(1s);
            relais.rouvrir();
        });
    });
    retour.join();
    EXPECT_EQ(fin.statut, 0);
    EXPECT_EQ(fin.erreurs,
              "La base ne répond pas ; la caisse réessaie d'enregistrer pendant 20 secondes au "
              "plus…\n");
    EXPECT_EQ(clientsEnBase(), (Lignes{{"1", "12.00", "0"}, {"2", "0.00", "0"}}));
    EXPECT_EQ(gardees(), 0U);
}

// A kept save that the rules refuse: the client gone meanwhile.
TEST_F(BaseAbsente, UneCagnotteGardeeSuitLesReglesDeLaFusion) {
    repartir();
    Relais relais(conninfo());
    const Fin fin = acheter(relais, 0ms, [&] {
        relais.couperAuProchain("WITH r AS MATERIALIZED", Relais::Coupe::avant, true);
    });
    EXPECT_EQ(fin.statut, 1);
    sql().executer("DELETE FROM clients WHERE num_client = 1");
    const Fin envoi = envoyer();
    EXPECT_EQ(envoi.statut, 1);
    EXPECT_EQ(envoi.erreurs,
              "Attention : le client 1 n'existe plus ; sa cagnotte n'a pas été enregistrée.\n");
    // The sale happened: it is recorded, its kitty not applied.
    EXPECT_EQ(sql().lignes("SELECT num_client, avant, apres, applique FROM ventes"),
              (Lignes{{"1", "0.00", "0.00", "f"}}));
    EXPECT_EQ(gardees(), 0U);
}

}  // namespace
