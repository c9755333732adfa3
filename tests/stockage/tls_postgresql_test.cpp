// A till that crosses a network the shop does not own reaches the base through TLS, and only the
// server whose certificate its authority signed for the name it dials.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "app/stockage/entrepot_postgresql.hpp"
#include "outils.hpp"
#include "serveur_postgresql.hpp"
#include "tables_de_test.hpp"

namespace {

class TlsPostgresql : public BaseDeTest {
  protected:
    void SetUp() override {
        BaseDeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        tls_ = conninfoTls();
        if (tls_.empty()) {
            const char* absent = "BOUTIQUE_TEST_TLS n'est pas défini : .ci/postgresql le définit";
            if (std::getenv("BOUTIQUE_CI") != nullptr) FAIL() << absent;
            GTEST_SKIP() << absent;
        }
        remplir(catalogue({{1, 1, 1, 10}}), fichier_clients({{1, 10, 0}}), {});
    }

    std::string tls_;
};

// Client 1 buys two units of article 1 and quits: 10.00 becomes 12.00.
const char* const ACHAT = "2\n1\n0\n1000\n1000\n3\n1\n2\n9\n0\n";

TEST_F(TlsPostgresql, UneBorneEnregistreParTls) {
    EntrepotPostgresql base(tls_);
    Console console(ACHAT);
    EXPECT_EQ(programmeEnProcessus(console.t, base), 0);
    EXPECT_EQ(console.err(), "");
    EXPECT_EQ(sql().valeur("SELECT cagnotte FROM clients"), "12.00");
}

TEST_F(TlsPostgresql, UneBorneRefuseUnServeurQuElleNeReconnaitPas) {
    const std::string autreAutorite =
        (std::filesystem::path(valeurConninfo(tls_, "sslrootcert")).parent_path() / "autre-ac.crt")
            .string();
    struct Cas {
        const char* nom;
        std::map<std::string, std::string> changes;
        const char* raison;  // in libpq's words
    };
    for (const Cas& cas : {
             Cas{"une autre autorité",
                 {{"sslrootcert", autreAutorite}},
                 "certificate verify failed"},
             Cas{"un autre nom que celui du certificat",
                 {{"host", "127.0.0.1"}},
                 "does not match host name \"127.0.0.1\""},
             // The server takes TCP through TLS only: a till in the clear is turned away.
             Cas{"sans TLS", {{"sslmode", "disable"}}, "no encryption"},
         }) {
        EntrepotPostgresql base(conninfoAvec(tls_, cas.changes));
        Console console(ACHAT);
        EXPECT_EQ(programmeEnProcessus(console.t, base), 1) << cas.nom;
        EXPECT_TRUE(console.err().starts_with("Impossible de joindre la base : ")) << console.err();
        EXPECT_NE(console.err().find(cas.raison), std::string::npos) << cas.nom << console.err();
    }
    EXPECT_EQ(sql().valeur("SELECT cagnotte FROM clients"), "10.00");
}

}  // namespace
