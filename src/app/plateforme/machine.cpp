/*
 * Asks the system for the host name and builds identifiers of 16 bytes written as 32 hexadecimal
 * digits; the two functions share no state.
 */
#include "app/plateforme/machine.hpp"

#include <sys/random.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

std::string nomDeLaMachine() {
    // Zero-filled, with the last byte withheld from gethostname, so the name always ends with
    // '\0'.
    std::array<char, 256> nom{};
    if (gethostname(nom.data(), nom.size() - 1) != 0 || nom[0] == '\0') return "caisse";
    return nom.data();
}

std::string identifiantAleatoire() {
    std::array<std::uint8_t, 16> octets{};
    std::size_t lus = 0;
    // getrandom may return fewer bytes than asked, so each turn resumes after those already read.
    while (lus < octets.size()) {
        const ssize_t n = getrandom(octets.data() + lus, octets.size() - lus, 0);
        if (n <= 0) break;
        lus += static_cast<std::size_t>(n);
    }
    // A kernel without getrandom: the clock and the process make the identifier unique enough
    // on one machine, and the till's name apart from the others.
    if (lus < octets.size()) {
        auto graine = static_cast<std::uint64_t>(
                          std::chrono::system_clock::now().time_since_epoch().count()) ^
                      (static_cast<std::uint64_t>(getpid()) << 40);
        for (std::uint8_t& o : octets) {
            graine = graine * 6364136223846793005ULL + 1442695040888963407ULL;
            // The top byte is kept because the low bits of such a generator repeat after short
            // cycles.
            o = static_cast<std::uint8_t>(graine >> 56);
        }
    }
    constexpr const char* CHIFFRES = "0123456789abcdef";
    std::string texte;
    for (const std::uint8_t o : octets) {
        // High half first: 0x3f gives "3f", and 0x05 keeps its leading zero.
        texte += CHIFFRES[o >> 4];
        texte += CHIFFRES[o & 0xf];
    }
    return texte;
}
