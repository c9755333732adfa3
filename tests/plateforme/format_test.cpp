#include "app/plateforme/format.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

namespace {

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
    std::mt19937 hasard(7);
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 200000; ++i) {
        uint32_t motif = bits(hasard);
        float valeur;
        std::memcpy(&valeur, &motif, sizeof valeur);
        if (std::isfinite(valeur)) valeurs.push_back(valeur);
        valeurs.push_back(static_cast<float>(bits(hasard) % 10000000) / 100.0f);
    }
    for (const float valeur : valeurs) {
        const auto d = static_cast<double>(valeur);
        ASSERT_EQ(formater("%.2f", d), parPrintf("%.2f", d)) << valeur;
    }
}

TEST(Formater, EntiersTextesEtAutresFormats) {
    EXPECT_EQ(formater("\t %d\t  %.2f %s%%", -2147483647 - 1, 1.5, "é"),
              "\t -2147483648\t  1.50 é%");
    EXPECT_EQ(formater("%d %d", 0, 2147483647), "0 2147483647");
    EXPECT_EQ(formater("%.2f", 0.1), "0.10");  // a double no float holds
    EXPECT_EQ(formater("%5.1f|%x", 2.25, 255u), "  2.2|ff");
    const std::string mille(1000, 'a');
    EXPECT_EQ(formater("%s", mille.c_str()), mille);
    EXPECT_EQ(formater("%s%x", mille.c_str(), 255u), mille + "ff");
}

}  // namespace
