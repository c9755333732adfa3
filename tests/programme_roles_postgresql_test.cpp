// What each role of the base lets a till do: a right the base refuses says so, in the base's
// words, and ends the till with status 1.
#include <gtest/gtest.h>

#include <string>

#include "app/interface/transfert.hpp"
#include "app/stockage/entrepot_postgresql.hpp"
#include "outils.hpp"
#include "serveur_postgresql.hpp"
#include "tables_de_test.hpp"

namespace {

class RolesPostgresql : public BaseDeTest {
  protected:
    void SetUp() override {
        BaseDeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        remplir(catalogue({{1, 1, 1, 10}}), fichier_clients({{1, 10, 0}, {2, 0, 0}}), {});
        ASSERT_TRUE(
            EntrepotPostgresql(conninfo()).enregistrerMotDePasse({"erxwltxh", 3}).reussie());
    }

    [[nodiscard]] std::string en(const std::string& role) const {
        return conninfoAvec(conninfo(), {{"user", role}});
    }

    [[nodiscard]] std::string cagnottes() {
        return sql().valeur("SELECT string_agg(cagnotte::text, ' ' ORDER BY ordre) FROM clients");
    }
};

// Client 1 buys two units of article 1 and quits: 10.00 becomes 12.00.
const char* const ACHAT = "2\n1\n0\n1000\n1000\n3\n1\n2\n9\n0\n";
// The manager logs in, suspends client 2 and quits.
const char* const GESTION = "1\nboutique\n5\n2\n1\n14\n";

struct Resultat {
    int statut = -1;
    std::string erreurs;
};

Resultat session(const std::string& conninfo, const std::string& saisie) {
    EntrepotPostgresql base(conninfo);
    Console console(saisie);
    const int statut = programmeEnProcessus(console.t, base);
    return {statut, console.err()};
}

TEST_F(RolesPostgresql, UnDroitRefuseEstUneBaseQuiRefuseJamaisUnFichierAbsent) {
    const std::string sansDroits = nouveauRole("sans_droits");
    for (const char* saisie : {ACHAT, GESTION}) {
        const Resultat r = session(en(sansDroits), saisie);
        EXPECT_EQ(r.statut, 1) << saisie;
        EXPECT_TRUE(r.erreurs.starts_with("Impossible de joindre la base : permission denied"))
            << r.erreurs;
    }
    // A role that reads everything but the password, asked for it by the manager's login.
    const std::string lecteur = nouveauRole("lecteur");
    sql().executer("GRANT SELECT ON ALL TABLES IN SCHEMA public TO \"" + lecteur +
                   "\"; REVOKE SELECT ON mot_de_passe FROM \"" + lecteur + "\"");
    const Resultat r = session(en(lecteur), GESTION);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.erreurs,
              "Impossible de joindre la base : permission denied for table mot_de_passe\n");

    DossierDeTravail sauvegarde;
    EntrepotPostgresql base(en(lecteur));
    DisquePosix disque;
    EntrepotFichiers fichiers(disque);
    Console console("");
    EXPECT_EQ(exporter(console.t, base, fichiers, "."), 1);
    EXPECT_EQ(console.err(),
              "Impossible de joindre la base : permission denied for table mot_de_passe\n"
              "boutique : rien n'a été exporté\n");
    EXPECT_EQ(cagnottes(), "10.00 0.00");
}

}  // namespace
