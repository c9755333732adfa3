/*
 * Checks the two number readers on scripted console input, then the two row searches on a small
 * column. Each reader test feeds one `Console` through successive calls, so what a call leaves
 * unread decides what the next one returns. Error output is compared as a whole, which makes the
 * number of repeated prompts part of the expected result.
 */
#include "app/core_logic/client.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "outils.hpp"

namespace {

const std::string ERREUR_INT =
    "\033[31mERREUR : Veuillez entrer une valeur valide (entier positif) :\033[0m ";
const std::string ERREUR_FLOAT =
    "\033[31mERREUR : Veuillez entrer une valeur valide (valeur positive) :\033[0m ";

std::string fois(const std::string& texte, int n) {
    std::string resultat;
    for (int i = 0; i < n; ++i)
        resultat += texte;
    return resultat;
}

TEST(VerifInt, RefuseLesMotsEtLesNegatifsPuisJetteLaFinDeLigne) {
    struct Cas {
        const char* saisie;
        int32_t premier;
        int32_t second;
        int erreurs;
    };
    // In the second case -3 and "abc def" cost one error each, 0 is accepted, and the 8 behind it
    // is dropped with its line, so the next call gives 4.
    for (const Cas& cas : {Cas{"12kg 99\n5\n", 12, 5, 0}, Cas{"-3\nabc def\n0 8\n4\n", 0, 4, 2},
                           Cas{"3.7 9\n4\n", 3, 4, 0}, Cas{"\n\n  7\n\n8", 7, 8, 0},
                           Cas{"2147483648\n-\n+1\n2", 1, 2, 2}}) {
        Console c(cas.saisie);
        EXPECT_EQ(verifInt(c.t), cas.premier) << cas.saisie;
        EXPECT_EQ(verifInt(c.t), cas.second) << cas.saisie;
        EXPECT_EQ(c.err(), fois(ERREUR_INT, cas.erreurs)) << cas.saisie;
        EXPECT_EQ(c.out(), "");
    }
}

TEST(VerifFloat, LaisseLaSuiteDeLaLigne) {
    // Five errors are expected: the leftover "kg", then -3, 1e39, inf and nan.
    Console c("12kg\n2.5 4\n-3\n1e39\ninf\nnan\n0\n-0\n");
    EXPECT_EQ(verifFloat(c.t), 12.0f);
    EXPECT_EQ(verifFloat(c.t), 2.5f);  // "kg" was refused with its line
    EXPECT_EQ(verifFloat(c.t), 4.0f);
    EXPECT_EQ(verifFloat(c.t), 0.0f);
    EXPECT_FALSE(std::signbit(verifFloat(c.t)));  // "-0" is plain zero
    EXPECT_EQ(c.err(), fois(ERREUR_FLOAT, 5));
}

TEST(Lecteurs, LaFinDeSaisieArreteLaQuestionApresSonErreur) {
    Console c("abc");
    EXPECT_THROW((void)verifInt(c.t), FinDeSaisie);
    EXPECT_EQ(c.err(), ERREUR_INT);
    Console f("-1");
    EXPECT_THROW((void)verifFloat(f.t), FinDeSaisie);
    EXPECT_EQ(f.err(), ERREUR_FLOAT);
}

TEST(Recherches, PremiereLigneParmiLesLignesComptees) {
    Colonne<int32_t> colonne{};
    colonne[0] = 5;
    colonne[1] = 0;
    colonne[2] = 7;
    colonne[3] = 7;
    colonne[4] = 9;
    struct Cas {
        int32_t cle;
        int32_t nb;
        int32_t index;
    };
    // Key 9 sits in row 4, so it is absent with a count of 4 and found with 5. A zero or negative
    // count finds nothing.
    for (const Cas& cas : {Cas{7, 5, 2}, Cas{0, 5, 1}, Cas{5, 0, -1}, Cas{5, -3, -1}, Cas{9, 4, -1},
                           Cas{9, 5, 4}, Cas{42, 5, -1}}) {
        EXPECT_EQ(trouver_index_article(cas.cle, colonne, cas.nb), cas.index) << cas.cle;
        EXPECT_EQ(trouver_index_client(cas.cle, colonne, cas.nb), cas.index) << cas.cle;
    }
}

}  // namespace
