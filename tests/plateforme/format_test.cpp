/*
 * Compares formater and formaterDans with the C library's own output, character for character. For
 * "%.2f", snprintf is the reference, first on chosen and random floats, then on a regular sweep of
 * bit patterns that can be shared among threads. Literal strings and a long text cover integers,
 * text and the other formats.
 */
#include "app/plateforme/format.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

namespace {

// 512 bytes are ample for "%.2f" of a float: -FLT_MAX takes 43 characters, made of a sign, 39
// digits, the point and 2 decimals.
std::string parPrintf(const char* format, double valeur) {
    std::array<char, 512> tampon;
    std::snprintf(tampon.data(), tampon.size(), format, valeur);
    return tampon.data();
}

// Two decimals exactly as printf writes them, for every kind of float the program may hold.
TEST(Formater, DeuxDecimalesCommePrintf) {
    std::vector<float> valeurs = {0.0f,    -0.0f,   0.125f,   0.375f, 2.675f,      12.345f, -0.001f,
                                  -0.005f, 0.005f,  8.991f,   1e-45f, 16777217.0f, 1e11f,   1e12f,
                                  3.4e38f, FLT_MAX, -FLT_MAX, 1.005f, 99.995f,     0.015f,  4.99f};
    // The fixed seed gives the same values on each run, so a failure can be reproduced.
    std::mt19937 hasard(7);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 200000; ++i) {
        uint32_t motif = bits(hasard);
        float valeur;
        std::memcpy(&valeur, &motif, sizeof valeur);
        if (std::isfinite(valeur)) valeurs.push_back(valeur);
        // Ordinary amounts from 0.00 to 99999.99, which random bit patterns seldom give: 1234567
        // becomes the float nearest 12345.67.
        valeurs.push_back(static_cast<float>(bits(hasard) % 10000000) / 100.0f);
    }
    for (const float valeur : valeurs) {
        const auto d = static_cast<double>(valeur);
        ASSERT_EQ(formater("%.2f", d), parPrintf("%.2f", d)) << valeur;
    }
}

// Every float of magnitude below 2^41, past the 10^12 where the helper leaves "%.2f" to
// vsnprintf, both signs. One in 4099 in an ordinary run; all 2.8 billion, on every core, with
// BOUTIQUE_TOUS_LES_REELS=1 in the environment (about a minute and a half on 15 cores).
TEST(Formater, DeuxDecimalesCommePrintfJusquaDeuxPuissanceQuaranteEtUn) {
    const char* tous = std::getenv("BOUTIQUE_TOUS_LES_REELS");
    const bool entier = tous != nullptr && std::strcmp(tous, "1") == 0;
    const uint32_t pas = entier ? 1 : 4099;
    // Non-negative floats sort like their bit patterns, so counting from 0 up to this one visits
    // them in order, with 2^41 itself left out.
    const uint32_t borne = std::bit_cast<uint32_t>(0x1p41f);
    const unsigned nbFils = entier ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    struct Bilan {
        uint64_t essais = 0;
        uint64_t ecarts = 0;
        float premier = 0.0f;
    };
    std::vector<Bilan> bilans(nbFils);
    const auto verifier = [&](unsigned fil) {
        // Each thread writes only to its own entry of a vector that is no longer resized, so no
        // lock is needed.
        Bilan& bilan = bilans[fil];
        std::array<char, 64> attendu;
        std::array<char, 64> obtenu;
        // The threads interleave: with a step of 1 and 4 threads, thread 1 takes patterns 1, 5, 9
        // and so on.
        for (uint64_t motif = uint64_t{fil} * pas; motif < borne; motif += uint64_t{pas} * nbFils) {
            for (const uint32_t signe : {0u, 0x80000000u}) {
                const double valeur = std::bit_cast<float>(static_cast<uint32_t>(motif) | signe);
                std::snprintf(attendu.data(), attendu.size(), "%.2f", valeur);
                // One byte is held back for the terminator added after the call, which strcmp
                // needs.
                DestinationFixe destination(obtenu.data(), obtenu.size() - 1);
                formaterDans(destination, "%.2f", valeur);
                *destination.libre = '\0';
                ++bilan.essais;
                // The count goes up only when the texts differ, and its old value of 0 picks out
                // the first mismatch to report.
                if (std::strcmp(attendu.data(), obtenu.data()) != 0 && bilan.ecarts++ == 0) {
                    bilan.premier = static_cast<float>(valeur);
                }
            }
        }
    };
    std::vector<std::thread> fils;
    for (unsigned fil = 1; fil < nbFils; ++fil)
        fils.emplace_back(verifier, fil);
    verifier(0);
    for (std::thread& f : fils)
        f.join();
    uint64_t essais = 0;
    for (const Bilan& bilan : bilans) {
        essais += bilan.essais;
        EXPECT_EQ(bilan.ecarts, 0u) << "premier écart : " << bilan.premier;
    }
    // The division rounds up: a limit of 10 and a step of 4 visit 0, 4 and 8, and (10 + 3) / 4 is
    // 3, hence 6 trials with both signs. A gap or an overlap between threads would change the
    // total.
    EXPECT_EQ(essais, 2 * ((uint64_t{borne} + pas - 1) / pas));
}

TEST(Formater, EntiersTextesEtAutresFormats) {
    EXPECT_EQ(formater("\t %d\t  %.2f %s%%", -2147483647 - 1, 1.5, "é"),
              "\t -2147483648\t  1.50 é%");
    EXPECT_EQ(formater("%d %d", 0, 2147483647), "0 2147483647");
    EXPECT_EQ(formater("%.2f", 0.1), "0.10");  // a double no float holds
    // 2.25 is exact in binary, so this is a true tie; it goes to the even digit, 2.2, padded to a
    // width of 5.
    EXPECT_EQ(formater("%5.1f|%x", 2.25, 255u), "  2.2|ff");
    const std::string mille(1000, 'a');
    EXPECT_EQ(formater("%s", mille.c_str()), mille);
    EXPECT_EQ(formater("%s%x", mille.c_str(), 255u), mille + "ff");
}

}  // namespace
