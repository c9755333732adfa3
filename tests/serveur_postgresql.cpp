#include "serveur_postgresql.hpp"

#include <libpq-fe.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

#include "app/plateforme/format.hpp"
#include "app/stockage/connexion_postgresql.hpp"
#include "app/stockage/entrepot_postgresql.hpp"

namespace {

const char* const COMMENT_LES_LANCER =
    "BOUTIQUE_TEST_BASE n'est pas défini : les tests PostgreSQL ne tournent pas. Pour les "
    "lancer : apt-get install postgresql libpq-dev, puis .ci/postgresql ctest --preset default "
    "(le script démarre un serveur jetable et définit BOUTIQUE_TEST_BASE, comme .ci/run le fait "
    "en le sourçant).";

// libpq's quoting of a conninfo value.
std::string entreApostrophes(const std::string& valeur) {
    std::string resultat = "'";
    for (const char c : valeur) {
        if (c == '\'' || c == '\\') resultat += '\\';
        resultat += c;
    }
    return resultat + "'";
}

std::string nomDeBase() {
    static int compteur = 0;
    std::random_device alea;
    return formater("essai_%d_%d_%08x", static_cast<int>(getpid()), compteur++,
                    static_cast<unsigned>(alea()));
}

std::string nomDeBaseDe(const std::string& conninfo) {
    std::string nom;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), nullptr);
    for (const PQconninfoOption* o = options; o && o->keyword; ++o) {
        if (std::strcmp(o->keyword, "dbname") == 0 && o->val) nom = o->val;
    }
    PQconninfoFree(options);
    return nom;
}

bool envoyer(int fd, std::string_view octets) {
    while (!octets.empty()) {
        const ssize_t n = ::send(fd, octets.data(), octets.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        octets.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

uint32_t grandBoutiste(const char* octets) {
    uint32_t valeur = 0;
    for (int i = 0; i < 4; ++i)
        valeur = (valeur << 8) | static_cast<unsigned char>(octets[i]);
    return valeur;
}

}  // namespace

// ---- the test's connection ----

ConnexionDeTest::ConnexionDeTest(const std::string& conninfo)
    : connexion_(PQconnectdb(conninfo.c_str())) {
    PQsetNoticeProcessor(
        connexion_, [](void*, const char*) {}, nullptr);
}

ConnexionDeTest::~ConnexionDeTest() {
    PQfinish(connexion_);
}

bool ConnexionDeTest::ouverte() const {
    return PQstatus(connexion_) == CONNECTION_OK;
}

std::string ConnexionDeTest::erreur() const {
    return premiereLigneDuMessage(PQerrorMessage(connexion_));
}

std::vector<std::vector<std::string>> ConnexionDeTest::lignes(
    const std::string& sql, const std::vector<std::string>& valeurs) {
    std::vector<const char*> parametres;
    for (const std::string& v : valeurs)
        parametres.push_back(v.c_str());
    PGresult* r = valeurs.empty()
                      ? PQexec(connexion_, sql.c_str())
                      : PQexecParams(connexion_, sql.c_str(), static_cast<int>(parametres.size()),
                                     nullptr, parametres.data(), nullptr, nullptr, 0);
    std::vector<std::vector<std::string>> resultat;
    const ExecStatusType statut = PQresultStatus(r);
    if (statut != PGRES_TUPLES_OK && statut != PGRES_COMMAND_OK) {
        ADD_FAILURE() << sql << " : " << premiereLigneDuMessage(PQerrorMessage(connexion_));
    } else {
        for (int i = 0; i < PQntuples(r); ++i) {
            std::vector<std::string>& ligne = resultat.emplace_back();
            for (int j = 0; j < PQnfields(r); ++j)
                ligne.emplace_back(PQgetvalue(r, i, j));
        }
    }
    PQclear(r);
    return resultat;
}

void ConnexionDeTest::executer(const std::string& sql, const std::vector<std::string>& valeurs) {
    (void)lignes(sql, valeurs);
}

std::string ConnexionDeTest::echec(const std::string& sql) {
    PGresult* r = PQexec(connexion_, sql.c_str());
    const ExecStatusType statut = PQresultStatus(r);
    std::string etat;
    if (statut != PGRES_TUPLES_OK && statut != PGRES_COMMAND_OK) {
        const char* champ = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        etat = champ ? champ : "?";
    }
    PQclear(r);
    return etat;
}

std::string ConnexionDeTest::valeur(const std::string& sql,
                                    const std::vector<std::string>& valeurs) {
    const auto resultat = lignes(sql, valeurs);
    if (resultat.empty() || resultat[0].empty()) {
        ADD_FAILURE() << sql << " : aucune valeur";
        return {};
    }
    return resultat[0][0];
}

std::string conninfoAvec(const std::string& conninfo,
                         const std::map<std::string, std::string>& changes) {
    char* erreur = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &erreur);
    if (options == nullptr) {
        ADD_FAILURE() << "conninfo illisible : " << (erreur ? erreur : "");
        PQfreemem(erreur);
        return conninfo;
    }
    std::string resultat;
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        const auto change = changes.find(o->keyword);
        const std::string valeur = change != changes.end() ? change->second
                                   : o->val != nullptr     ? o->val
                                                           : "";
        if (valeur.empty()) continue;
        if (!resultat.empty()) resultat += ' ';
        resultat += std::string(o->keyword) + "=" + entreApostrophes(valeur);
    }
    PQconninfoFree(options);
    return resultat;
}

// ---- a base for each test ----

void BaseDeTest::SetUp() {
    const char* serveur = std::getenv("BOUTIQUE_TEST_BASE");
    if (serveur == nullptr || serveur[0] == '\0') {
        if (std::getenv("BOUTIQUE_CI") != nullptr) FAIL() << COMMENT_LES_LANCER;
        GTEST_SKIP() << COMMENT_LES_LANCER;
    }
    serveur_ = conninfoAvec(serveur, {{"application_name", "essais"}});
    administration_ = std::make_unique<ConnexionDeTest>(serveur_);
    ASSERT_TRUE(administration_->ouverte())
        << "BOUTIQUE_TEST_BASE ne mène à aucun serveur : " << administration_->erreur();
    conninfo_ = nouvelleBase();
}

void BaseDeTest::TearDown() {
    sql_.reset();
    if (administration_ == nullptr) return;
    for (const std::string& nom : bases_)
        administration_->executer("DROP DATABASE IF EXISTS \"" + nom + "\" WITH (FORCE)");
    administration_.reset();
}

ConnexionDeTest& BaseDeTest::sql() {
    if (sql_ == nullptr) {
        sql_ = std::make_unique<ConnexionDeTest>(
            conninfoAvec(conninfo_, {{"application_name", "essais"}}));
    }
    return *sql_;
}

std::string BaseDeTest::nouvelleBase() {
    const std::string nom = nomDeBase();
    // template0: whatever a developer's template1 holds, the base starts empty.
    administration_->executer("CREATE DATABASE \"" + nom + "\" TEMPLATE template0");
    bases_.push_back(nom);
    return conninfoAvec(serveur_, {{"dbname", nom}, {"application_name", ""}});
}

void BaseDeTest::couperConnexions() {
    administration_->executer(
        "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = $1 AND "
        "application_name = 'boutique'",
        {nomDeBaseDe(conninfo_)});
}

void BaseDeTest::remplir(const TableArticles& articles, const TableClients& clients,
                         const TableReductions& reductions) {
    ASSERT_TRUE(EntrepotPostgresql(conninfo_).ouvrir(SorteSession::client).accorde());
    ConnexionDeTest& base = sql();
    base.executer("TRUNCATE articles, clients, reductions");
    const auto montant = [](float valeur) { return formater("%.2f", static_cast<double>(valeur)); };
    for (int32_t i = 0; i < articles.nb; ++i) {
        const std::size_t l = rang(i);
        base.executer(
            "INSERT INTO articles VALUES ($1, $2, $3, $4, $5)",
            {std::to_string(i), std::to_string(articles.ref[l]), montant(articles.poids[l]),
             montant(articles.volume[l]), montant(articles.prix[l])});
    }
    for (int32_t i = 0; i < clients.nb; ++i) {
        const std::size_t l = rang(i);
        base.executer("INSERT INTO clients VALUES ($1, $2, $3, $4)",
                      {std::to_string(i), std::to_string(clients.numClient[l]),
                       montant(clients.cagnotte[l]), std::to_string(clients.etat[l])});
    }
    for (int32_t i = 0; i < reductions.nb; ++i) {
        const std::size_t l = rang(i);
        base.executer("INSERT INTO reductions VALUES ($1, $2, $3)",
                      {std::to_string(i), std::to_string(reductions.ref[l]),
                       std::to_string(reductions.pourcentage[l])});
    }
}

int BaseDeTest::connexionsDuProgramme() {
    return std::stoi(administration_->valeur(
        "SELECT count(*) FROM pg_stat_activity WHERE datname = $1 AND application_name = "
        "'boutique'",
        {nomDeBaseDe(conninfo_)}));
}

bool BaseDeTest::attendreFinDesConnexions(std::chrono::milliseconds delai) {
    const auto limite = std::chrono::steady_clock::now() + delai;
    while (connexionsDuProgramme() > 0) {
        if (std::chrono::steady_clock::now() > limite) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// ---- the relay ----

Relais::Relais(const std::string& conninfo) {
    PGconn* essai = PQconnectdb(conninfo.c_str());
    if (PQstatus(essai) != CONNECTION_OK) {
        ADD_FAILURE() << "le relais ne joint pas le serveur : " << PQerrorMessage(essai);
    }
    hoteServeur_ = PQhost(essai) ? PQhost(essai) : "";
    portServeur_ = PQport(essai) ? PQport(essai) : "";
    PQfinish(essai);

    char modele[] = "/tmp/relais.XXXXXX";
    if (mkdtemp(modele) == nullptr) ADD_FAILURE() << "mkdtemp : " << std::strerror(errno);
    dossier_ = modele;
    ecoute_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    const std::string chemin = socket();
    std::strncpy(adresse.sun_path, chemin.c_str(), sizeof adresse.sun_path - 1);
    if (::bind(ecoute_, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) != 0 ||
        ::listen(ecoute_, 16) != 0 || ::pipe(reveil_) != 0) {
        ADD_FAILURE() << "le relais ne peut pas écouter : " << std::strerror(errno);
    }
    accueil_ = std::thread(&Relais::accepter, this);
}

Relais::~Relais() {
    (void)!::write(reveil_[1], "x", 1);
    accueil_.join();
    for (std::thread& fil : fils_)
        fil.join();
    ::close(ecoute_);
    ::close(reveil_[0]);
    ::close(reveil_[1]);
    std::filesystem::remove_all(dossier_);
}

std::string Relais::conninfo(const std::string& conninfo) const {
    return conninfoAvec(conninfo, {{"host", dossier_.string()},
                                   {"hostaddr", ""},
                                   {"port", "5432"},
                                   {"sslmode", "disable"},
                                   {"gssencmode", "disable"}});
}

void Relais::couperAuProchain(const std::string& debut, Coupe coupe, bool fermerEnsuite) {
    {
        const std::lock_guard<std::mutex> garde(debut_mutex_);
        debut_ = debut;
    }
    sorte_ = coupe;
    fermerEnsuite_ = fermerEnsuite;
    arme_ = true;
}

bool Relais::declenche(std::string_view message) {
    // A simple query holds its text after its length; a parse message after the statement's name.
    std::string_view texte;
    if (message[0] == 'Q') {
        texte = message.substr(5);
    } else if (message[0] == 'P') {
        texte = message.substr(5);
        texte.remove_prefix(std::min(texte.size(), texte.find('\0') + 1));
    } else {
        return false;
    }
    if (!arme_) return false;
    {
        const std::lock_guard<std::mutex> garde(debut_mutex_);
        if (!texte.starts_with(debut_)) return false;
    }
    return arme_.exchange(false);
}

void Relais::accepter() {
    for (;;) {
        pollfd attente[2] = {{ecoute_, POLLIN, 0}, {reveil_[0], POLLIN, 0}};
        if (::poll(attente, 2, -1) < 0) continue;
        if (attente[1].revents != 0) return;
        const int client = ::accept4(ecoute_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        if (coupe_ && fermerEnsuite_) {
            ::close(client);
            continue;
        }
        const std::lock_guard<std::mutex> garde(fils_mutex_);
        fils_.emplace_back(&Relais::relayer, this, client);
    }
}

int Relais::joindreServeur() const {
    if (!hoteServeur_.empty() && hoteServeur_[0] == '/') {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        const std::string chemin = hoteServeur_ + "/.s.PGSQL." + portServeur_;
        std::strncpy(adresse.sun_path, chemin.c_str(), sizeof adresse.sun_path - 1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) == 0) {
            return fd;
        }
        ::close(fd);
        return -1;
    }
    addrinfo indices{};
    indices.ai_socktype = SOCK_STREAM;
    addrinfo* adresses = nullptr;
    if (::getaddrinfo(hoteServeur_.c_str(), portServeur_.c_str(), &indices, &adresses) != 0) {
        return -1;
    }
    int fd = -1;
    for (const addrinfo* a = adresses; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(adresses);
    return fd;
}

void Relais::relayer(int client) {
    const int serveur = joindreServeur();
    // The client's bytes are passed a whole message at a time, so that a statement can be held
    // back; the first message, the startup one, has no type byte.
    std::string venus;
    bool demarre = false;
    // The statement to cut after went to the server: the cut comes with the answer to the
    // message that ends it, the query itself or the extended protocol's Sync.
    bool couperApres = false;
    const auto attendreReponse = [&] {
        std::string reponse;
        char tampon[4096];
        for (;;) {
            for (std::size_t debut = 0; reponse.size() >= debut + 5;) {
                if (reponse[debut] == 'Z') return;
                debut += 1 + grandBoutiste(reponse.data() + debut + 1);
            }
            const ssize_t n = ::read(serveur, tampon, sizeof tampon);
            if (n <= 0) return;
            reponse.append(tampon, static_cast<std::size_t>(n));
        }
    };
    char tampon[1 << 14];
    while (serveur >= 0) {
        pollfd attente[3] = {{client, POLLIN, 0}, {serveur, POLLIN, 0}, {reveil_[0], POLLIN, 0}};
        if (::poll(attente, 3, -1) < 0) continue;
        if (attente[2].revents != 0) break;
        if (attente[1].revents != 0) {
            const ssize_t n = ::read(serveur, tampon, sizeof tampon);
            if (n <= 0 || !envoyer(client, {tampon, static_cast<std::size_t>(n)})) break;
        }
        if (attente[0].revents == 0) continue;
        const ssize_t n = ::read(client, tampon, sizeof tampon);
        if (n <= 0) break;
        venus.append(tampon, static_cast<std::size_t>(n));
        bool fini = false;
        for (;;) {
            const std::size_t type = demarre ? 1 : 0;
            if (venus.size() < type + 4) break;
            const std::size_t taille = type + grandBoutiste(venus.data() + type);
            if (venus.size() < taille) break;
            const std::string_view message(venus.data(), taille);
            const char sorte = demarre ? message[0] : '\0';
            if (demarre && !couperApres && declenche(message)) {
                if (sorte_ == Coupe::avant) {
                    coupe_ = true;
                    fini = true;
                    break;
                }
                couperApres = true;
            }
            if (!envoyer(serveur, message)) {
                fini = true;
                break;
            }
            venus.erase(0, taille);
            demarre = true;
            if (couperApres && (sorte == 'Q' || sorte == 'S')) {
                attendreReponse();
                coupe_ = true;
                fini = true;
                break;
            }
        }
        if (fini) break;
    }
    if (serveur >= 0) ::close(serveur);
    ::close(client);
}
