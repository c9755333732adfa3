#include "app/plateforme/terminal.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>

#include "outils.hpp"

namespace {

// The word that the next read finds, or "" at the end of input.
std::string reste(Console& c) {
    try {
        return c.t.lireMot();
    } catch (const FinDeSaisie&) {
        return "";
    }
}

struct CasEntier {
    const char* saisie;
    std::optional<int32_t> valeur;
    const char* reste;
};

void PrintTo(const CasEntier& cas, std::ostream* os) {
    *os << testing::PrintToString(std::string(cas.saisie));
}

class ConversionEntier : public testing::TestWithParam<CasEntier> {};

TEST_P(ConversionEntier, PrendLePlusLongDebutEtLaisseLaSuite) {
    Console c(GetParam().saisie);
    EXPECT_EQ(c.t.lireEntier(), GetParam().valeur);
    EXPECT_EQ(reste(c), GetParam().reste);
}

INSTANTIATE_TEST_SUITE_P(Cas, ConversionEntier,
                         testing::Values(CasEntier{"12kg\n", 12, "kg"}, CasEntier{"3.7\n", 3, ".7"},
                                         CasEntier{"\n\n   \t-3 4", -3, "4"}, CasEntier{"0", 0, ""},
                                         CasEntier{"+5", 5, ""},
                                         CasEntier{"-x", std::nullopt, "-x"},
                                         CasEntier{"- 4", std::nullopt, "-"},
                                         CasEntier{"abc", std::nullopt, "abc"},
                                         CasEntier{"2147483647 ", 2147483647, ""},
                                         CasEntier{"-2147483648", INT32_MIN, ""},
                                         CasEntier{"2147483648 1", std::nullopt, "1"},
                                         CasEntier{"-2147483649", std::nullopt, ""},
                                         CasEntier{"99999999999999999999999x", std::nullopt, "x"},
                                         CasEntier{"0x10", 0, "x10"}));

struct CasReel {
    const char* saisie;
    std::optional<float> valeur;
    const char* reste;
};

void PrintTo(const CasReel& cas, std::ostream* os) {
    *os << testing::PrintToString(std::string(cas.saisie));
}

class ConversionFloat : public testing::TestWithParam<CasReel> {};

TEST_P(ConversionFloat, SuitLaGrammaireDecimale) {
    Console c(GetParam().saisie);
    EXPECT_EQ(c.t.lireFloat(), GetParam().valeur);
    EXPECT_EQ(reste(c), GetParam().reste);
}

INSTANTIATE_TEST_SUITE_P(
    Cas, ConversionFloat,
    testing::Values(CasReel{"2.5 4\n", 2.5f, "4"}, CasReel{"12kg", 12.0f, "kg"},
                    CasReel{"3e", 3.0f, "e"}, CasReel{"3e+x", 3.0f, "e+x"},
                    CasReel{"3E-1;", 0.3f, ";"}, CasReel{"1e5", 1e5f, ""}, CasReel{".5", 0.5f, ""},
                    CasReel{"5.", 5.0f, ""}, CasReel{".", std::nullopt, "."},
                    CasReel{"-.x", std::nullopt, "-.x"}, CasReel{"+", std::nullopt, "+"},
                    CasReel{"0x10", 0.0f, "x10"}, CasReel{"inf", std::nullopt, "inf"},
                    CasReel{"nan", std::nullopt, "nan"}, CasReel{"1e39", std::nullopt, ""},
                    CasReel{"-1e39 ", std::nullopt, ""}, CasReel{"3.4e38", 3.4e38f, ""},
                    CasReel{"1e-50", 0.0f, ""}, CasReel{"12.345", 12.345f, ""},
                    CasReel{"1.2.3", 1.2f, ".3"}));

TEST(ConversionDouble, GardeLaPlageDuDouble) {
    Console c("1e39 1e400 1e-400 0.1");
    EXPECT_EQ(c.t.lireDouble(), 1e39);
    EXPECT_EQ(c.t.lireDouble(), std::nullopt);
    EXPECT_EQ(c.t.lireDouble(), 0.0);
    EXPECT_EQ(c.t.lireDouble(), 0.1);
}

// Numbers far longer than any buffer convert exactly as the whole text would.
TEST(ConversionLongue, ArrondiCommeLeTexteEntier) {
    std::mt19937 hasard(12345);
    for (int essai = 0; essai < 200; ++essai) {
        std::string texte = std::to_string(hasard() % 1000) + ".";
        const std::size_t longueur = 1 + hasard() % 3000;
        for (std::size_t i = 0; i < longueur; ++i)
            texte.push_back(static_cast<char>('0' + hasard() % 10));
        // Two steps: g++ 12 reports a false overlap (-Wrestrict) for "e" + std::to_string(...).
        texte.push_back('e');
        texte += std::to_string(static_cast<int>(hasard() % 80) - 40);
        Console simple(texte);
        Console double_(texte);
        const auto attendu = [](auto valeur) {
            return std::isfinite(valeur) ? std::optional(valeur) : std::nullopt;
        };
        EXPECT_EQ(simple.t.lireFloat(), attendu(std::strtof(texte.c_str(), nullptr))) << texte;
        EXPECT_EQ(double_.t.lireDouble(), attendu(std::strtod(texte.c_str(), nullptr))) << texte;
    }
}

TEST(ConversionLongue, ZerosEtExposantsSeCompensent) {
    const std::string zeros(200000, '0');
    Console c("0." + zeros + "25e200002 1" + zeros + " " + zeros + "7");
    EXPECT_EQ(c.t.lireFloat(), 25.0f);
    EXPECT_EQ(c.t.lireFloat(), std::nullopt);  // 1e200000 does not fit
    EXPECT_EQ(c.t.lireEntier(), 7);
}

TEST(Mot, GardeVingtEtUnOctetsEtConsommeLeReste) {
    Console c("  court\n" + std::string(100000, 'x') + " suite\xc3\xa9\x01 z");
    EXPECT_EQ(c.t.lireMot(), "court");
    EXPECT_EQ(c.t.lireMot(), std::string(21, 'x'));
    EXPECT_EQ(c.t.lireMot(), "suite\xc3\xa9\x01");
    EXPECT_EQ(reste(c), "z");
}

TEST(Mot, UnOctetNulFaitPartieDuMot) {
    Console c(std::string("a\0b c", 5));
    EXPECT_EQ(c.t.lireMot(), std::string("a\0b", 3));
}

TEST(LigneSecrete, LigneEntiereSansSaFin) {
    Console c("mot de passe\n\nderniere");
    EXPECT_EQ(c.t.lireLigneSecrete(), "mot de passe");
    EXPECT_EQ(c.t.lireLigneSecrete(), "");
    EXPECT_EQ(c.t.lireLigneSecrete(), "derniere");
    EXPECT_THROW((void)c.t.lireLigneSecrete(), FinDeSaisie);
    EXPECT_EQ(c.out(), "");  // nothing is echoed back when the input is not a terminal
}

TEST(LigneSecrete, LongueLigneGardeVingtEtUnOctets) {
    Console c(std::string(5'000'000, 'p') + "\nsuite\n");
    EXPECT_EQ(c.t.lireLigneSecrete(), std::string(21, 'p'));
    EXPECT_EQ(c.t.lireMot(), "suite");
}

TEST(FinDeSaisie, ToutesLesLecturesLaSignalent) {
    for (auto lire :
         {+[](Terminal& t) { (void)t.lireEntier(); }, +[](Terminal& t) { (void)t.lireFloat(); },
          +[](Terminal& t) { (void)t.lireDouble(); }, +[](Terminal& t) { (void)t.lireMot(); }}) {
        Console c(" \n\t\n ");
        EXPECT_THROW(lire(c.t), FinDeSaisie);
    }
}

TEST(IgnorerLigne, VaJusquAuSautDeLigneOuALaFin) {
    Console c("reste de ligne\nsuivante\nsans fin");
    c.t.ignorerLigne();
    EXPECT_EQ(c.t.lireMot(), "suivante");
    c.t.ignorerLigne();
    c.t.ignorerLigne();
    c.t.ignorerLigne();  // stops at the end without waiting
    EXPECT_THROW((void)c.t.lireMot(), FinDeSaisie);
}

// On a terminal, Ctrl-D makes read() return 0 once and the terminal can be read again after;
// the program must take that first end as final.
TEST(TamponEntreeFd, LaFinDeSaisieEstDefinitive) {
    const int maitre = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(maitre, 0);
    ASSERT_EQ(grantpt(maitre), 0);
    ASSERT_EQ(unlockpt(maitre), 0);
    const int esclave = open(ptsname(maitre), O_RDWR | O_NOCTTY);
    ASSERT_GE(esclave, 0);
    struct termios reglages {};
    ASSERT_EQ(tcgetattr(esclave, &reglages), 0);
    const std::string frappes = std::string(1, static_cast<char>(reglages.c_cc[VEOF])) + "2\n";
    ASSERT_EQ(write(maitre, frappes.data(), frappes.size()), static_cast<ssize_t>(frappes.size()));

    TamponEntreeFd tampon(esclave);
    EXPECT_EQ(tampon.sgetc(), EOF);
    EXPECT_EQ(tampon.sgetc(), EOF);  // "2\n" is waiting, but the input has ended
    close(esclave);
    close(maitre);
}

// Both output streams write into one log, as a terminal would show them.
class Journal : public std::streambuf {
  public:
    explicit Journal(std::string& log) : log_(log) {}
    int vidages = 0;

  protected:
    int_type overflow(int_type c) override {
        if (c != EOF) tampon_.push_back(static_cast<char>(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        tampon_.append(s, static_cast<std::size_t>(n));
        return n;
    }
    int sync() override {
        ++vidages;
        log_ += tampon_;
        tampon_.clear();
        return 0;
    }

  private:
    std::string& log_;
    std::string tampon_;
};

TEST(Tampons, LaSortieNestEnvoyeeQuAvantUneAttenteOuUneErreur) {
    std::string log;
    Journal journalSortie(log);
    Journal journalErreurs(log);
    std::ostream sortie(&journalSortie);
    std::ostream erreurs(&journalErreurs);
    std::istringstream entree("1 2 3\n");
    Terminal t(entree, sortie, erreurs);

    t.ecrire("question 1 ");
    ASSERT_EQ(t.lireEntier(), 1);
    t.ecrire("question 2 ");
    ASSERT_EQ(t.lireEntier(), 2);
    EXPECT_EQ(journalSortie.vidages, 0);  // the answers were already there: nobody waited
    t.signaler("[erreur]");
    EXPECT_EQ(log, "question 1 question 2 [erreur]");
    t.ecrire("question 3 ");
    ASSERT_EQ(t.lireEntier(), 3);
    EXPECT_THROW((void)t.lireEntier(), FinDeSaisie);
    EXPECT_EQ(log, "question 1 question 2 [erreur]question 3 ");
}

}  // namespace
