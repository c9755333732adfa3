// The manager frees, with the password, a client or the manager's place that a till which will
// not come back holds: never one whose till is still connected.
#include "app/interface/liberation_postgresql.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "outils.hpp"
#include "serveur_postgresql.hpp"
#include "tables_de_test.hpp"

namespace {

using namespace std::chrono_literals;

// Fixture whose base already holds article 1, client 3 and a password, so a test can take and free
// a place at once. Its helper opens a connection of its own for each liberation, which keeps the
// manager's request apart from the stores that play the tills.
class LiberationPostgresql : public BaseDeTest {
  protected:
    void SetUp() override {
        BaseDeTest::SetUp();
        // A skip or a fatal failure inside the parent's SetUp only ends that function. Without
        // this check the lines below would go on to a base that may not be there.
        if (IsSkipped() || HasFatalFailure()) return;
        remplir(catalogue({{1, 1, 1, 10}}), fichier_clients({{3, 10, 0}}), {});
        ASSERT_TRUE(
            EntrepotPostgresql(conninfo()).enregistrerMotDePasse({"erxwltxh", 3}).reussie());
    }

    struct Resultat {
        int statut = -1;
        std::string sortie;
        std::string erreurs;
    };
    // With no client it asks for the manager's place; with no role it connects as the tests' usual
    // user.
    Resultat liberer(std::optional<int32_t> client, const std::string& saisie = "boutique\n",
                     const std::string& role = "") {
        EntrepotPostgresql base(role.empty() ? conninfo()
                                             : conninfoAvec(conninfo(), {{"user", role}}));
        Console console(saisie);
        // The :: is needed: inside this member the plain name finds the member itself and hides
        // the free function under test.
        const int statut = ::liberer(console.t, base, client);
        return {statut, console.out(), console.err()};
    }
};

const std::string INVITE = "Entrer le mot de passe responsable : ";

// Both kinds of place go through the same steps: held by a live connection, cut off, refused to a
// wrong password, freed, then found free.
TEST_F(LiberationPostgresql, LibereLaPlaceDUneCaisseQuiNeReviendraPas) {
    struct Cas {
        std::optional<int32_t> client;
        std::string tenue, liberee, libre;
    };
    for (const Cas& cas : {
             Cas{3,
                 "boutique : le client 3 est servi à une caisse dont la connexion à la base vit "
                 "encore ; il n'a pas été libéré\n",
                 "Le client 3 est libéré : une borne peut maintenant le servir.\n",
                 "Le client 3 n'était pris par aucune caisse.\n"},
             Cas{std::nullopt,
                 "boutique : la place du responsable est tenue par un poste dont la connexion "
                 "à la base vit encore ; elle n'a pas été libérée\n",
                 "La place du responsable est libérée : un poste peut maintenant l'ouvrir.\n",
                 "La place du responsable n'était prise par aucun poste.\n"},
         }) {
        const SorteSession sorte = cas.client ? SorteSession::client : SorteSession::responsable;
        // A client's place takes a session and then a reservation, asked for only if the session
        // is granted; for the manager the session alone is the place.
        const auto prendre = [&](EntrepotPostgresql& e) {
            return e.ouvrir(sorte).accorde() &&
                   (!cas.client ||
                    e.reserverClient(*cas.client).issue == Reservation::Issue::accordee);
        };
        EntrepotPostgresql caisse(conninfo());
        ASSERT_TRUE(prendre(caisse));
        Resultat r = liberer(cas.client);
        EXPECT_EQ(r.statut, 1);
        EXPECT_EQ(r.sortie, INVITE);
        EXPECT_EQ(r.erreurs, cas.tenue);

        // The till's connection gone, its place is kept for the grace period, but by the
        // manager's word, and a wrong password frees nothing.
        couperConnexions();
        // The server notices a cut connection in its own time. Freeing before that would still
        // meet the "vit encore" refusal.
        ASSERT_TRUE(attendreFinDesConnexions(10s));
        r = liberer(cas.client, "faux\n");
        EXPECT_EQ(r.statut, 1);
        EXPECT_EQ(r.erreurs, "boutique : mot de passe incorrect\nboutique : rien n'a été libéré\n");
        EntrepotPostgresql autre(conninfo());
        EXPECT_FALSE(prendre(autre));
        r = liberer(cas.client);
        EXPECT_EQ(r.statut, 0);
        EXPECT_EQ(r.sortie, INVITE + cas.liberee);
        EXPECT_EQ(r.erreurs, "");
        EXPECT_TRUE(prendre(autre));
        // Closing gives the place back, so the next liberation finds nothing held and still
        // answers 0.
        autre.fermer();
        r = liberer(cas.client);
        EXPECT_EQ(r.statut, 0);
        EXPECT_EQ(r.sortie, INVITE + cas.libre);
    }
    // A kiosk's role may not, whatever password it knows.
    const std::string borne = nouveauRole("borne");
    sql().executer("CALL boutique_droits()");
    // The password is the right one here, so the refusal can only come from the role's rights on
    // the function.
    const Resultat r = liberer(3, "boutique\n", borne);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.erreurs,
              "Impossible de joindre la base : permission denied for function boutique_liberer\n"
              "boutique : rien n'a été libéré\n");
}

}  // namespace
