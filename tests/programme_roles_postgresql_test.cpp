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
    // A role that reads every table but the password, and may not check it.
    const std::string lecteur = nouveauRole("lecteur");
    sql().executer("GRANT SELECT ON ALL TABLES IN SCHEMA public TO \"" + lecteur +
                   "\"; REVOKE SELECT ON mot_de_passe FROM \"" + lecteur + "\"");
    const Resultat r = session(en(lecteur), GESTION);
    EXPECT_EQ(r.statut, 1);
    EXPECT_EQ(r.erreurs,
              "Impossible de joindre la base : permission denied for function "
              "boutique_mot_de_passe_est\n");

    DossierDeTravail sauvegarde;
    EntrepotPostgresql base(en(lecteur));
    DisquePosix disque;
    EntrepotFichiers fichiers(disque, caisseDeTest());
    Console console("");
    EXPECT_EQ(exporter(console.t, base, fichiers, "."), 1);
    EXPECT_EQ(console.err(),
              "Impossible de joindre la base : permission denied for table mot_de_passe\n"
              "boutique : rien n'a été exporté\n");
    EXPECT_EQ(cagnottes(), "10.00 0.00");
}

// The shop's three roles: the owner of the tables, NAME_responsable and NAME_borne, given their
// rights when the tables were made or by CALL boutique_droits().
class TroisRoles : public RolesPostgresql {
  protected:
    void SetUp() override {
        RolesPostgresql::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        responsable_ = nouveauRole("responsable");
        borne_ = nouveauRole("borne");
        sql().executer("CALL boutique_droits()");
    }

    void repartir() {
        sql().executer(
            "UPDATE clients SET cagnotte = 10.00, etat = 0 WHERE num_client = 1; "
            "UPDATE clients SET cagnotte = 0.00, etat = 0 WHERE num_client = 2");
    }

    std::string responsable_;
    std::string borne_;
};

TEST_F(TroisRoles, ChaqueRoleFaitLeTravailDeSonPoste) {
    struct Cas {
        std::string role;
        bool gere;  // may run the manager's interface
    };
    for (const Cas& cas : {Cas{"", true}, Cas{responsable_, true}, Cas{borne_, false}}) {
        const std::string conninfo = cas.role.empty() ? this->conninfo() : en(cas.role);
        SCOPED_TRACE(cas.role.empty() ? "propriétaire" : cas.role);
        repartir();
        const Resultat achat = session(conninfo, ACHAT);
        EXPECT_EQ(achat.statut, 0);
        EXPECT_EQ(achat.erreurs, "");
        EXPECT_EQ(cagnottes(), "12.00 0.00");

        // The password is checked first, whoever asks; a wrong one is only a wrong one.
        EXPECT_EQ(session(conninfo, "1\nfaux\n").statut, 0);
        EntrepotPostgresql base(conninfo);
        Console console(GESTION);
        const int statut = programmeEnProcessus(console.t, base);
        EXPECT_NE(console.out().find("Mot de passe correct"), std::string::npos);
        EXPECT_EQ(statut, cas.gere ? 0 : 1);
        EXPECT_EQ(console.err(), cas.gere
                                     ? ""
                                     : "L'interface responsable est refusée à ce poste : son "
                                       "rôle sur la base, « " +
                                           cas.role + " », n'a pas les droits du responsable.\n");
        EXPECT_EQ(sql().valeur("SELECT etat FROM clients WHERE num_client = 2"),
                  cas.gere ? "1" : "0");
    }
}

TEST_F(TroisRoles, UneBorneNeLitNiNEcritRienDAutreQueSonTravail) {
    ConnexionDeTest borne(en(borne_));
    ASSERT_TRUE(borne.ouverte()) << borne.erreur();
    const std::string refus = "42501";  // insufficient_privilege
    for (const char* permis :
         {"SELECT * FROM articles", "SELECT * FROM clients", "SELECT * FROM reductions",
          "SELECT boutique_mot_de_passe_est('{}')"}) {
        EXPECT_EQ(borne.echec(permis), "") << permis;
    }
    for (const char* interdit :
         {"SELECT * FROM mot_de_passe", "SELECT * FROM enregistrements",
          "UPDATE clients SET cagnotte = 999.00", "INSERT INTO clients VALUES (5, 5, 5, 0)",
          "DELETE FROM reductions", "UPDATE articles SET prix = 0",
          "INSERT INTO enregistrements VALUES ('x', 1)", "UPDATE mot_de_passe SET decalage = 0",
          "CALL boutique_droits()",
          // The record: its own sales added, nothing read back but their numbers, nothing
          // changed, and no change to a client made up.
          "SELECT * FROM ventes", "SELECT num_client, apres FROM ventes",
          "SELECT * FROM lignes_ventes", "SELECT * FROM changements_clients",
          "UPDATE ventes SET apres = 0", "DELETE FROM lignes_ventes",
          "DELETE FROM changements_clients",
          "INSERT INTO changements_clients (identifiant) VALUES ('x')"}) {
        EXPECT_EQ(borne.echec(interdit), refus) << interdit;
    }
    // The stored word under each of the 26 shifts: only the right one is the password.
    const auto juste = [&](const char* mot) {
        return borne.valeur(
            std::string("SELECT juste FROM boutique_mot_de_passe_est(array_fill('") + mot +
            "'::bytea, ARRAY[26]))");
    };
    EXPECT_EQ(juste("erxwltxh"), "t");
    EXPECT_EQ(juste("boutique"), "f");
    // Its save follows the rules: a kitty taken lower and below zero is refused, and a number
    // already saved is not saved again.
    EXPECT_EQ(
        borne.lignes("SELECT neuf, resultat, ailleurs FROM boutique_cagnotte('s', 1, 1, 10, -5)"),
        (std::vector<std::vector<std::string>>{{"t", "negative", "t"}}));
    EXPECT_EQ(
        borne.lignes("SELECT neuf, resultat, ailleurs FROM boutique_cagnotte('s', 2, 1, 10, 11.5)"),
        (std::vector<std::vector<std::string>>{{"t", "enregistree", "t"}}));
    EXPECT_EQ(
        borne.lignes("SELECT neuf, resultat, ailleurs FROM boutique_cagnotte('s', 2, 1, 10, 11.5)"),
        (std::vector<std::vector<std::string>>{{"f", "enregistree", "t"}}));
    EXPECT_EQ(
        borne.lignes("SELECT neuf, resultat, ailleurs FROM boutique_cagnotte('s', 3, 7, 0, 1)"),
        (std::vector<std::vector<std::string>>{{"t", "client_absent", "t"}}));
    EXPECT_EQ(cagnottes(), "11.50 0.00");

    // What needs the manager's rights is refused to it in the base's words.
    DossierDeTravail dossier;
    DisquePosix disque;
    EntrepotFichiers fichiers(disque, caisseDeTest());
    EntrepotPostgresql base(en(borne_));
    Console console("");
    EXPECT_EQ(exporter(console.t, base, fichiers, "."), 1);
    EXPECT_EQ(console.err(),
              "Impossible de joindre la base : permission denied for table ventes\n"
              "boutique : rien n'a été exporté\n");
}
}  // namespace
