// The database engine against a real server: the tables it makes and the bases it refuses, the
// order and the values it reads back, the locks it takes and gives back, and saves that merge,
// replay, wait and outlive a lost connection as the file engine's saves do.
#include "app/stockage/entrepot_postgresql.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/plateforme/format.hpp"
#include "app/plateforme/octets.hpp"
#include "app/plateforme/terminal.hpp"
#include "app/stockage/format_ventes.hpp"
#include "app/stockage/schema_postgresql.hpp"
#include "outils.hpp"
#include "serveur_postgresql.hpp"

namespace {

using namespace std::chrono_literals;
using Lignes = std::vector<std::vector<std::string>>;
using Sorte = OperationClient::Sorte;

// The tables as version 2 made them: without the roles' functions, the leases and the outcome
// of a save.
const std::string RETIRER_FORMAT_3 =
    "DROP PROCEDURE boutique_droits; DROP FUNCTION boutique_mot_de_passe_est, boutique_cagnotte, "
    "boutique_prendre, boutique_rendre, boutique_liberer, boutique_tenu, boutique_cle; DROP TABLE "
    "baux; ALTER TABLE enregistrements DROP COLUMN issue; ";

// A test of a busy lock waits this long, not the program's ten seconds.
constexpr std::chrono::milliseconds ATTENTE = 300ms;
// After a cut, the server process of the old connection holds its locks until it sees the end:
// a loaded machine may take longer than ATTENTE.
constexpr std::chrono::milliseconds ATTENTE_APRES_COUPE = 10s;

// One row of articles in the column order that the insertions below use after `ordre`, so a test
// can write {10, 1.5f, 2.25f, 9.99f} instead of filling four parallel arrays.
struct Article {
    int32_t ref;
    float poids;
    float volume;
    float prix;
};
// Turns rows into the parallel arrays that the saves take. The old value of `nb` is the index of
// the row and the increment counts it, so the order of the list becomes the order of the table.
// The list must fit in the arrays.
TableArticles tableArticles(std::initializer_list<Article> lignes) {
    TableArticles table{};
    for (const Article& a : lignes) {
        const std::size_t i = rang(table.nb++);
        table.ref[i] = a.ref;
        table.poids[i] = a.poids;
        table.volume[i] = a.volume;
        table.prix[i] = a.prix;
    }
    return table;
}

// Each pair is a reference, then its percentage: {10, 25} takes 25 percent off article 10. The
// same fill as tableArticles, so `nb` ends as the length of the list.
TableReductions tableReductions(std::initializer_list<std::pair<int32_t, int32_t>> lignes) {
    TableReductions table{};
    for (const auto& [ref, pourcentage] : lignes) {
        const std::size_t i = rang(table.nb++);
        table.ref[i] = ref;
        table.pourcentage[i] = pourcentage;
    }
    return table;
}

// The float that the file engine reads from `texte` in a data file.
float luParLeFichier(const std::string& texte) {
    // The text goes through the same reader as a data file's, so an expected value carries that
    // reader's own rounding, not that of a literal written in the test.
    SourceMemoire source(texte);
    Lecteur lecteur(source);
    EXPECT_TRUE(lecteur.sauterBlancs());
    const std::optional<float> valeur = lecteur.reelSimple();
    EXPECT_TRUE(valeur.has_value()) << texte;
    // EXPECT and not ASSERT above, since gtest's ASSERT macros only work in functions that return
    // void. Text that does not read marks the test as failed, and the 0 only lets it run to its
    // end.
    return valeur.value_or(0);
}

// Gives the tests engines to try and, through sql(), a plain connection of their own to look
// behind them. What sql() writes takes no reservation, so it can stand for another session's
// change or for one made by hand.
class BasePostgresql : public BaseDeTest {
  protected:
    // Each call makes a separate engine, and so a separate session as the server sees it: two of
    // them compete for places and clients as two tills do. The short wait keeps the tests that
    // expect a busy lock quick.
    [[nodiscard]] std::unique_ptr<EntrepotPostgresql> entrepot(
        std::chrono::milliseconds attente = ATTENTE) {
        return std::make_unique<EntrepotPostgresql>(conninfo(), attente);
    }

    // The program's tables made, then filled by `insertions`.
    void preparer(const std::string& insertions = "") {
        // Opening a session is what makes the tables, so this goes before the first statement that
        // names one. The session is closed at once, or its place and its connection would weigh on
        // the test that follows.
        EntrepotPostgresql e(conninfo());
        ASSERT_TRUE(e.ouvrir(SorteSession::client).accorde());
        e.fermer();
        // Emptying the tables lets a test call this again for each case of a loop. The password,
        // the leases and the version row are left as they are.
        sql().executer(
            "TRUNCATE articles, clients, reductions, lignes_ventes, ventes, changements_clients");
        if (!insertions.empty()) sql().executer(insertions);
    }

    // A session opened and loaded, as the dialogues begin one.
    void demarrer(EntrepotPostgresql& e, SorteSession sorte) {
        // A failed ASSERT leaves only this helper, not the test that called it: the failure is
        // recorded, and the caller goes on with a session that was not granted.
        ASSERT_TRUE(e.ouvrir(sorte).accorde());
        // The rows read are dropped: the session only has to go through its loads in order. A test
        // that looks at the rows, or edits them, calls `charger` itself on tables it keeps.
        TableArticles articles{};
        TableClients clients{};
        TableReductions reductions{};
        (void)e.charger(articles, CAPACITE_TABLE);
        (void)e.charger(clients, CAPACITE_TABLE);
        (void)e.charger(reductions, CAPACITE_TABLE);
        // Ends the load begun by the opening, so that what the session does next is no longer part
        // of it. Tests that stop before this call do so to act while the load is still open.
        e.finirChargement();
    }

    // The amounts come back as the text of a numeric, which keeps the digits as stored: 12.50 and
    // 12.345 stay distinct from 12.5, so a row that was rewritten shows even when its value is the
    // same.
    [[nodiscard]] Lignes clientsEnBase() {
        return sql().lignes("SELECT num_client, cagnotte, etat FROM clients ORDER BY ordre");
    }
};

// ---- the tables ----

TEST_F(BasePostgresql, CreeSesTablesUneFoisSurUneBaseVide) {
    // Whatever a role grants to everyone by default, the password stays the shop's own.
    sql().executer("ALTER DEFAULT PRIVILEGES GRANT SELECT ON TABLES TO PUBLIC");
    // Several tills starting at once on the new base: one makes the tables, the others find them.
    std::vector<Acces> acces(4);
    // The results are sized before the threads start and each thread writes only its own element,
    // so they need no lock. They are read after the joins below.
    std::vector<std::thread> tills;
    for (Acces& a : acces) {
        // `a` is a reference, so capturing it by reference reaches the element of the vector and
        // stays valid once this turn of the loop is over. The engine is a temporary: its session
        // ends with the statement.
        tills.emplace_back(
            [&a, this] { a = EntrepotPostgresql(conninfo()).ouvrir(SorteSession::client); });
    }
    for (std::thread& t : tills)
        t.join();
    for (const Acces& a : acces)
        EXPECT_TRUE(a.accorde()) << a.message;
    // Exactly one row: a second one would mean that two of the four tills had each made the
    // tables.
    EXPECT_EQ(sql().lignes("SELECT programme, version FROM schema_boutique"),
              (Lignes{{"boutique", "3"}}));

    // A role belongs to the whole server and not to one base, so its name carries the process
    // number to keep test programs running side by side from colliding.
    const std::string role = "lecteur_" + std::to_string(getpid());
    sql().executer("CREATE ROLE \"" + role + "\" LOGIN");
    {
        ConnexionDeTest autre(conninfoAvec(conninfo(), {{"user", role}}));
        ASSERT_TRUE(autre.ouverte()) << autre.erreur();
        // An empty code means that the statement passed. 42501 is PostgreSQL's insufficient
        // privilege, so the second read fails for want of a right and not for want of a table.
        EXPECT_EQ(autre.echec("SELECT * FROM articles"), "");
        EXPECT_EQ(autre.echec("SELECT * FROM mot_de_passe"), "42501");
    }
    // The rights go first, because PostgreSQL will not drop a role that something in the base
    // still refers to. The block above has already closed the role's own connection.
    sql().executer("DROP OWNED BY \"" + role + "\"; DROP ROLE \"" + role + "\"");
}

// A base is taken for the shop's by what it holds, not by a table's name alone. The cases go
// closer step by step: a foreign table, a lone sequence, the right table name with other columns,
// the right columns with another program's name, and at last the shop's own name with format 4,
// above the 3 read here.
TEST_F(BasePostgresql, RefuseLaBaseDUnAutreProgrammeOuDUneAutreVersion) {
    const std::string autreProgramme =
        "elle contient déjà des tables d'un autre programme ; la boutique n'utilise qu'une base "
        "vide ou la sienne";
    struct Cas {
        const char* contenu;
        std::string message;
    };
    for (const Cas& cas : {
             Cas{"CREATE TABLE factures (numero integer)", autreProgramme},
             Cas{"CREATE SEQUENCE compteur", autreProgramme},
             Cas{"CREATE TABLE schema_boutique (nom text)", autreProgramme},
             Cas{"CREATE TABLE schema_boutique (programme text, version integer); "
                 "INSERT INTO schema_boutique VALUES ('caisse', 1)",
                 autreProgramme},
             Cas{"CREATE TABLE schema_boutique (programme text, version integer); "
                 "INSERT INTO schema_boutique VALUES ('boutique', 4)",
                 "ses tables sont au format 4, que cette version de la boutique ne lit pas (elle "
                 "lit le format 3)"},
         }) {
        // A new base for each case, since the tables made for one would change the reason the next
        // is refused.
        const std::string base = nouvelleBase();
        ConnexionDeTest avant(base);
        avant.executer(cas.contenu);
        EntrepotPostgresql e(base);
        const Acces acces = e.ouvrir(SorteSession::responsable);
        EXPECT_EQ(acces.refus, Acces::Refus::base) << cas.contenu;
        EXPECT_EQ(acces.message, cas.message) << cas.contenu;
        // The password is read and written without a session, so these two calls cannot lean on
        // the refusal of `ouvrir`: they have to turn the base down themselves.
        EXPECT_FALSE(e.lireMotDePasse().lu) << cas.contenu;
        EXPECT_EQ(e.enregistrerMotDePasse({"Abc", 1}).issue, Ecriture::Issue::base);
        // to_regclass gives null for a name that no relation has, where a plain SELECT would fail.
        // A "t" shows that the refused base was not given the shop's tables on the way.
        EXPECT_EQ(avant.valeur("SELECT pg_catalog.to_regclass('articles') IS NULL"), "t")
            << cas.contenu;
    }
}

TEST_F(BasePostgresql, PasseAuFormat3LesTablesDuFormat2QueSonProprietaireOuvre) {
    preparer("INSERT INTO clients VALUES (0, 1, 10.00, 0)");
    // Takes the base back to format 2 by removing what format 3 added, then changing the version
    // row. The client inserted above stays, to show later that the passage keeps the rows.
    sql().executer(RETIRER_FORMAT_3 + "UPDATE schema_boutique SET version = 2");
    const std::string autre = nouveauRole("autre");
    // With the right to read, the other role gets as far as finding the version. What stops it is
    // then the ALTER, which PostgreSQL keeps for a table's owner, and the message quotes the
    // server's own words.
    sql().executer("GRANT SELECT ON ALL TABLES IN SCHEMA public TO \"" + autre + "\"");
    {
        EntrepotPostgresql e(conninfoAvec(conninfo(), {{"user", autre}}));
        const Acces acces = e.ouvrir(SorteSession::client);
        EXPECT_EQ(acces.message,
                  "ses tables sont au format 2, que seul leur propriétaire peut passer au format "
                  "3 : must be owner of table enregistrements");
    }
    // The manager's first exchange takes its place with what version 3 adds.
    auto e = entrepot();
    // The owner's opening makes the passage, with nothing else to call. The reservation and the
    // save that follow both need what format 3 adds, so they would fail on a base left halfway.
    demarrer(*e, SorteSession::responsable);
    ASSERT_EQ(e->reserverClient(1).issue, Reservation::Issue::accordee);
    // The row still holds 10.00 and the session went from 10 to 12.5, so the gain of 2.50 makes
    // 12.50.
    EXPECT_TRUE(e->enregistrerCagnotte(1, 10, 12.5f, nullptr).ecriture.reussie());
    EXPECT_EQ(clientsEnBase(), (Lignes{{"1", "12.50", "0"}}));
    EXPECT_EQ(sql().valeur("SELECT version FROM schema_boutique"), "3");
}

TEST_F(BasePostgresql, DitEnUneLignePourquoiLaBaseEstInjoignable) {
    // Opens a session that must fail for the base and hands back its message. libpq's own errors
    // may hold or end with line breaks, and the message has to fit on one line of the screen.
    const auto refus = [](const std::string& conninfo) {
        const Acces acces = EntrepotPostgresql(conninfo).ouvrir(SorteSession::client);
        EXPECT_EQ(acces.refus, Acces::Refus::base) << conninfo;
        EXPECT_EQ(acces.message.find('\n'), std::string::npos) << acces.message;
        return acces.message;
    };
    // A socket directory that does not exist fails at once and needs no server. libpq names the
    // socket file after the port, hence the 1 at the end of the path.
    EXPECT_EQ(refus("host=/nulle/part port=1"),
              "connection to server on socket \"/nulle/part/.s.PGSQL.1\" failed: No such file or "
              "directory");
    // This one fails while the options are parsed, before a connection is tried, and still comes
    // out as a refusal of the base.
    EXPECT_EQ(refus("nimporte=quoi"), "invalid connection option \"nimporte\"");
    // A delay the user gives is libpq's to read, never replaced by the program's own.
    EXPECT_NE(
        refus(conninfoAvec(conninfo(), {{"connect_timeout", "bientot"}}))
            .find("invalid integer value \"bientot\" for connection option \"connect_timeout\""),
        std::string::npos);
}

TEST_F(BasePostgresql, UnConninfoVideOuUnNomSeulSuitLesVariablesDeLibpq) {
    ConnexionDeTest c(conninfo());
    // Asks the server where this connection ended up. Over a Unix socket the two inet functions
    // give null, and coalesce then takes the port and the socket directory from the server's
    // settings, so the test runs over either kind of link.
    const Lignes ou = c.lignes(
        "SELECT current_database(), current_user, coalesce(inet_server_port(), "
        "current_setting('port')::integer), coalesce(host(inet_server_addr()), "
        "current_setting('unix_socket_directories'))");
    ASSERT_EQ(ou.size(), 1u);
    const std::string base = ou[0][0];
    // libpq reads these variables when a connection leaves the matching option out. They hold for
    // the whole process, which is why they are removed at the end: later tests would otherwise
    // follow them.
    setenv("PGUSER", ou[0][1].c_str(), 1);
    setenv("PGPORT", ou[0][2].c_str(), 1);
    setenv("PGHOST", ou[0][3].c_str(), 1);
    // First an empty conninfo, where PGDATABASE alone names the base; then the bare name of the
    // base while PGDATABASE says "absente", where success shows that the name given wins over the
    // variable.
    for (const auto& [conninfo, variable] :
         {std::pair{std::string(), base}, std::pair{base, std::string("absente")}}) {
        setenv("PGDATABASE", variable.c_str(), 1);
        const Acces acces = EntrepotPostgresql(conninfo).ouvrir(SorteSession::client);
        EXPECT_TRUE(acces.accorde()) << "« " << conninfo << " » : " << acces.message;
    }
    for (const char* nom : {"PGUSER", "PGPORT", "PGHOST", "PGDATABASE"})
        unsetenv(nom);
}

// ---- the loads ----

TEST_F(BasePostgresql, LitLesLignesDansLOrdreEtGardeLesNumerosRepetes) {
    // The first column is the order of the row, and the insertions are shuffled on purpose.
    // Sorted, the clients' orders -4, 12, 20 and 30 give the numbers 7, 5, 9 and 5; a load without
    // a sort could hand back the order of insertion, 5, 7, 5, 9.
    preparer(
        "INSERT INTO clients VALUES (30, 5, '3.00', 0), (-4, 7, '1.50', 1), (12, 5, '2.00', 1), "
        "(20, 9, '0', 0);"
        "INSERT INTO articles VALUES (2, 8, '1', '2', '3'), (1, 4, '5', '6', '7'), "
        "(3, 4, '9', '9', '9');"
        "INSERT INTO reductions VALUES (7, 4, 10), (6, 8, 20), (8, 4, 30)");
    auto e = entrepot();
    ASSERT_TRUE(e->ouvrir(SorteSession::client).accorde());
    TableClients clients{};
    TableArticles articles{};
    TableReductions reductions{};
    EXPECT_EQ(e->charger(clients, CAPACITE_TABLE).nb, 4);
    EXPECT_EQ(e->charger(articles, CAPACITE_TABLE).nb, 3);
    EXPECT_EQ(e->charger(reductions, CAPACITE_TABLE).nb, 3);
    e->finirChargement();
    EXPECT_EQ(std::vector<int32_t>(clients.numClient.begin(), clients.numClient.begin() + 4),
              (std::vector<int32_t>{7, 5, 9, 5}));
    // The amounts move with their numbers: of the two clients 5, the one at order 12 holds 2.00
    // and comes before the one at order 30, which holds 3.00.
    EXPECT_EQ(std::vector<float>(clients.cagnotte.begin(), clients.cagnotte.begin() + 4),
              (std::vector<float>{1.5f, 2, 0, 3}));
    EXPECT_EQ(std::vector<int32_t>(articles.ref.begin(), articles.ref.begin() + 3),
              (std::vector<int32_t>{4, 8, 4}));
    EXPECT_EQ(std::vector<float>(articles.prix.begin(), articles.prix.begin() + 3),
              (std::vector<float>{7, 3, 9}));
    EXPECT_EQ(
        std::vector<int32_t>(reductions.pourcentage.begin(), reductions.pourcentage.begin() + 3),
        (std::vector<int32_t>{20, 10, 30}));

    // The first row of a repeated number is the client's, for the reservation and for the save.
    const Reservation r = e->reserverClient(5);
    // Client 5 is on two rows: order 12 with 2.00 and state 1, order 30 with 3.00 and state 0. The
    // reservation answers with the first by order, although the other was inserted earlier.
    EXPECT_EQ(r.issue, Reservation::Issue::accordee);
    EXPECT_EQ(r.cagnotte, 2.0f);
    EXPECT_EQ(r.etat, 1);
    // Only the first row goes from 2.00 to 4.50; the second keeps its 3.00. An update by client
    // number alone would have changed both.
    EXPECT_TRUE(e->enregistrerCagnotte(5, 2.0f, 4.5f, nullptr).ecriture.reussie());
    EXPECT_EQ(
        clientsEnBase(),
        (Lignes{{"7", "1.50", "1"}, {"5", "4.50", "1"}, {"9", "0", "0"}, {"5", "3.00", "0"}}));
}

TEST_F(BasePostgresql, ChargeAuPlusLaCapaciteCommeLeMoteurFichiers) {
    struct Cas {
        const char* table;
        int32_t lignes;
        int32_t capacite;
        int32_t illisible;  // the row whose amount no float holds, or -1
        // What the load must answer. The count and the two flags are compared below; the second
        // number is not.
        Chargement attendu;
    };
    // A table is full only if a row remains past the capacity: 101 rows for 100 places are, 100
    // rows are not. In the last case the three rows that fit are good, but the fourth, looked at
    // to tell whether more remain, holds the oversized amount: the load keeps 3 and says neither
    // complete nor full.
    for (const Cas& cas : {
             Cas{"articles", 101, 100, -1, {100, 0, true, true}},
             Cas{"articles", 100, 100, -1, {100, 0, true, false}},
             Cas{"clients", 5, 3, -1, {3, 0, true, true}},
             Cas{"clients", 0, 100, -1, {0, 0, true, false}},
             // Reductions past the capacity are dropped without a word, the table not complete.
             Cas{"reductions", 101, 100, -1, {100, 0, false, false}},
             // An amount beyond a float stops the load there, as an unreadable record does.
             Cas{"clients", 5, 100, 2, {2, 0, false, false}},
             Cas{"articles", 4, 3, 3, {3, 0, false, false}},
         }) {
        preparer();
        // A 1 and 39 zeros, so 1e39, above the largest float of about 3.4e38. A numeric column
        // holds it without trouble, so the failure can only come when the amount is read into a
        // float.
        const std::string grand = "1" + std::string(39, '0');
        // The rows are numbered from 0, so -1 matches none of them and every amount is 1.25.
        const std::string montant = "(CASE WHEN g = " + std::to_string(cas.illisible) + " THEN '" +
                                    grand + "' ELSE '1.25' END)::numeric";
        const std::string table = cas.table;
        // Rows in each table's column order, with `g` both as order and as number. The reductions
        // have no amount, so no case asks for an unreadable one there.
        const std::string valeurs = table == "articles"  ? "g, g, 1, 2, " + montant
                                    : table == "clients" ? "g, g, " + montant + ", 0"
                                                         : "g, g, 10";
        // The series ends at the count less one, so a count of 0 asks for 0 to -1, which gives no
        // rows: the empty table needs no case of its own.
        sql().executer("INSERT INTO " + table + " SELECT " + valeurs +
                           " FROM generate_series(0, $1::integer - 1) g",
                       {std::to_string(cas.lignes)});
        auto e = entrepot();
        ASSERT_TRUE(e->ouvrir(SorteSession::client).accorde());
        TableArticles articles{};
        TableClients clients{};
        TableReductions reductions{};
        const Chargement c = table == "articles"  ? e->charger(articles, cas.capacite)
                             : table == "clients" ? e->charger(clients, cas.capacite)
                                                  : e->charger(reductions, cas.capacite);
        const std::string nom =
            table + " " + std::to_string(cas.lignes) + "/" + std::to_string(cas.capacite);
        EXPECT_EQ(c.nb, cas.attendu.nb) << nom;
        EXPECT_EQ(c.complet, cas.attendu.complet) << nom;
        EXPECT_EQ(c.plein, cas.attendu.plein) << nom;
        // Order and number are the same here, so after 3 rows of 5 the last client must be number
        // 2: the rows kept are the first ones, without a gap.
        if (table == "clients" && c.nb > 0) {
            EXPECT_EQ(clients.numClient[rang(c.nb - 1)], c.nb - 1) << nom;
        }
    }
}

TEST_F(BasePostgresql, UnMontantRelitLeFloatQueLeFichierDonnerait) {
    // Amounts that two decimals or a float do not hold exactly, then large ones up to the largest
    // float. The negative one comes last, because the kiosk's loop below skips the step that
    // prepares the next start.
    const std::vector<float> montants = {
        0.0f,      0.1f,       0.3f,        1.0f / 3.0f, 2.675f, 1.005f,  0.005f,  0.015f,
        99999.99f, 123456.79f, 16777217.0f, 1234567.8f,  1e-3f,  3.4e38f, FLT_MAX, -7.125f};
    preparer("INSERT INTO clients VALUES (0, 1, '0.00', 0)");
    auto responsable = entrepot();
    demarrer(*responsable, SorteSession::responsable);
    ChangementsResponsable changements;
    for (const float m : montants) {
        const std::size_t i = rang(changements.articles.nb++);
        changements.articles.ref[i] = static_cast<int32_t>(i);
        changements.articles.poids[i] = m;
        // Half the amount gives a second set of values to round, so that the volume is not a plain
        // copy of the price.
        changements.articles.volume[i] = m / 2;
        changements.articles.prix[i] = m;
    }
    ASSERT_TRUE(responsable->enregistrerResponsable(changements).ecriture.reussie());

    // A kiosk's kitty goes the same way.
    auto caisse = entrepot();
    demarrer(*caisse, SorteSession::client);
    ASSERT_EQ(caisse->reserverClient(1).issue, Reservation::Issue::accordee);
    // The amount each save starts from: what the row holds at that moment, which is 0.00 at first.
    float depart = 0;
    for (const float m : montants) {
        const SauvegardeCagnotte s = caisse->enregistrerCagnotte(1, depart, m, nullptr);
        ASSERT_TRUE(s.ecriture.reussie()) << s.ecriture.message;
        // A refused kitty is still a save that succeeded: `reussie` speaks of the write,
        // `cagnotte` of what became of the amount. The row keeps the previous amount.
        if (m < 0) {  // a kitty is never stored below zero
            EXPECT_EQ(s.cagnotte, IssueCagnotte::negative);
            continue;
        }
        const std::string texte = formater("%.2f", static_cast<double>(m));
        EXPECT_EQ(sql().valeur("SELECT cagnotte FROM clients"), texte);
        // The next session starts from the stored text read back, not from `m`. One third is
        // stored as 0.33, so the next start is the float of 0.33; starting from the unrounded
        // third would add the lost part to the difference being merged.
        depart = luParLeFichier(texte);
    }

    const Lignes prix = sql().lignes("SELECT prix, volume FROM articles ORDER BY ordre");
    ASSERT_EQ(prix.size(), montants.size());
    // Hand-written amounts too: numeric keeps what they say, and the scanner reads it.
    sql().executer(
        "INSERT INTO articles VALUES (100, 1, '12.345', '1e3', '0.1250'), (101, 2, '7', "
        "'0.000', '3.4028235e38')");
    // A new engine reads the rows, so the values come from the server and not from anything the
    // manager's engine kept.
    auto lecture = entrepot();
    ASSERT_TRUE(lecture->ouvrir(SorteSession::client).accorde());
    TableArticles lus{};
    ASSERT_EQ(lecture->charger(lus, CAPACITE_TABLE).nb, static_cast<int32_t>(montants.size()) + 2);
    for (std::size_t i = 0; i < montants.size(); ++i) {
        const std::string texte = formater("%.2f", static_cast<double>(montants[i]));
        EXPECT_EQ(prix[i][0], texte);
        // The bits are compared, not the values: gtest's float equality would let through a
        // difference of a few units in the last place if one used its tolerant form, and == takes
        // 0 and -0 for equal.
        EXPECT_EQ(std::bit_cast<uint32_t>(lus.prix[i]),
                  std::bit_cast<uint32_t>(luParLeFichier(texte)))
            << texte;
        // The expected text is the one found in the base: it shows that the load reads what is
        // stored, whatever rounding of the half the save made.
        EXPECT_EQ(std::bit_cast<uint32_t>(lus.volume[i]),
                  std::bit_cast<uint32_t>(luParLeFichier(prix[i][1])))
            << prix[i][1];
    }
    const std::size_t n = montants.size();
    // The two handwritten rows come after the others, at `n` and `n + 1`. They try three decimals,
    // an exponent, trailing zeros, a whole number and a value at the top of the float's range.
    for (const auto& [valeur, texte] :
         {std::pair{lus.poids[n], "12.345"}, std::pair{lus.volume[n], "1e3"},
          std::pair{lus.prix[n], "0.1250"}, std::pair{lus.poids[n + 1], "7"},
          std::pair{lus.volume[n + 1], "0.000"}, std::pair{lus.prix[n + 1], "3.4028235e38"}}) {
        EXPECT_EQ(std::bit_cast<uint32_t>(valeur), std::bit_cast<uint32_t>(luParLeFichier(texte)))
            << texte;
    }
}

// ---- the reservation of a client ----

TEST_F(BasePostgresql, LeChargementEstUnSeulInstantane) {
    preparer("INSERT INTO articles VALUES (0, 1, '1.00', '1.00', '20.00')");
    // The load waits for the reductions while a writer changes a price and adds a reduction:
    // the session sees the shop as it was when its load began, in every table.
    ConnexionDeTest ecrivain(conninfo());
    // ACCESS EXCLUSIVE is the one mode that stops even a plain SELECT. It holds the session in the
    // middle of its load until this transaction commits.
    ecrivain.executer("BEGIN; LOCK TABLE reductions IN ACCESS EXCLUSIVE MODE");
    // A long wait, so that the session sits out the writer's lock instead of being refused after
    // ATTENTE.
    auto caisse = entrepot(10s);
    Acces acces;
    TableArticles articles{};
    TableReductions reductions{};
    std::thread session([&] {
        acces = caisse->ouvrir(SorteSession::responsable);
        // The load answers with its count and the caller puts it in the table, as the checks on
        // `nb` after the join need.
        articles.nb = caisse->charger(articles, CAPACITE_TABLE).lignes();
        reductions.nb = caisse->charger(reductions, CAPACITE_TABLE).lignes();
        caisse->finirChargement();
    });
    // The writer may commit only once the session is seen waiting, by a lock on `reductions` that
    // is asked for and not granted. Committing sooner could let the session begin after the change
    // and rightly read 15.00. The limit keeps a session that never waits from hanging the test.
    const auto limite = std::chrono::steady_clock::now() + 10s;
    while (sql().valeur("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation "
                        "WHERE c.relname = 'reductions' AND NOT l.granted") == "0" &&
           std::chrono::steady_clock::now() < limite) {
        std::this_thread::sleep_for(1ms);
    }
    ecrivain.executer(
        "UPDATE articles SET prix = '15.00' WHERE ref = 1; INSERT INTO reductions VALUES (0, 1, "
        "25); COMMIT");
    // The thread writes `acces` and both tables, so nothing here may read them before the join.
    session.join();
    ASSERT_TRUE(acces.accorde()) << acces.message;
    ASSERT_EQ(articles.nb, 1);
    // The old price, and no reduction below, although the reductions were read after the commit. A
    // 20.00 beside the new reduction of 25 percent would be a shop that never existed.
    EXPECT_EQ(articles.prix[0], 20.0f);
    EXPECT_EQ(reductions.nb, 0);
}

TEST_F(BasePostgresql, UnClientNeSeReserveQuAUneSessionALaFois) {
    preparer("INSERT INTO clients VALUES (0, 1, '5.00', 0), (1, 2, '7.25', 1)");
    auto a = entrepot();
    auto b = entrepot();
    demarrer(*a, SorteSession::client);
    demarrer(*b, SorteSession::client);

    const Reservation r = a->reserverClient(2);
    EXPECT_EQ(r.issue, Reservation::Issue::accordee);
    EXPECT_EQ(r.cagnotte, 7.25f);
    EXPECT_EQ(r.etat, 1);
    // Busy and absent are told apart: client 2 exists and is held by `a`, client 3 is on no row
    // yet. Neither answer keeps `b` from then taking client 1.
    EXPECT_EQ(b->reserverClient(2).issue, Reservation::Issue::occupee);
    EXPECT_EQ(b->reserverClient(3).issue, Reservation::Issue::absente);
    EXPECT_EQ(b->reserverClient(1).issue, Reservation::Issue::accordee);

    // An absent client is not kept, and the row read is the one as it stands, not the snapshot's.
    auto c = entrepot();
    // The load is left open on purpose, without finirChargement: client 3 is inserted after the
    // snapshot, and the reservation must still find it with its 1.75.
    ASSERT_TRUE(c->ouvrir(SorteSession::client).accorde());
    TableClients clients{};
    ASSERT_EQ(c->charger(clients, CAPACITE_TABLE).nb, 2);
    sql().executer("INSERT INTO clients VALUES (2, 3, '1.75', 0)");
    const Reservation nouveau = c->reserverClient(3);
    EXPECT_EQ(nouveau.issue, Reservation::Issue::accordee);
    EXPECT_EQ(nouveau.cagnotte, 1.75f);

    // A session holds one client: taking another gives the first back.
    EXPECT_EQ(a->reserverClient(4).issue, Reservation::Issue::absente);
    EXPECT_EQ(b->reserverClient(2).issue, Reservation::Issue::occupee);
    sql().executer("INSERT INTO clients VALUES (3, 4, '0.00', 0)");
    // Once client 4 exists `a` gets it, and client 2 is given back in the same exchange, so `b`
    // can take it at once.
    EXPECT_EQ(a->reserverClient(4).issue, Reservation::Issue::accordee);
    EXPECT_EQ(b->reserverClient(2).issue, Reservation::Issue::accordee);

    // Closing the session gives client 3 back, with no save made.
    c->fermer();
    EXPECT_EQ(a->reserverClient(3).issue, Reservation::Issue::accordee);
}

// ---- saves ----

TEST_F(BasePostgresql, LaCagnotteSeFusionneAvecLesLignesCommeEllesSont) {
    // Client 1 starts its session at 12.50 and ends it at 15.00. Client 2's amount is one the
    // program never writes: only the changed row is written back.
    struct Cas {
        const char* nom;
        // Run through the plain connection once the client is reserved. It goes around the
        // reservation, as a change made by hand or by a manager does.
        const char* entreTemps;  // what another session did meanwhile
        float depart;
        float final;
        IssueCagnotte issue;
        Lignes attendu;
    };
    // What is written is the row's amount plus the session's gain, not its final amount: 20.00 +
    // (15.00 - 12.50) = 22.50. From -2.00 a gain of 1.25 is written as -0.75, still below zero but
    // better, while a loss of 0.50 is refused and leaves -2.00. In the last case 3.4e38 + 3e38
    // goes past the largest float.
    for (const Cas& cas : {
             Cas{"intacte",
                 "",
                 12.5f,
                 15.0f,
                 IssueCagnotte::enregistree,
                 {{"1", "15.00", "0"}, {"2", "12.345", "0"}}},
             Cas{"changée ailleurs",
                 "UPDATE clients SET cagnotte = '20.00' WHERE num_client = 1",
                 12.5f,
                 15.0f,
                 IssueCagnotte::enregistree,
                 {{"1", "22.50", "0"}, {"2", "12.345", "0"}}},
             Cas{"négative ailleurs, gagne",
                 "UPDATE clients SET cagnotte = '-2.00' WHERE num_client = 1",
                 12.5f,
                 13.75f,
                 IssueCagnotte::enregistree,
                 {{"1", "-0.75", "0"}, {"2", "12.345", "0"}}},
             Cas{"négative ailleurs, dépensée",
                 "UPDATE clients SET cagnotte = '-2.00' WHERE num_client = 1",
                 12.5f,
                 12.0f,
                 IssueCagnotte::negative,
                 {{"1", "-2.00", "0"}, {"2", "12.345", "0"}}},
             Cas{"client supprimé",
                 "DELETE FROM clients WHERE num_client = 1",
                 12.5f,
                 15.0f,
                 IssueCagnotte::client_absent,
                 {{"2", "12.345", "0"}}},
             Cas{"somme infinie",
                 "UPDATE clients SET cagnotte = '340000000000000000000000000000000000000' "
                 "WHERE num_client = 1",
                 0.0f,
                 3e38f,
                 IssueCagnotte::non_finie,
                 {{"1", "340000000000000000000000000000000000000", "0"}, {"2", "12.345", "0"}}},
         }) {
        preparer("INSERT INTO clients VALUES (0, 1, '12.50', 0), (1, 2, '12.345', 0)");
        auto e = entrepot();
        demarrer(*e, SorteSession::client);
        ASSERT_EQ(e->reserverClient(1).issue, Reservation::Issue::accordee);
        if (cas.entreTemps[0] != '\0') sql().executer(cas.entreTemps);
        const SauvegardeCagnotte s = e->enregistrerCagnotte(1, cas.depart, cas.final, nullptr);
        // True in all the cases, even where the kitty was not written: the exchange with the
        // server went well, and `cagnotte` says what was decided.
        EXPECT_TRUE(s.ecriture.reussie()) << cas.nom << " : " << s.ecriture.message;
        EXPECT_EQ(s.cagnotte, cas.issue) << cas.nom;
        EXPECT_EQ(clientsEnBase(), cas.attendu) << cas.nom;
    }
}

TEST_F(BasePostgresql, UnResponsableRejoueSesChangementsSurLesLignesCommeEllesSont) {
    preparer(
        "INSERT INTO clients VALUES (0, 1, '1.00', 0), (1, 2, '2.00', 0), (2, 3, '3.00', 0);"
        "INSERT INTO articles VALUES (0, 1, '1', '1', '1'), (1, 2, '2', '2', '2');"
        "INSERT INTO reductions VALUES (0, 1, 50)");
    auto responsable = entrepot();
    demarrer(*responsable, SorteSession::responsable);

    // Meanwhile a kiosk saves client 2's kitty, and client 3 goes.
    auto caisse = entrepot();
    demarrer(*caisse, SorteSession::client);
    ASSERT_EQ(caisse->reserverClient(2).issue, Reservation::Issue::accordee);
    ASSERT_TRUE(caisse->enregistrerCagnotte(2, 2.0f, 2.5f, nullptr).ecriture.reussie());
    sql().executer("DELETE FROM clients WHERE num_client = 3");

    ChangementsResponsable changements;
    // The manager's articles and reductions replace the rows that were loaded, so references 1 and
    // 2 must be gone afterwards. The clients are changed by operations instead, which leaves the
    // rows the manager did not touch to the kiosks.
    changements.articles = tableArticles({{10, 1.5f, 2.25f, 9.99f}, {11, 0, 0, 0.5f}});
    changements.reductions = tableReductions({{10, 25}});
    // Replayed in order, and a refusal does not stop the rest. Client 4 is added with 0.00; 3 is
    // already gone, so its removal is refused; 2 changes state and keeps the kiosk's 2.50; 1 is
    // still there, so its addition is refused, and then its removal passes. Clients 2 and 4
    // remain.
    changements.operations = {{Sorte::ajout, 4, 0},
                              {Sorte::suppression, 3, 0},
                              {Sorte::etat, 2, 1},
                              {Sorte::ajout, 1, 0},
                              {Sorte::suppression, 1, 0}};
    const SauvegardeResponsable s = responsable->enregistrerResponsable(changements);
    EXPECT_TRUE(s.ecriture.reussie()) << s.ecriture.message;
    ASSERT_EQ(s.refusees.size(), 2u);
    EXPECT_EQ(s.refusees[0].refus, RefusOperation::client_absent);
    EXPECT_EQ(s.refusees[0].numClient, 3);
    EXPECT_EQ(s.refusees[1].refus, RefusOperation::client_present);
    EXPECT_EQ(s.refusees[1].numClient, 1);
    EXPECT_EQ(clientsEnBase(), (Lignes{{"2", "2.50", "1"}, {"4", "0.00", "0"}}));
    EXPECT_EQ(sql().lignes("SELECT ref, poids, volume, prix FROM articles ORDER BY ordre"),
              (Lignes{{"10", "1.50", "2.25", "9.99"}, {"11", "0.00", "0.00", "0.50"}}));
    EXPECT_EQ(sql().lignes("SELECT ref, pourcentage FROM reductions ORDER BY ordre"),
              (Lignes{{"10", "25"}}));

    // A full table refuses the newcomer, as the file engine's does, in a new session: a save
    // ends one.
    sql().executer(
        "TRUNCATE clients; INSERT INTO clients SELECT g, g, '0.00', 0 FROM "
        "generate_series(1, 100) g");
    // The insertion above leaves 100 clients, the most that the program's table holds, and none of
    // them is number 500: only the lack of room can refuse the addition.
    demarrer(*responsable, SorteSession::responsable);
    changements.operations = {{Sorte::ajout, 500, 0}};
    const SauvegardeResponsable pleine = responsable->enregistrerResponsable(changements);
    ASSERT_EQ(pleine.refusees.size(), 1u);
    EXPECT_EQ(pleine.refusees[0].refus, RefusOperation::table_pleine);
    EXPECT_EQ(sql().valeur("SELECT count(*) FROM clients WHERE num_client = 500"), "0");
}

TEST_F(BasePostgresql, UnResponsableGardeLesLignesQuIlNAPasPrises) {
    // Each table holds more than the 100 rows a session can load: 103 articles, 102 clients and
    // 101 reductions. The rows past the hundredth are the ones a careless replacement would lose.
    preparer(
        "INSERT INTO articles SELECT g, g, '1.00', '1.00', '1.00' FROM generate_series(0, 102) g;"
        "INSERT INTO clients SELECT g, g, '0.00', 0 FROM generate_series(0, 101) g;"
        "INSERT INTO reductions SELECT g, g, 5 FROM generate_series(0, 100) g");
    auto e = entrepot();
    ASSERT_TRUE(e->ouvrir(SorteSession::responsable).accorde());
    ChangementsResponsable changements;
    // Loaded straight into the changes, as the manager edits the tables it was given. `demarrer`
    // would have thrown the rows away.
    const Chargement articles = e->charger(changements.articles, CAPACITE_TABLE);
    EXPECT_TRUE(articles.plein);
    changements.articles.nb = articles.lignes();
    TableClients clients{};
    EXPECT_TRUE(e->charger(clients, CAPACITE_TABLE).plein);
    changements.reductions.nb = e->charger(changements.reductions, CAPACITE_TABLE).lignes();
    EXPECT_EQ(changements.reductions.nb, 100);
    e->finirChargement();
    // The manager drops the first article and the first reduction; every other row moves up.
    std::copy(changements.articles.ref.begin() + 1, changements.articles.ref.end(),
              changements.articles.ref.begin());
    // Only the references are moved up, since the other columns are the same on all the rows. The
    // table now holds 99 articles, numbered 1 to 99.
    --changements.articles.nb;
    std::copy(changements.reductions.ref.begin() + 1, changements.reductions.ref.end(),
              changements.reductions.ref.begin());
    --changements.reductions.nb;
    // The client goes by an operation and not by a shorter table, so clients 100 and 101, which
    // were not loaded, are not even named.
    changements.operations = {{Sorte::suppression, 0, 0}};
    const SauvegardeResponsable s = e->enregistrerResponsable(changements);
    ASSERT_TRUE(s.ecriture.reussie()) << s.ecriture.message;
    EXPECT_TRUE(s.refusees.empty());

    // The references as numbers, in the order of the rows, to be compared with a plain run of
    // integers.
    const auto refs = [&](const std::string& requete) {
        std::vector<int> valeurs;
        for (const auto& ligne : sql().lignes(requete))
            valeurs.push_back(std::stoi(ligne[0]));
        return valeurs;
    };
    const auto suite = [](int debut, int fin) {
        std::vector<int> valeurs;
        for (int i = debut; i <= fin; ++i)
            valeurs.push_back(i);
        return valeurs;
    };
    // The manager's 1 to 99 come first, then 100 to 102 that it did not see, still in order behind
    // them. The base may thus hold more rows than a session loads. The same goes for the
    // reductions, with 100 alone at the end.
    EXPECT_EQ(refs("SELECT ref FROM articles ORDER BY ordre"), suite(1, 102));
    EXPECT_EQ(refs("SELECT num_client FROM clients ORDER BY ordre"), suite(1, 101));
    EXPECT_EQ(refs("SELECT ref FROM reductions ORDER BY ordre"), suite(1, 100));
}

// ---- a connection lost, a lock held ----

TEST_F(BasePostgresql, UneReponsePerdueNeFaitEnregistrerQuUneFois) {
    // Cut before, the commit does not reach the server and the save has to be made again; cut
    // after, it is done and only the answer is lost, so making it again would count it twice. The
    // engine sees the same broken connection both times and has to find out which it was.
    for (const Relais::Coupe coupe : {Relais::Coupe::avant, Relais::Coupe::apres}) {
        const char* nom = coupe == Relais::Coupe::avant ? "avant" : "après";
        preparer("INSERT INTO clients VALUES (0, 1, '10.00', 0)");
        // Only the engines go through the relay. sql() keeps its direct link, so the base can be
        // looked at whatever the relay has cut.
        Relais relais(conninfo());
        EntrepotPostgresql caisse(relais.conninfo(conninfo()), ATTENTE_APRES_COUPE);
        demarrer(caisse, SorteSession::client);
        ASSERT_EQ(caisse.reserverClient(1).issue, Reservation::Issue::accordee);
        // Armed after the reservation, so that the commit it catches is the save's.
        relais.couperAuProchainCommit(coupe);
        // Applied twice, the session's 5.00 would make 20.00, and the sale be there twice.
        Vente vente;
        vente.numClient = 1;
        vente.lignes = {{1, 1, 50.0f, 50.0f}};
        vente.paye = true;
        vente.cas = 6;
        vente.gagnee = 5.0f;
        const SauvegardeCagnotte s = caisse.enregistrerCagnotte(1, 10.0f, 15.0f, &vente);
        // Without this check, a relay that did not cut would let the test pass and prove nothing.
        EXPECT_TRUE(relais.coupe()) << nom;
        EXPECT_TRUE(s.ecriture.reussie()) << nom << " : " << s.ecriture.message;
        EXPECT_EQ(s.cagnotte, IssueCagnotte::enregistree) << nom;
        // Found made, the save gave its client back then: that tells of no other till.
        EXPECT_FALSE(s.ailleurs) << nom;
        EXPECT_EQ(clientsEnBase(), (Lignes{{"1", "15.00", "0"}})) << nom;
        // One sale of one line makes one joined row; a sale recorded twice would make two.
        EXPECT_EQ(sql().lignes("SELECT count(*) FROM ventes JOIN lignes_ventes ON vente = ordre"),
                  (Lignes{{"1"}}))
            << nom;
        // The client went back with the save, once.
        auto autre = entrepot();
        demarrer(*autre, SorteSession::client);
        EXPECT_EQ(autre->reserverClient(1).issue, Reservation::Issue::accordee) << nom;

        EntrepotPostgresql responsable(relais.conninfo(conninfo()), ATTENTE_APRES_COUPE);
        demarrer(responsable, SorteSession::responsable);
        // The relay is armed again for the manager's own commit, with the same cut as for the
        // kiosk.
        relais.couperAuProchainCommit(coupe);
        ChangementsResponsable changements;
        changements.operations = {{Sorte::ajout, 5, 0}};
        // Replayed twice, the addition would be refused as already there.
        const SauvegardeResponsable r = responsable.enregistrerResponsable(changements);
        EXPECT_TRUE(relais.coupe()) << nom;
        EXPECT_TRUE(r.ecriture.reussie()) << nom << " : " << r.ecriture.message;
        EXPECT_TRUE(r.refusees.empty()) << nom;
        EXPECT_EQ(sql().valeur("SELECT count(*) FROM clients WHERE num_client = 5"), "1") << nom;
        // The journal is written with the change it tells of, so it too must hold the addition
        // once.
        EXPECT_EQ(sql().valeur("SELECT count(*) FROM changements_clients"), "1") << nom;
        // The manager's place went back with its save: a new session gets it at once.
        EXPECT_TRUE(entrepot()->ouvrir(SorteSession::responsable).accorde()) << nom;
    }
}

TEST_F(BasePostgresql, LeRegistreSeRelitOctetPourOctetCommeLeFichier) {
    // The manager loads before the kiosks save: its changes find the kitties as the kiosks left
    // them. The client of the second kiosk is removed meanwhile: its sale is recorded anyway.
    preparer("INSERT INTO clients VALUES (0, 1, '10.00', 0), (1, 2, '3.00', 0)");
    // The engine is given the test's own till, whose clock gives a fixed instant, so the journal's
    // bytes can be foretold. The two others below have their own names but share that clock.
    EntrepotPostgresql caisse(conninfo(), ATTENTE, caisseDeTest());
    demarrer(caisse, SorteSession::client);
    ASSERT_EQ(caisse.reserverClient(1).issue, Reservation::Issue::accordee);
    EntrepotPostgresql seconde(conninfo(), ATTENTE, {"borne-2", "s2", caisseDeTest().maintenant});
    demarrer(seconde, SorteSession::client);
    ASSERT_EQ(seconde.reserverClient(2).issue, Reservation::Issue::accordee);
    EntrepotPostgresql responsable(conninfo(), ATTENTE, {"bureau", "m", caisseDeTest().maintenant});
    demarrer(responsable, SorteSession::responsable);

    // A sale whose figures agree: 2 x 12.50 + 4.99 = 29.99, and the kitty goes from 10.00 to 10.00
    // - 5.00 + 2.99 = 7.99, the amount saved below.
    Vente vente;
    vente.numClient = 1;
    vente.lignes = {{1, 2, 12.5f, 25.0f}, {2, 1, 4.99f, 4.99f}};
    vente.prix = 29.99f;
    vente.poids = 3.5f;
    vente.volume = 1.25f;
    vente.budget = 40.0f;
    vente.paye = true;
    vente.cas = 6;
    vente.gagnee = 2.99f;
    vente.deduite = 5.0f;
    ASSERT_TRUE(caisse.enregistrerCagnotte(1, 10.0f, 7.99f, &vente).ecriture.reussie());
    caisse.fermer();
    ChangementsResponsable changements;
    // A change that passes, one that is refused since there is no client 9, and the removal of
    // client 2 while the second kiosk still holds it. All three leave an entry in the journal.
    changements.operations = {
        {Sorte::etat, 1, 1}, {Sorte::suppression, 9, 0}, {Sorte::suppression, 2, 0}};
    ASSERT_FALSE(responsable.enregistrerResponsable(changements).ecriture.echec());
    responsable.fermer();
    Vente absente = vente;
    absente.numClient = 2;
    // The client is gone, so no row takes the 5.99, but the save succeeds all the same: the sale
    // took place and has to stay in the journal.
    const SauvegardeCagnotte refusee = seconde.enregistrerCagnotte(2, 3.0f, 5.99f, &absente);
    EXPECT_TRUE(refusee.ecriture.reussie()) << refusee.ecriture.message;
    EXPECT_EQ(refusee.cagnotte, IssueCagnotte::client_absent);
    seconde.fermer();

    // What the file engine would have written, in the order of the saves.
    const Caisse bureau{"bureau", "m", nullptr};
    // The last group of each entry is the kitty before, the kitty after, and whether the change
    // was applied. The state change finds 7.99, the kiosk's amount, and not the 10.00 the manager
    // loaded. The refused removal and the sale of the missing client carry zeros and false. The
    // manager's changes are numbered 1 to 3 within its session.
    const std::string attendu =
        encoderVente(caisseDeTest(), INSTANT_DE_TEST, vente, {10.0f, 7.99f, true}) +
        encoderChangement(bureau, INSTANT_DE_TEST, 1, {Sorte::etat, 1, 1}, {7.99f, 7.99f, true}) +
        encoderChangement(bureau, INSTANT_DE_TEST, 2, {Sorte::suppression, 9, 0}, {0, 0, false}) +
        encoderChangement(bureau, INSTANT_DE_TEST, 3, {Sorte::suppression, 2, 0}, {3.0f, 0, true}) +
        encoderVente({"borne-2", "s2", nullptr}, INSTANT_DE_TEST, absente, {0, 0, false});
    EXPECT_EQ(entrepot()->exporter().donnees.ventes, attendu);
    // Counts what the reading hands over. The five entries must all come through as entries, with
    // none reported as unreadable.
    struct Compte final : ReceveurVentes {
        void entree(const EntreeVentes&) override { ++entrees; }
        void illisible(std::size_t) override { ++illisibles; }
        int entrees = 0;
        int illisibles = 0;
    } compte;
    const LectureVentes lecture = entrepot()->lireVentes(compte);
    EXPECT_TRUE(lecture.acces.accorde()) << lecture.acces.message;
    EXPECT_EQ(compte.entrees, 5);
    EXPECT_EQ(compte.illisibles, 0);
}

TEST_F(BasePostgresql, UneBaseSansRegistreLeRecoit) {
    preparer("INSERT INTO clients VALUES (0, 1, '10.00', 0)");
    // Back to format 1: first what format 3 added, then the journal's tables and their sequence.
    // The client's row is left, to be found again at the end.
    sql().executer(RETIRER_FORMAT_3 +
                   "DROP TABLE lignes_ventes, ventes, changements_clients; DROP SEQUENCE "
                   "registre_ordre; UPDATE schema_boutique SET version = 1");
    auto e = entrepot();
    // A kiosk's session is enough, with no manager needed, and it goes from format 1 to 3 in one
    // opening.
    ASSERT_TRUE(e->ouvrir(SorteSession::client).accorde());
    EXPECT_EQ(sql().valeur("SELECT version FROM schema_boutique"), "3");
    EXPECT_EQ(sql().valeur("SELECT count(*) FROM ventes"), "0");
    EXPECT_EQ(clientsEnBase(), (Lignes{{"1", "10.00", "0"}}));
}

TEST_F(BasePostgresql, UneConnexionCoupeeEntreDeuxEnregistrementsEstReprise) {
    preparer("INSERT INTO clients VALUES (0, 1, '10.00', 0)");
    auto caisse = entrepot();
    demarrer(*caisse, SorteSession::client);
    ASSERT_EQ(caisse->reserverClient(1).issue, Reservation::Issue::accordee);
    auto responsable = entrepot();
    demarrer(*responsable, SorteSession::responsable);
    // Both sessions already hold their place when their connections are cut, and neither engine is
    // told: each finds out at its next exchange.
    couperConnexions();

    // Each save finds its place still the session's, the manager's refused otherwise, and gives
    // it back.
    const SauvegardeCagnotte s = caisse->enregistrerCagnotte(1, 10.0f, 12.0f, nullptr);
    EXPECT_TRUE(s.ecriture.reussie()) << s.ecriture.message;
    // The client was still this session's when the new connection was made: no other till had
    // taken it in between.
    EXPECT_FALSE(s.ailleurs);
    EXPECT_EQ(clientsEnBase(), (Lignes{{"1", "12.00", "0"}}));
    const SauvegardeResponsable r = responsable->enregistrerResponsable({});
    EXPECT_TRUE(r.ecriture.reussie()) << r.ecriture.message;

    auto autre = entrepot();
    EXPECT_TRUE(autre->ouvrir(SorteSession::responsable).accorde());
    // The same engine starts again as a kiosk, which gives back the manager's place it has just
    // taken, then shows that client 1 is free as well.
    demarrer(*autre, SorteSession::client);
    EXPECT_EQ(autre->reserverClient(1).issue, Reservation::Issue::accordee);
}

TEST_F(BasePostgresql, UneBaseQuiResteInjoignableNeRecoitRien) {
    preparer("INSERT INTO clients VALUES (0, 1, '10.00', 0)");
    Relais relais(conninfo());
    EntrepotPostgresql caisse(relais.conninfo(conninfo()), ATTENTE_APRES_COUPE);
    demarrer(caisse, SorteSession::client);
    ASSERT_EQ(caisse.reserverClient(1).issue, Reservation::Issue::accordee);
    // The second argument keeps the relay shut after the cut, so the attempts to connect again
    // fail too and the engine has to give up.
    relais.couperAuProchainCommit(Relais::Coupe::avant, true);
    const SauvegardeCagnotte s = caisse.enregistrerCagnotte(1, 10.0f, 15.0f, nullptr);
    // The commit went out and no answer came: the engine cannot tell that it never arrived.
    EXPECT_EQ(s.ecriture.issue, Ecriture::Issue::incertaine);
    // An uncertain save counts as a failure for the caller, which must not tell the client that
    // the kitty was recorded.
    EXPECT_TRUE(s.echec());
    EXPECT_NE(s.ecriture.message.find("n'a pas pu être rétablie"), std::string::npos)
        << s.ecriture.message;
    // Read over the direct link: the commit did not arrive, so the server dropped the transaction
    // and the row keeps its 10.00.
    EXPECT_EQ(clientsEnBase(), (Lignes{{"1", "10.00", "0"}}));
}

TEST_F(BasePostgresql, DesDonneesTenuesTropLongtempsRefusentLEnregistrement) {
    preparer("INSERT INTO clients VALUES (0, 1, '10.00', 0)");
    auto caisse = entrepot();
    auto responsable = entrepot();
    ConnexionDeTest bloqueur(conninfo());
    // EXCLUSIVE lets plain reads through and stops writes and row locks. The two sessions can
    // therefore load, and client 1 can be reserved, while the saves are held.
    bloqueur.executer("BEGIN; LOCK TABLE clients IN EXCLUSIVE MODE");
    // Sessions still start and read: only the saves wait.
    demarrer(*caisse, SorteSession::client);
    demarrer(*responsable, SorteSession::responsable);
    ASSERT_EQ(caisse->reserverClient(1).issue, Reservation::Issue::accordee);

    const auto debut = std::chrono::steady_clock::now();
    const SauvegardeCagnotte s = caisse->enregistrerCagnotte(1, 10.0f, 15.0f, nullptr);
    const auto duree = std::chrono::steady_clock::now() - debut;
    // The save waits the whole delay before it gives up, and not much longer. The 5 seconds of
    // margin are for a loaded machine.
    EXPECT_GE(duree, ATTENTE);
    EXPECT_LT(duree, ATTENTE + 5s);
    // Refused, not uncertain: the save stopped before its commit, so it is known that nothing was
    // written.
    EXPECT_EQ(s.ecriture.issue, Ecriture::Issue::refusee);
    EXPECT_EQ(s.ecriture.acces.refus, Acces::Refus::donneesOccupees);
    const SauvegardeResponsable r = responsable->enregistrerResponsable({});
    EXPECT_EQ(r.ecriture.issue, Ecriture::Issue::refusee);
    EXPECT_EQ(r.ecriture.acces.refus, Acces::Refus::donneesOccupees);
    bloqueur.executer("COMMIT");
    EXPECT_EQ(clientsEnBase(), (Lignes{{"1", "10.00", "0"}}));

    // The refusal did not end the session: the same engine, still holding client 1, makes the same
    // save again and gets it through.
    EXPECT_TRUE(caisse->enregistrerCagnotte(1, 10.0f, 15.0f, nullptr).ecriture.reussie());
    EXPECT_EQ(clientsEnBase(), (Lignes{{"1", "15.00", "0"}}));

    // A change to a table's layout holds even the loads: the session is refused at its start.
    bloqueur.executer("BEGIN; LOCK TABLE articles IN ACCESS EXCLUSIVE MODE");
    EXPECT_EQ(entrepot()->ouvrir(SorteSession::client).refus, Acces::Refus::donneesOccupees);
    bloqueur.executer("COMMIT");
}

TEST_F(BasePostgresql, LesVerrousSontRendusAFermerEtALaMortDuProgramme) {
    preparer("INSERT INTO clients VALUES (0, 1, '10.00', 0)");
    auto premier = entrepot();
    auto second = entrepot();
    ASSERT_TRUE(premier->ouvrir(SorteSession::responsable).accorde());
    // A base has one manager at a time, and the answer names that place as the reason, not the
    // base or its data.
    EXPECT_EQ(second->ouvrir(SorteSession::responsable).refus, Acces::Refus::responsableOccupe);
    ASSERT_EQ(premier->reserverClient(1).issue, Reservation::Issue::accordee);
    // Closing only ends the connection: the server gives the locks back as its process ends.
    premier->fermer();
    Acces place = second->ouvrir(SorteSession::responsable);
    // The server may take a moment to see that the connection has ended, so the place is asked for
    // again for about a second. Any other refusal leaves the loop at once and fails the check
    // below.
    for (int essai = 0; essai < 100 && place.refus == Acces::Refus::responsableOccupe; ++essai) {
        std::this_thread::sleep_for(10ms);
        place = second->ouvrir(SorteSession::responsable);
    }
    EXPECT_TRUE(place.accorde());
    EXPECT_EQ(second->reserverClient(1).issue, Reservation::Issue::accordee);
    // A session that starts anew on the same connection gives back what the last one held.
    ASSERT_TRUE(second->ouvrir(SorteSession::client).accorde());
    // No retry here, unlike above: `second` gave its places back over a live connection, in the
    // exchange that opened its new session.
    EXPECT_TRUE(premier->ouvrir(SorteSession::responsable).accorde());
    EXPECT_EQ(premier->reserverClient(1).issue, Reservation::Issue::accordee);
    premier->fermer();
    second->fermer();

    // A program killed in its session: its places stay its own for the grace period after the
    // server has ended its connection, then are free.
    int tube[2];
    // The pipe tells the parent when the child holds its places; without it, the kill could come
    // before the child had taken anything.
    ASSERT_EQ(pipe(tube), 0);
    const pid_t enfant = fork();
    ASSERT_GE(enfant, 0);
    // The child makes its own engine after the fork, since a libpq connection must not be shared
    // by two processes. It stays in `pause` until it is killed. `_exit` would skip the destructors
    // and exit handlers inherited from the parent.
    if (enfant == 0) {
        EntrepotPostgresql e(conninfo());
        const bool pris = e.ouvrir(SorteSession::responsable).accorde() &&
                          e.reserverClient(1).issue == Reservation::Issue::accordee;
        (void)!write(tube[1], pris ? "1" : "0", 1);
        pause();
        _exit(0);
    }
    char pris = '0';
    EXPECT_EQ(read(tube[0], &pris, 1), 1);
    EXPECT_EQ(pris, '1');
    auto apres = entrepot();
    EXPECT_EQ(apres->ouvrir(SorteSession::responsable).refus, Acces::Refus::responsableOccupe);
    // SIGKILL cannot be caught, so the child closes nothing: the server has only the broken
    // connection to go by.
    kill(enfant, SIGKILL);
    waitpid(enfant, nullptr, 0);
    close(tube[0]);
    close(tube[1]);
    // Asks whether a live connection still stands behind the manager's lease. With no lease at all
    // bool_or gives null, which coalesce turns into false.
    const std::string tenue =
        formater("SELECT coalesce(bool_or(boutique_tenu(session)), false) FROM baux WHERE cle = %d",
                 CLE_RESPONSABLE);
    for (int essai = 0; essai < 100 && sql().valeur(tenue) == "t"; ++essai)
        std::this_thread::sleep_for(100ms);
    // From here the server has seen the end of the child, so the refusals that follow come from
    // the grace period and not from a connection still alive.
    ASSERT_EQ(sql().valeur(tenue), "f");
    EXPECT_EQ(apres->ouvrir(SorteSession::responsable).refus, Acces::Refus::responsableOccupe);
    // The grace covers the child's client as well as its manager's place: a kiosk may start its
    // session, but client 1 is still refused to it.
    ASSERT_TRUE(apres->ouvrir(SorteSession::client).accorde());
    EXPECT_EQ(apres->reserverClient(1).issue, Reservation::Issue::occupee);
    // One second short of the grace, then one past it.
    sql().executer(
        formater("UPDATE baux SET perdu = now() - interval '%d minutes' + interval '1 "
                 "second'",
                 MINUTES_DE_GRACE));
    EXPECT_EQ(apres->ouvrir(SorteSession::responsable).refus, Acces::Refus::responsableOccupe);
    passerLaGrace();
    EXPECT_TRUE(apres->ouvrir(SorteSession::responsable).accorde());
    EXPECT_EQ(apres->reserverClient(1).issue, Reservation::Issue::accordee);
}

// A cut link: the server runs the old connection, and its lock, for a while after the till has
// made a new one. The place stays the session's all along, and nobody else's once it ends.
TEST_F(BasePostgresql, UneAncienneConnexionQueLeServeurGardeNeRetientRien) {
    preparer("INSERT INTO clients VALUES (0, 1, 10.00, 0)");
    auto a = entrepot();
    demarrer(*a, SorteSession::client);
    ASSERT_EQ(a->reserverClient(1).issue, Reservation::Issue::accordee);
    // The old connection, as the server still runs it: it holds the session's lock.
    couperConnexions();
    // The real connections must be gone first, or `a`'s own old lock could be what keeps `b` out,
    // and the test would not know which one it was trying.
    ASSERT_TRUE(attendreFinDesConnexions(ATTENTE_APRES_COUPE));
    ConnexionDeTest ancienne(conninfo());
    // A plain connection takes the lock of the session named in the lease, playing the old
    // connection. The lock belongs to the connection and lasts until it is given back or the
    // connection ends. It is shared, so the session's new connection can take it too.
    ancienne.executer("SELECT pg_advisory_lock_shared(boutique_cle(session)) FROM baux");
    auto b = entrepot();
    demarrer(*b, SorteSession::client);
    EXPECT_EQ(b->reserverClient(1).issue, Reservation::Issue::occupee);
    // This save makes the new connection while the old one still holds its lock. The engine has to
    // know the session for its own, or it would take itself for another till.
    const SauvegardeCagnotte sauvegarde = a->enregistrerCagnotte(1, 10, 12, nullptr);
    EXPECT_TRUE(sauvegarde.ecriture.reussie()) << sauvegarde.ecriture.message;
    EXPECT_FALSE(sauvegarde.ailleurs);
    // The save ended a's session, whatever its old connection still holds.
    EXPECT_EQ(b->reserverClient(1).issue, Reservation::Issue::accordee);
    EXPECT_EQ(clientsEnBase(), (Lignes{{"1", "12.00", "0"}}));
}

// The new connection made while the server still ran the old one: once the server ends the old
// one, the new one alone says the session lives, however long the manager then stays at the menu.
TEST_F(BasePostgresql, UneNouvelleConnexionTientSaPlaceQuandLAncienneFinit) {
    auto a = entrepot();
    demarrer(*a, SorteSession::responsable);
    couperConnexions();
    ASSERT_TRUE(attendreFinDesConnexions(ATTENTE_APRES_COUPE));
    ConnexionDeTest ancienne(conninfo());
    ancienne.executer("SELECT pg_advisory_lock_shared(boutique_cle(session)) FROM baux");
    // The manager's next exchange makes the new connection.
    EXPECT_TRUE(a->verifierMotDePasse([](int32_t) { return std::string("x"); }).acces.accorde());
    // The old connection lets go. From now on, only a lock taken by the new connection can show
    // that the session lives.
    ancienne.executer("SELECT pg_advisory_unlock_all()");
    passerLaGrace();
    auto b = entrepot();
    // With the grace gone by, a place without a live connection would be free to take. The refusal
    // shows that the new connection took the lock itself and did not rely on the old one's.
    EXPECT_EQ(b->ouvrir(SorteSession::responsable).refus, Acces::Refus::responsableOccupe);
}

// ---- the password ----

TEST_F(BasePostgresql, LeMotDePasseSeLitSansSessionEtSEcritTelQuel) {
    // No session is opened on this engine: the password's calls make their own way to the base.
    auto e = entrepot();
    // A new base holds none, as a missing file.
    EXPECT_FALSE(e->lireMotDePasse().lu);
    // The second word holds bytes that are not valid UTF-8, with a negative shift; the third has
    // the longest length allowed and the largest 32-bit shift. Both parts must come back as given,
    // with no conversion of the text.
    for (const MotDePasseStocke& mdp :
         {MotDePasseStocke{"Ebhwltxh", 3}, MotDePasseStocke{"\xe9t\xe9z", -4},
          MotDePasseStocke{std::string(20, 'q'), 2147483647}}) {
        ASSERT_TRUE(e->enregistrerMotDePasse(mdp).reussie());
        // Read by a new engine, so that the answer comes from the server and not from what `e` has
        // just written.
        const LectureMotDePasse lu = EntrepotPostgresql(conninfo()).lireMotDePasse();
        EXPECT_TRUE(lu.lu);
        ASSERT_TRUE(lu.stocke.has_value());
        EXPECT_EQ(lu.stocke->mot, mdp.mot);
        EXPECT_EQ(lu.stocke->decalage, mdp.decalage);
    }
    // Three passwords saved and one row left: each save replaces the last one.
    EXPECT_EQ(sql().valeur("SELECT count(*) FROM mot_de_passe"), "1");

    // What the file engine would not read as one word of at most 20 bytes is no password.
    for (const std::string& mot : {std::string(21, 'q'), std::string("deux mots"), std::string()}) {
        // The words are put in by hand, because the aim is to see how the reading judges a row
        // that the engine did not write: 21 bytes, two words, then nothing at all.
        sql().executer("UPDATE mot_de_passe SET mot = convert_to($1, 'UTF8')", {mot});
        const LectureMotDePasse lu = e->lireMotDePasse();
        // The row was read, so `lu` is true, and it is `stocke` that stays empty. A base without a
        // password, at the start of this test, answers with `lu` false instead.
        EXPECT_TRUE(lu.lu) << mot;
        EXPECT_FALSE(lu.stocke.has_value()) << mot;
    }
}

}  // namespace
