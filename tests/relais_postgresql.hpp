#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A stand-in for the network between the tills and the server, for the tests and the benchmark.

// `conninfo` with the given keywords set anew, as one keyword=value string; none, and why in
// `erreur`, when libpq cannot read it.
[[nodiscard]] std::optional<std::string> conninfoChange(
    const std::string& conninfo, const std::map<std::string, std::string>& changes,
    std::string& erreur);

// Stands between the engine and the server on a Unix socket of its own and passes every byte,
// until it is told to cut the connection at the next statement that begins with given words
// (a simple query, or one the extended protocol parses): before the
// server gets it, or once the server has run it, and committed it when nothing else holds it in
// a transaction, and before its answer gets back.
class RelaisPostgresql {
  public:
    enum class Coupe { avant, apres };

    // `conninfo` names the server, through a socket or TCP.
    // Every exchange the client begins waits `retard` before the relay passes it on, and so
    // does a connection before its first, as a TCP handshake over such a link would.
    explicit RelaisPostgresql(const std::string& conninfo, std::chrono::milliseconds retard = {});
    ~RelaisPostgresql();
    RelaisPostgresql(const RelaisPostgresql&) = delete;
    RelaisPostgresql& operator=(const RelaisPostgresql&) = delete;

    // Why the relay cannot stand in place; empty when it can.
    [[nodiscard]] const std::string& probleme() const { return probleme_; }
    // The round trips clients began through the relay: their messages from the first one, or
    // from the last answer, to the next answer. The goodbye that ends a connection is none.
    [[nodiscard]] int allersRetours() const { return allersRetours_; }

    // `conninfo` with the relay in place of the server.
    [[nodiscard]] std::string conninfo(const std::string& conninfo) const;
    // Where the relay listens, as libpq names it in its messages.
    [[nodiscard]] std::string socket() const { return (dossier_ / ".s.PGSQL.5432").string(); }
    // Cuts once; with `fermerEnsuite`, every connection after the cut is refused.
    void couperAuProchain(const std::string& debut, Coupe coupe, bool fermerEnsuite = false);
    // The same at the next COMMIT, or the next Sync that commits.
    void couperAuProchainCommit(Coupe coupe, bool fermerEnsuite = false);
    [[nodiscard]] bool coupe() const { return coupe_; }

  private:
    void accepter();
    void relayer(int client);
    // Whether `message`, one of the client's, is the statement the cut waits for; disarms it.
    [[nodiscard]] bool declenche(std::string_view message, bool commitALaSynchro);
    [[nodiscard]] int joindreServeur() const;

    std::string probleme_;
    std::chrono::milliseconds retard_;
    std::atomic<int> allersRetours_ = 0;
    std::filesystem::path dossier_;
    std::string hoteServeur_;
    std::string portServeur_;
    int ecoute_ = -1;
    int reveil_[2] = {-1, -1};  // written to at the end: every thread's poll wakes up
    std::atomic<bool> arme_ = false;
    std::atomic<bool> fermerEnsuite_ = false;
    std::atomic<bool> coupe_ = false;
    // Outside a transaction that the client began, a Sync commits what came before it.
    std::atomic<bool> synchro_ = false;
    std::atomic<Coupe> sorte_ = Coupe::avant;
    std::mutex debut_mutex_;
    std::string debut_;  // the words the statement to cut at begins with
    std::mutex fils_mutex_;
    struct Fil {
        std::thread fil;
        std::shared_ptr<std::atomic<bool>> fini;
    };
    std::vector<Fil> fils_;
    std::thread accueil_;
};
