#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "app/plateforme/format.hpp"
#include "app/plateforme/octets.hpp"

// Thrown when standard input has ended (or failed) while a question waits, or when standard
// output has failed: nobody would see the questions. It unwinds every dialogue up to main,
// which ends the program without saving anything.
struct FinDeSaisie {};

// A word or a secret line keeps at most this many bytes: one more than the 20 a password may
// have, which is enough to tell a longer one apart without keeping it whole.
inline constexpr std::size_t LONGUEUR_MOT_GARDEE = 21;

// The token scanner, shared by the console and the data files. Numbers are decimal: an integer
// is an optional sign and digits; a real also takes one point and an exponent that is taken only
// when a digit follows it. A number of any length is consumed whole with bounded memory.
// How far a scanner goes before it stops; the console's has no bounds.
struct BornesLecture {
    std::size_t jeton = SIZE_MAX;   // bytes of one number
    std::size_t blancs = SIZE_MAX;  // bytes of white space in a row
};

class Lecteur {
  public:
    // With `virguleDecimale`, a comma between digits is a real's decimal point, as French people
    // type it; the files keep the point alone, and have bounds.
    explicit Lecteur(SourceOctets& source, bool virguleDecimale = false, BornesLecture bornes = {})
        : source_(source), virguleDecimale_(virguleDecimale), bornes_(bornes) {}

    // Skips the C locale's white space, line ends included; false once the input has ended.
    // Past a bound, the scanner stops there for good: what follows reads as no number at all.
    [[nodiscard]] bool sauterBlancs();

    // Conversions of the token that starts here. Empty when it does not begin like a number
    // (then it is left as it was), or when the number does not fit its type (integer outside 32
    // bits, real that is not finite); the longest number prefix is consumed in that case.
    [[nodiscard]] std::optional<int32_t> entier();
    [[nodiscard]] std::optional<float> reelSimple();
    [[nodiscard]] std::optional<double> reelDouble();

    // The run of non-blank bytes that starts here, of which the first LONGUEUR_MOT_GARDEE are kept.
    [[nodiscard]] std::string mot();

    // The rest of the line without its end; empty optional when the input ends before any byte.
    [[nodiscard]] std::optional<std::string> ligne();

    // Drops everything up to and including the next line end, or up to the end of input.
    void ignorerLigne();

    // How many bytes of the source have been consumed so far.
    [[nodiscard]] std::size_t position() const {
        return recus_ - attente_.size() - static_cast<std::size_t>(nbRendus_);
    }

  private:
    static constexpr int FIN = std::char_traits<char>::eof();
    [[nodiscard]] int regarder();
    void avancer();
    void rendre(char c);
    // Past a bound: the token is not read further, nor anything after it.
    [[nodiscard]] std::nullopt_t arreter();
    template <typename Reel>
    [[nodiscard]] std::optional<Reel> reel();
    [[nodiscard]] bool separateurDecimal(bool apresUnChiffre);

    SourceOctets& source_;
    bool virguleDecimale_;
    BornesLecture bornes_;
    bool arrete_ = false;       // a bound was passed: no number is read from here on
    std::string_view attente_;  // what the source handed out and the scanner has not taken yet
    std::size_t recus_ = 0;     // what the source handed out in all
    std::array<char, 2>
        rendus_{};  // the longest give-back is a sign and a point, or "e" and a sign
    int nbRendus_ = 0;
};

// The one terminal of a run: standard input, output and error. Output is buffered and sent when
// the buffer is full, before the program may wait for input, and before it writes to standard
// error; every message to standard error is written whole at once. Every read throws FinDeSaisie
// when the input has ended, and once a write to standard output has failed.
class Terminal {
  public:
    static constexpr std::size_t TAILLE_TAMPON_SORTIE = 1 << 16;

    Terminal(SourceOctets& entree, PuitsOctets& sortie, PuitsOctets& erreurs,
             bool interactif = false);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Inline: a text that fits in what the buffer has left, as nearly all do, is copied at once.
    void ecrire(std::string_view texte) {
        if (texte.size() > static_cast<std::size_t>(tampon_.fin - tampon_.libre)) {
            return ecrireApresEnvoi(texte);
        }
        std::memcpy(tampon_.libre, texte.data(), texte.size());
        tampon_.libre += texte.size();
    }
    [[gnu::format(printf, 2, 3)]] void afficher(const char* format, ...);
    // Lets `formater(Destination&)` write with the formatting helper straight into the output
    // buffer, as afficher does.
    template <typename Formater>
    void afficherAvec(Formater&& formater) {
        formater(static_cast<Destination&>(tampon_));
    }
    void signaler(std::string_view texte);
    [[gnu::format(printf, 2, 3)]] void signalerF(const char* format, ...);
    void vider();

    // The conversions "%d", "%f", "%lf" and "%s".
    [[nodiscard]] std::optional<int32_t> lireEntier();
    [[nodiscard]] std::optional<float> lireFloat();
    [[nodiscard]] std::optional<double> lireDouble();
    [[nodiscard]] std::string lireMot();
    // A word, or the next whole line, typed without echo when the input is a terminal.
    [[nodiscard]] std::string lireMotSecret();
    [[nodiscard]] std::string lireLigneSecrete();
    void ignorerLigne();

    // What was written to standard output and is not sent yet.
    [[nodiscard]] std::string_view enAttente() const { return tampon_.enAttente(); }
    // The errno of the first write to standard output that failed, 0 while none has.
    [[nodiscard]] int erreurSortie() const { return tampon_.erreur(); }

  private:
    // The input as the scanner sees it: the output is sent before the input may make it wait.
    class EntreeApresSortie : public SourceOctets {
      public:
        EntreeApresSortie(SourceOctets& entree, Terminal& terminal)
            : entree_(entree), terminal_(terminal) {}
        [[nodiscard]] std::string_view suivants() override;
        [[nodiscard]] bool peutAttendre() const override { return entree_.peutAttendre(); }

      private:
        SourceOctets& entree_;
        Terminal& terminal_;
    };

    // The output buffer, which the formatting helper fills in place; it is sent when it has no
    // room left for what comes.
    class TamponSortie final : public Destination {
      public:
        explicit TamponSortie(PuitsOctets& sortie) : sortie_(sortie) {
            libre = octets_.data();
            fin = libre + octets_.size();
        }
        [[nodiscard]] bool liberer(std::size_t taille) override;
        void vider();
        [[nodiscard]] std::string_view enAttente() const {
            return {octets_.data(), static_cast<std::size_t>(libre - octets_.data())};
        }
        [[nodiscard]] PuitsOctets& sortie() { return sortie_; }
        [[nodiscard]] int erreur() const { return sortie_.erreur(); }

      private:
        PuitsOctets& sortie_;
        std::array<char, TAILLE_TAMPON_SORTIE> octets_;
    };

    void ecrireApresEnvoi(std::string_view texte);
    void attendreJeton();

    EntreeApresSortie entree_;
    Lecteur lecteur_;
    TamponSortie tampon_;
    PuitsOctets& erreurs_;
    bool interactif_;
};

// Switches the echo of the terminal on standard input off for its lifetime and restores it
// whatever ends the read: return, exception, or a signal (which then takes its usual course).
// A signal that is ignored stays ignored.
class GardeSansEcho {
  public:
    GardeSansEcho();
    ~GardeSansEcho();
    GardeSansEcho(const GardeSansEcho&) = delete;
    GardeSansEcho& operator=(const GardeSansEcho&) = delete;

  private:
    bool active_ = false;
    std::array<struct sigaction, 5> anciens_{};
};
