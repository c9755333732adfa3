/*
 * Stands between a PostgreSQL client and its server to add a delay, count round trips and break a
 * connection at a chosen statement. The constructor connects once to learn the server's host and
 * port, then listens on a Unix socket in a temporary folder; conninfo() gives the string that
 * leads there. One thread accepts connections and starts another for each, which opens its own
 * connection to the server and passes messages until an end, a cut or the destructor. A cut is
 * armed from outside, and whichever connection first sends a matching statement uses it up. The
 * pipe reveil_ wakes the threads at the end.
 */
#include "relais_postgresql.hpp"

#include <libpq-fe.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// libpq's quoting of a conninfo value.
std::string entreApostrophes(const std::string& valeur) {
    std::string resultat = "'";
    for (const char c : valeur) {
        // A quote or backslash inside the value needs a backslash before it, or it would end the
        // value early or change the next character: l'eau becomes 'l\'eau'.
        if (c == '\'' || c == '\\') resultat += '\\';
        resultat += c;
    }
    return resultat + "'";
}

// One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into
// a false result instead of a SIGPIPE that would end the whole program. On false, some bytes may
// already have gone.
bool envoyer(int fd, std::string_view octets) {
    while (!octets.empty()) {
        const ssize_t n = ::send(fd, octets.data(), octets.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        octets.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads a protocol length; the caller must have checked that four bytes are there. The cast
// matters where char is signed: a byte of 0x80 or more would otherwise spread ones over the higher
// bits. Bytes 0, 0, 1, 2 give 258.
uint32_t grandBoutiste(const char* octets) {
    uint32_t valeur = 0;
    for (int i = 0; i < 4; ++i)
        valeur = (valeur << 8) | static_cast<unsigned char>(octets[i]);
    return valeur;
}

}  // namespace

// Rebuilds the string from the options libpq parsed, with the values in changes put over them. A
// keyword libpq does not know is ignored, since the loop goes over libpq's own list. If conninfo
// does not parse, the result is nullopt and erreur holds libpq's message.
std::optional<std::string> conninfoChange(const std::string& conninfo,
                                          const std::map<std::string, std::string>& changes,
                                          std::string& erreur) {
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &message);
    if (options == nullptr) {
        erreur = message != nullptr ? message : "";
        PQfreemem(message);
        return std::nullopt;
    }
    std::string resultat;
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        const auto change = changes.find(o->keyword);
        const std::string valeur = change != changes.end() ? change->second
                                   : o->val != nullptr     ? o->val
                                                           : "";
        // An option without a value is left out, so changing one to an empty string removes it.
        if (valeur.empty()) continue;
        if (!resultat.empty()) resultat += ' ';
        resultat += std::string(o->keyword) + "=" + entreApostrophes(valeur);
    }
    PQconninfoFree(options);
    return resultat;
}

RelaisPostgresql::RelaisPostgresql(const std::string& conninfo, std::chrono::milliseconds retard)
    : retard_(retard) {
    // This connection serves only to learn the host and port libpq settles on, which conninfo may
    // leave to defaults; it is closed before the relay listens.
    PGconn* essai = PQconnectdb(conninfo.c_str());
    if (PQstatus(essai) != CONNECTION_OK) {
        probleme_ = std::string("le relais ne joint pas le serveur : ") + PQerrorMessage(essai);
    }
    hoteServeur_ = PQhost(essai) ? PQhost(essai) : "";
    portServeur_ = PQport(essai) ? PQport(essai) : "";
    PQfinish(essai);

    char modele[] = "/tmp/relais.XXXXXX";
    if (mkdtemp(modele) == nullptr) probleme_ = std::string("mkdtemp : ") + std::strerror(errno);
    dossier_ = modele;
    // The :: is needed here, as the class has its own socket(), called below for the path.
    ecoute_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un adresse{};
    adresse.sun_family = AF_UNIX;
    const std::string chemin = socket();
    // The structure starts zeroed and its last byte is left alone, so the path stays
    // zero-terminated.
    std::strncpy(adresse.sun_path, chemin.c_str(), sizeof adresse.sun_path - 1);
    if (::bind(ecoute_, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) != 0 ||
        ::listen(ecoute_, SOMAXCONN) != 0 || ::pipe(reveil_) != 0) {
        probleme_ = std::string("le relais ne peut pas écouter : ") + std::strerror(errno);
    }
    // Started last, because accepter polls both the listening socket and the pipe.
    accueil_ = std::thread(&RelaisPostgresql::accepter, this);
}

RelaisPostgresql::~RelaisPostgresql() {
    (void)!::write(reveil_[1], "x", 1);
    // The byte written is never read, so the pipe stays readable and wakes every thread that polls
    // it. The accepting thread is joined first: only it changes fils_, which can then be walked
    // without the mutex. The descriptors are closed once no thread polls them any more.
    accueil_.join();
    for (Fil& fil : fils_)
        fil.fil.join();
    ::close(ecoute_);
    ::close(reveil_[0]);
    ::close(reveil_[1]);
    std::filesystem::remove_all(dossier_);
}

std::string RelaisPostgresql::conninfo(const std::string& conninfo) const {
    std::string erreur;
    // hostaddr is removed because libpq would prefer it to host. With a folder as host, libpq
    // looks there for .s.PGSQL.5432. Encryption is turned off since the relay has to read the
    // messages. A string that does not parse is returned unchanged.
    return conninfoChange(conninfo,
                          {{"host", dossier_.string()},
                           {"hostaddr", ""},
                           {"port", "5432"},
                           {"sslmode", "disable"},
                           {"gssencmode", "disable"}},
                          erreur)
        .value_or(conninfo);
}

void RelaisPostgresql::couperAuProchain(const std::string& debut, Coupe coupe, bool fermerEnsuite) {
    {
        const std::lock_guard<std::mutex> garde(debut_mutex_);
        debut_ = debut;
    }
    sorte_ = coupe;
    fermerEnsuite_ = fermerEnsuite;
    synchro_ = false;
    // Armed after the text and the kind of cut are in place, so that a thread that sees arme_ set
    // does not act on the former ones.
    arme_ = true;
}

// Besides a COMMIT statement, this counts a Sync sent outside a transaction block, where the
// extended protocol commits without any COMMIT text.
void RelaisPostgresql::couperAuProchainCommit(Coupe coupe, bool fermerEnsuite) {
    couperAuProchain("COMMIT", coupe, fermerEnsuite);
    synchro_ = true;
}

// Takes a whole message with its type byte and says whether the cut falls on it. The text must
// begin with debut_, letter case included. A true result disarms the cut.
bool RelaisPostgresql::declenche(std::string_view message, bool commitALaSynchro) {
    // A simple query holds its text after its length; a parse message after the statement's name.
    std::string_view texte;
    if (message[0] == 'S' && synchro_ && commitALaSynchro) {
        texte = "COMMIT";
    } else if (message[0] == 'Q') {
        texte = message.substr(5);
    } else if (message[0] == 'P') {
        texte = message.substr(5);
        // Skips the statement's name and its zero: for "s1", zero, "COMMIT", find gives 2 and
        // three bytes go. With no zero, npos + 1 wraps to 0 and nothing is removed.
        texte.remove_prefix(std::min(texte.size(), texte.find('\0') + 1));
    } else {
        return false;
    }
    if (!arme_) return false;
    {
        const std::lock_guard<std::mutex> garde(debut_mutex_);
        if (!texte.starts_with(debut_)) return false;
    }
    // Two connections may match at the same moment; the exchange gives true to only one of them.
    return arme_.exchange(false);
}

void RelaisPostgresql::accepter() {
    for (;;) {
        pollfd attente[2] = {{ecoute_, POLLIN, 0}, {reveil_[0], POLLIN, 0}};
        if (::poll(attente, 2, -1) < 0) continue;
        if (attente[1].revents != 0) return;
        const int client = ::accept4(ecoute_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        // After a cut made with fermerEnsuite_, a client that tries again is accepted and closed
        // at once, as if the server were gone.
        if (coupe_ && fermerEnsuite_) {
            ::close(client);
            continue;
        }
        const std::lock_guard<std::mutex> garde(fils_mutex_);
        // The threads of ended connections are joined as new ones come, so that a benchmark's
        // thousands of sessions do not pile them up.
        std::erase_if(fils_, [](Fil& fil) {
            if (!*fil.fini) return false;
            fil.fil.join();
            return true;
        });
        // Shared by the thread and the list, so the flag stays valid when fils_ moves its elements
        // or erases this one.
        auto fini = std::make_shared<std::atomic<bool>>(false);
        fils_.push_back({std::thread([this, client, fini] {
                             relayer(client);
                             *fini = true;
                         }),
                         fini});
    }
}

// Returns a new connected descriptor that the caller must close, or -1. As in libpq, a host that
// begins with a slash is the folder of a Unix socket: "/tmp" and "5432" give "/tmp/.s.PGSQL.5432".
// Otherwise the addresses found are tried in turn until one connects.
int RelaisPostgresql::joindreServeur() const {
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

// Owns client and closes it on the way out. If the server cannot be reached the loop is skipped,
// and the client just sees its connection closed.
void RelaisPostgresql::relayer(int client) {
    const int serveur = joindreServeur();
    // The client's bytes are passed a whole message at a time, so that a statement can be held
    // back; the first message, the startup one, has no type byte.
    std::string venus;
    bool demarre = false;
    // The statement to cut after went to the server: the cut comes with the answer to the
    // message that ends it, the query itself or the extended protocol's Sync.
    bool couperApres = false;
    std::string duServeur;
    // Outside a transaction of its own, the statements before a Sync commit there.
    bool enTransaction = false;
    // The server has answered since the client last sent anything: what comes next begins a
    // round trip.
    bool nouvelAller = true;
    std::this_thread::sleep_for(retard_);
    // Reads the server's answer up to ReadyForQuery ('Z') and passes none of it on, or stops if
    // the server closes. It steps from header to header, because a 'Z' within a message's contents
    // means nothing. The start of a message may lie beyond what has been read; the loop then reads
    // more.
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
        // The server's side is handled before the client's, so enTransaction is up to date when
        // the client's next statement is examined.
        if (attente[1].revents != 0) {
            const ssize_t n = ::read(serveur, tampon, sizeof tampon);
            if (n <= 0 || !envoyer(client, {tampon, static_cast<std::size_t>(n)})) break;
            nouvelAller = true;
            // The server's ReadyForQuery says whether a transaction of the client's is open.
            duServeur.append(tampon, static_cast<std::size_t>(n));
            std::size_t debut = 0;
            while (duServeur.size() >= debut + 5) {
                const std::size_t taille = 1 + grandBoutiste(duServeur.data() + debut + 1);
                if (duServeur.size() < debut + taille) break;
                // ReadyForQuery carries one status byte after its five-byte header: 'I' is idle,
                // while an open block, even a failed one, has another letter.
                if (duServeur[debut] == 'Z') enTransaction = duServeur[debut + 5] != 'I';
                debut += taille;
            }
            duServeur.erase(0, debut);
        }
        if (attente[0].revents == 0) continue;
        const ssize_t n = ::read(client, tampon, sizeof tampon);
        if (n <= 0) break;
        venus.append(tampon, static_cast<std::size_t>(n));
        bool fini = false;
        // One read may bring several messages or only part of one; an incomplete message stays in
        // venus for the next read.
        for (;;) {
            const std::size_t type = demarre ? 1 : 0;
            if (venus.size() < type + 4) break;
            // The length counts itself but not the type byte: a Sync has length 4 and takes 5
            // bytes.
            const std::size_t taille = type + grandBoutiste(venus.data() + type);
            if (venus.size() < taille) break;
            const std::string_view message(venus.data(), taille);
            const char sorte = demarre ? message[0] : '\0';
            // Messages sent in a row, such as Parse, Bind, Execute and Sync, count as one round
            // trip and wait once. Terminate ('X') is left out because the server does not answer
            // it.
            if (nouvelAller && sorte != 'X') {
                ++allersRetours_;
                std::this_thread::sleep_for(retard_);
            }
            nouvelAller = false;
            if (demarre && !couperApres && declenche(message, !enTransaction)) {
                // The statement never reaches the server. Closing the connection then makes it
                // roll back whatever was still uncommitted, including work sent before a withheld
                // Sync.
                if (sorte_ == Coupe::avant) {
                    coupe_ = true;
                    fini = true;
                    break;
                }
                // A Parse message only prepares its statement, so it and what follows still go
                // through until the Sync that completes them.
                couperApres = true;
            }
            if (!envoyer(serveur, message)) {
                fini = true;
                break;
            }
            // message is a view into venus, so it must not be used after this line; sorte is a
            // copy.
            venus.erase(0, taille);
            demarre = true;
            if (couperApres && (sorte == 'Q' || sorte == 'S')) {
                // The server has finished the statement before the connection drops, yet the
                // client gets no answer: it cannot tell whether its commit took place.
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
