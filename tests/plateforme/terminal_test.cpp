#include "app/plateforme/terminal.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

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
                    CasReel{"1.2.3", 1.2f, ".3"}, CasReel{"12,50", 12.5f, ""},
                    CasReel{"2,5 4", 2.5f, "4"}, CasReel{"12,50kg", 12.5f, "kg"},
                    CasReel{"-0,25", -0.25f, ""}, CasReel{"1,5e1", 15.0f, ""},
                    CasReel{",50", std::nullopt, ",50"}, CasReel{"-,5", std::nullopt, "-,5"},
                    CasReel{"12,", 12.0f, ","}, CasReel{"12,x", 12.0f, ",x"},
                    CasReel{"1,2,3", 1.2f, ",3"}, CasReel{"1.2,3", 1.2f, ",3"}));

TEST(ConversionDouble, GardeLaPlageDuDouble) {
    Console c("1e39 1e400 1e-400 0.1 12,50");
    EXPECT_EQ(c.t.lireDouble(), 1e39);
    EXPECT_EQ(c.t.lireDouble(), std::nullopt);
    EXPECT_EQ(c.t.lireDouble(), 0.0);
    EXPECT_EQ(c.t.lireDouble(), 0.1);
    EXPECT_EQ(c.t.lireDouble(), 12.5);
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
TEST(SourceFd, LaFinDeSaisieEstDefinitive) {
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

    SourceFd source(esclave);
    EXPECT_TRUE(source.suivants().empty());
    EXPECT_TRUE(source.suivants().empty());  // "2\n" is waiting, but the input has ended
    close(esclave);
    close(maitre);
}

// An input that may wait, as a pipe would, and hands out one chunk per call; it notes what
// had been sent to the log it is given at each call.
class EntreeParMorceaux : public SourceOctets {
  public:
    EntreeParMorceaux(std::vector<std::string> morceaux, const PuitsMemoire& journal)
        : morceaux_(std::move(morceaux)), journal_(journal) {}
    std::string_view suivants() override {
        vus.push_back(journal_.texte());
        if (prochain_ == morceaux_.size()) return {};
        return morceaux_[prochain_++];
    }
    bool peutAttendre() const override { return true; }
    std::vector<std::string> vus;

  private:
    std::vector<std::string> morceaux_;
    std::size_t prochain_ = 0;
    const PuitsMemoire& journal_;
};

TEST(Tampons, LaSortieNestEnvoyeeQuAvantUneAttenteOuUneErreur) {
    PuitsMemoire journal;  // both output streams, as a terminal would show them
    EntreeParMorceaux entree({"1 2 ", "3\n"}, journal);
    Terminal t(entree, journal, journal);

    t.ecrire("question 1 ");
    ASSERT_EQ(t.lireEntier(), 1);
    t.ecrire("question 2 ");
    ASSERT_EQ(t.lireEntier(), 2);
    EXPECT_EQ(entree.vus.size(), 1u);  // the second answer was already there: nobody waited
    EXPECT_EQ(journal.texte(), "question 1 ");
    t.signaler("[erreur]");
    EXPECT_EQ(journal.texte(), "question 1 question 2 [erreur]");
    t.ecrire("question 3 ");
    ASSERT_EQ(t.lireEntier(), 3);
    EXPECT_THROW((void)t.lireEntier(), FinDeSaisie);
    const std::string apres = "question 1 question 2 [erreur]question 3 ";
    EXPECT_EQ(entree.vus, (std::vector<std::string>{"question 1 ", apres, apres}));
}

// Far more output than the buffer holds, in lines that straddle its end and blocks of sizes
// around its own: all of it is sent, in order, before the first read waits.
TEST(Tampons, UneLongueSortieAvantLaPremiereLectureArriveEntiere) {
    PuitsMemoire journal;
    EntreeParMorceaux entree({"7\n"}, journal);
    Terminal t(entree, journal, journal);
    constexpr std::size_t taille = Terminal::TAILLE_TAMPON_SORTIE;
    const std::array<std::size_t, 6> blocs = {taille - 1, 0, taille, 1, taille + 1, 2 * taille};
    std::string attendu;
    std::array<char, 64> ligne;
    for (int i = 0; i < 30000; ++i) {
        if (i % 5000 == 0) {
            const auto k = static_cast<std::size_t>(i / 5000);
            const std::string bloc(blocs[k], static_cast<char>('a' + k));
            t.ecrire(bloc);
            attendu += bloc;
        }
        const double valeur = i * 0.25 - 1000;
        if (i % 7 == 0) {  // a format that the helper leaves to vsnprintf
            t.afficher("%5.1f|%x\n", valeur, static_cast<unsigned>(i));
            std::snprintf(ligne.data(), ligne.size(), "%5.1f|%x\n", valeur,
                          static_cast<unsigned>(i));
        } else {
            t.afficher("\t %d\t  %.2f|%s\n", i, valeur, "ok");
            std::snprintf(ligne.data(), ligne.size(), "\t %d\t  %.2f|%s\n", i, valeur, "ok");
        }
        attendu += ligne.data();
    }
    const std::string enorme(3 * taille + 5, 'x');
    t.afficher("%s|%d\n", enorme.c_str(), 5);
    attendu += enorme + "|5\n";
    EXPECT_EQ(t.lireEntier(), 7);
    ASSERT_EQ(entree.vus.size(), 1u);
    EXPECT_EQ(entree.vus[0].size(), attendu.size());
    EXPECT_TRUE(entree.vus[0] == attendu);  // not printed whole: it is megabytes long
}

// Standard output that fails on its first write, as a full disk does.
class SortiePleine : public PuitsOctets {
  public:
    void ecrire(std::string_view) override { ++appels; }
    [[nodiscard]] int erreur() const override { return appels > 0 ? ENOSPC : 0; }
    int appels = 0;
};

// Whether the answers are waiting already or the program has to wait for them, no question is
// answered once the output has failed: the session would go on, and save, unseen.
TEST(Tampons, AucuneReponseNEstLueApresUneSortieEnEchec) {
    {
        SortiePleine sortie;
        PuitsMemoire erreurs;
        EntreeParMorceaux entree({"1 2 3\n"}, erreurs);
        Terminal t(entree, sortie, erreurs);
        t.ecrire("question ");  // sent before the read waits, and fails
        EXPECT_THROW((void)t.lireEntier(), FinDeSaisie);
        EXPECT_TRUE(entree.vus.empty());  // the input was not even read
        EXPECT_EQ(t.erreurSortie(), ENOSPC);
    }
    {
        SortiePleine sortie;
        PuitsMemoire erreurs;
        SourceMemoire entree("1 2 3\n");
        Terminal t(entree, sortie, erreurs);
        ASSERT_EQ(t.lireEntier(), 1);  // the rest of the line is held by the terminal now
        t.ecrire(std::string(Terminal::TAILLE_TAMPON_SORTIE + 1, 'q'));
        EXPECT_THROW((void)t.lireEntier(), FinDeSaisie);
        EXPECT_THROW((void)t.lireLigneSecrete(), FinDeSaisie);
        t.signaler("[erreur]");
        EXPECT_EQ(erreurs.texte(), "[erreur]");  // standard error still works
    }
}

// A write that fails is not retried, nor is anything after it written.
TEST(PuitsFd, GardeLaPremiereErreurEtNEcritPlusRien) {
    const int plein = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(plein, 0);
    PuitsFd sortie(plein);
    EXPECT_EQ(sortie.erreur(), 0);
    sortie.ecrire("a");
    EXPECT_EQ(sortie.erreur(), ENOSPC);
    close(plein);
    sortie.ecrire("b");  // a closed descriptor would give EBADF, had it been written to
    EXPECT_EQ(sortie.erreur(), ENOSPC);
}

}  // namespace
