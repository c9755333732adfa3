#include "app/plateforme/terminal.hpp"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

bool estChiffre(int c) {
    return c >= '0' && c <= '9';
}

// Enough significant digits for the decimal text to round exactly as the whole number would:
// the digits beyond them only matter through whether one of them is not zero.
constexpr std::size_t CHIFFRES_GARDES = 800;
constexpr int64_t EXPOSANT_BORNE = 1'000'000'000'000;

}  // namespace

int Lecteur::regarder() {
    if (nbRendus_ > 0)
        return static_cast<unsigned char>(rendus_[static_cast<std::size_t>(nbRendus_ - 1)]);
    if (attente_.empty()) {
        attente_ = source_.suivants();
        recus_ += attente_.size();
        if (attente_.empty()) return FIN;
    }
    return static_cast<unsigned char>(attente_.front());
}

// Only ever called after regarder() found a byte.
void Lecteur::avancer() {
    if (nbRendus_ > 0) {
        --nbRendus_;
    } else {
        attente_.remove_prefix(1);
    }
}

std::nullopt_t Lecteur::arreter() {
    arrete_ = true;
    return std::nullopt;
}

void Lecteur::rendre(char c) {
    rendus_[static_cast<std::size_t>(nbRendus_++)] = c;
}

bool Lecteur::sauterBlancs() {
    std::size_t blancs = 0;
    for (;;) {
        if (blancs > bornes_.blancs) arrete_ = true;
        if (arrete_) return true;
        const int c = regarder();
        if (c == FIN) return false;
        if (!estBlanc(c)) return true;
        avancer();
        ++blancs;
        // A long run, as in a file padded with blanks, is skipped a piece at a time.
        if (nbRendus_ == 0 && !attente_.empty() && estBlanc(attente_.front())) {
            const auto n = static_cast<std::size_t>(
                std::find_if_not(attente_.begin(), attente_.end(), estBlanc) - attente_.begin());
            const std::size_t pris =
                std::min(n, bornes_.blancs - std::min(blancs, bornes_.blancs) + 1);
            attente_.remove_prefix(pris);
            blancs += pris;
        }
    }
}

std::optional<int32_t> Lecteur::entier() {
    if (arrete_) return std::nullopt;
    std::size_t lus = 0;  // bytes of the token taken
    bool negatif = false;
    const int signe = regarder();
    if (signe == '+' || signe == '-') {
        negatif = signe == '-';
        avancer();
        ++lus;
    }
    if (!estChiffre(regarder())) {
        if (signe == '+' || signe == '-') rendre(static_cast<char>(signe));
        return std::nullopt;
    }
    // Accumulated as a magnitude that saturates just past the 32-bit range.
    constexpr int64_t borne = int64_t{std::numeric_limits<int32_t>::max()} + 2;
    int64_t valeur = 0;
    for (int c = regarder(); estChiffre(c); c = regarder()) {
        if (++lus > bornes_.jeton) return arreter();
        valeur = std::min(borne, valeur * 10 + (c - '0'));
        avancer();
    }
    if (negatif) valeur = -valeur;
    if (valeur < std::numeric_limits<int32_t>::min() ||
        valeur > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(valeur);
}

template <typename Reel>
std::optional<Reel> Lecteur::reel() {
    // The value is kept as significant digits times a power of ten, plus a flag for the
    // non-zero digits dropped beyond CHIFFRES_GARDES.
    std::string chiffres;
    bool resteNonNul = false;
    int64_t exposant = 0;
    bool unChiffre = false;

    if (arrete_) return std::nullopt;
    std::size_t lus = 0;  // bytes of the token taken
    const int signe = regarder();
    const bool signeLu = signe == '+' || signe == '-';
    if (signeLu) {
        avancer();
        ++lus;
    }
    const auto prendreChiffre = [&](int c, bool fraction) {
        unChiffre = true;
        if (chiffres.empty() && c == '0') {
            if (fraction) --exposant;
        } else if (chiffres.size() < CHIFFRES_GARDES) {
            chiffres.push_back(static_cast<char>(c));
            if (fraction) --exposant;
        } else {
            resteNonNul = resteNonNul || c != '0';
            if (!fraction) ++exposant;
        }
    };
    for (int c = regarder(); estChiffre(c); c = regarder()) {
        if (++lus > bornes_.jeton) return arreter();
        prendreChiffre(c, false);
        avancer();
    }
    const bool point = separateurDecimal(unChiffre);
    if (point) {
        ++lus;
        for (int c = regarder(); estChiffre(c); c = regarder()) {
            if (++lus > bornes_.jeton) return arreter();
            prendreChiffre(c, true);
            avancer();
        }
    }
    if (!unChiffre) {
        if (point) rendre('.');
        if (signeLu) rendre(static_cast<char>(signe));
        return std::nullopt;
    }
    const int marque = regarder();
    if (marque == 'e' || marque == 'E') {
        avancer();
        const int signeExposant = regarder();
        const bool signeExposantLu = signeExposant == '+' || signeExposant == '-';
        if (signeExposantLu) avancer();
        lus += signeExposantLu ? 2 : 1;
        if (estChiffre(regarder())) {
            int64_t valeur = 0;
            for (int c = regarder(); estChiffre(c); c = regarder()) {
                if (++lus > bornes_.jeton) return arreter();
                valeur = std::min(EXPOSANT_BORNE, valeur * 10 + (c - '0'));
                avancer();
            }
            exposant += signeExposant == '-' ? -valeur : valeur;
        } else {
            if (signeExposantLu) rendre(static_cast<char>(signeExposant));
            rendre(static_cast<char>(marque));
        }
    }

    std::string texte = signe == '-' ? "-" : "";
    if (chiffres.empty()) {
        texte += "0";
    } else {
        texte += chiffres;
        if (resteNonNul) {
            texte += '1';
            --exposant;
        }
        texte += 'e';
        texte += std::to_string(std::clamp<int64_t>(exposant, -100'000, 100'000));
    }
    Reel valeur;
    if constexpr (std::is_same_v<Reel, float>) {
        valeur = std::strtof(texte.c_str(), nullptr);
    } else {
        valeur = std::strtod(texte.c_str(), nullptr);
    }
    if (!std::isfinite(valeur)) return std::nullopt;
    return valeur;
}

// Consumes the decimal point when one stands here: a point, or a comma with a digit on each side.
bool Lecteur::separateurDecimal(bool apresUnChiffre) {
    const int c = regarder();
    if (c == '.') {
        avancer();
        return true;
    }
    if (c != ',' || !virguleDecimale_ || !apresUnChiffre) return false;
    avancer();
    if (estChiffre(regarder())) return true;
    rendre(',');
    return false;
}

std::optional<float> Lecteur::reelSimple() {
    return reel<float>();
}
std::optional<double> Lecteur::reelDouble() {
    return reel<double>();
}

std::string Lecteur::mot() {
    std::string gardes;
    for (int c = regarder(); c != FIN && !estBlanc(c); c = regarder()) {
        if (gardes.size() < LONGUEUR_MOT_GARDEE) gardes.push_back(static_cast<char>(c));
        avancer();
    }
    return gardes;
}

std::optional<std::string> Lecteur::ligne() {
    int c = regarder();
    if (c == FIN) return std::nullopt;
    std::string gardes;
    for (; c != FIN && c != '\n'; c = regarder()) {
        if (gardes.size() < LONGUEUR_MOT_GARDEE) gardes.push_back(static_cast<char>(c));
        avancer();
    }
    if (c == '\n') avancer();
    return gardes;
}

void Lecteur::ignorerLigne() {
    for (int c = regarder(); c != FIN; c = regarder()) {
        avancer();
        if (c == '\n') return;
    }
}

std::string_view Terminal::EntreeApresSortie::suivants() {
    if (entree_.peutAttendre()) terminal_.vider();
    if (terminal_.erreurSortie() != 0) return {};
    return entree_.suivants();
}

bool Terminal::TamponSortie::liberer(std::size_t taille) {
    if (taille <= static_cast<std::size_t>(fin - libre)) return true;
    vider();
    return taille <= octets_.size();
}

void Terminal::TamponSortie::vider() {
    if (libre == octets_.data()) return;
    sortie_.ecrire(enAttente());
    libre = octets_.data();
}

Terminal::Terminal(SourceOctets& entree, PuitsOctets& sortie, PuitsOctets& erreurs, bool interactif)
    : entree_(entree, *this),
      lecteur_(entree_, true),
      tampon_(sortie),
      erreurs_(erreurs),
      interactif_(interactif) {}

Terminal::~Terminal() {
    vider();
}

void Terminal::ecrireApresEnvoi(std::string_view texte) {
    if (!tampon_.liberer(texte.size())) {
        // Too big for the buffer even when empty: sent in one write of its own.
        tampon_.sortie().ecrire(texte);
        return;
    }
    std::memcpy(tampon_.libre, texte.data(), texte.size());
    tampon_.libre += texte.size();
}

void Terminal::afficher(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    vformaterDans(tampon_, format, arguments);
    va_end(arguments);
}

void Terminal::signaler(std::string_view texte) {
    vider();
    erreurs_.ecrire(texte);
}

// Messages to standard error are rare and written whole at once: formatted into a string first.
void Terminal::signalerF(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const std::string texte = vformater(format, arguments);
    va_end(arguments);
    signaler(texte);
}

void Terminal::vider() {
    tampon_.vider();
}

// The output is checked before each read as well: input that is already buffered must not let
// the session go on, and save, after its output failed.
void Terminal::attendreJeton() {
    if (erreurSortie() != 0 || !lecteur_.sauterBlancs()) throw FinDeSaisie{};
}

std::optional<int32_t> Terminal::lireEntier() {
    attendreJeton();
    return lecteur_.entier();
}

std::optional<float> Terminal::lireFloat() {
    attendreJeton();
    return lecteur_.reelSimple();
}

std::optional<double> Terminal::lireDouble() {
    attendreJeton();
    return lecteur_.reelDouble();
}

std::string Terminal::lireMot() {
    attendreJeton();
    return lecteur_.mot();
}

std::string Terminal::lireMotSecret() {
    if (!interactif_) return lireMot();
    std::string mot;
    {
        GardeSansEcho garde;
        mot = lireMot();
    }
    ecrire("\n");
    return mot;
}

std::string Terminal::lireLigneSecrete() {
    if (erreurSortie() != 0) throw FinDeSaisie{};
    std::optional<std::string> ligne;
    if (interactif_) {
        GardeSansEcho garde;
        ligne = lecteur_.ligne();
    } else {
        ligne = lecteur_.ligne();
    }
    if (!ligne) throw FinDeSaisie{};
    if (interactif_) ecrire("\n");
    return *ligne;
}

void Terminal::ignorerLigne() {
    lecteur_.ignorerLigne();
}

// ---- echo guard ----

namespace {

// The one copy of the terminal settings that a signal handler may need to put back, with
// whether the echo is off at the moment.
struct {
    struct termios reglages;
    volatile std::sig_atomic_t coupe;
} g_echo{};

constexpr std::array<int, 5> SIGNAUX_GARDES = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void couperEcho() {
    struct termios sansEcho = g_echo.reglages;
    sansEcho.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &sansEcho);
}

void gererSignal(int numero);

void installerGestionnaire(int numero) {
    struct sigaction action {};
    action.sa_handler = gererSignal;
    sigemptyset(&action.sa_mask);
    sigaction(numero, &action, nullptr);
}

// Puts the echo back, then lets the signal take its usual course; after a stop, the echo is
// switched off again when the program resumes.
void gererSignal(int numero) {
    const int erreurSauvee = errno;
    if (g_echo.coupe != 0) tcsetattr(STDIN_FILENO, TCSANOW, &g_echo.reglages);
    std::signal(numero, SIG_DFL);
    sigset_t debloque;
    sigemptyset(&debloque);
    sigaddset(&debloque, numero);
    sigprocmask(SIG_UNBLOCK, &debloque, nullptr);
    raise(numero);
    // Only a stop comes back here.
    installerGestionnaire(numero);
    if (g_echo.coupe != 0) couperEcho();
    errno = erreurSauvee;
}

}  // namespace

GardeSansEcho::GardeSansEcho() {
    if (tcgetattr(STDIN_FILENO, &g_echo.reglages) != 0) return;
    for (std::size_t i = 0; i < SIGNAUX_GARDES.size(); ++i) {
        sigaction(SIGNAUX_GARDES[i], nullptr, &anciens_[i]);
        // A signal that whoever started the program ignores (trap '' INT, nohup) must do nothing
        // at this prompt either: the handler would end the program by it.
        const bool ignore =
            (anciens_[i].sa_flags & SA_SIGINFO) == 0 && anciens_[i].sa_handler == SIG_IGN;
        if (!ignore) installerGestionnaire(SIGNAUX_GARDES[i]);
    }
    g_echo.coupe = 1;
    couperEcho();
    active_ = true;
}

GardeSansEcho::~GardeSansEcho() {
    if (!active_) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_echo.reglages);
    g_echo.coupe = 0;
    for (std::size_t i = 0; i < SIGNAUX_GARDES.size(); ++i) {
        sigaction(SIGNAUX_GARDES[i], &anciens_[i], nullptr);
    }
}
