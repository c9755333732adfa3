// The I/O floor of a benchmark session: reads the same standard input to its end, token by
// token as the program does, and writes as many bytes as the program wrote, in the same sized
// blocks. What the program costs beyond this is its own work.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage : plancher OCTETS_A_ECRIRE < entree\n");
        return 2;
    }
    std::array<char, 1 << 16> tampon{};
    std::size_t jetons = 0;
    bool dansJeton = false;
    for (;;) {
        const ssize_t lus = read(STDIN_FILENO, tampon.data(), tampon.size());
        if (lus <= 0) break;
        for (ssize_t i = 0; i < lus; ++i) {
            const char c = tampon[static_cast<std::size_t>(i)];
            const bool blanc = c == ' ' || c == '\n' || c == '\t' || c == '\r';
            if (!blanc && !dansJeton) ++jetons;
            dansJeton = !blanc;
        }
    }
    auto reste = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
    tampon.fill('.');
    tampon[0] = static_cast<char>('0' + jetons % 10);  // keeps the count observable
    while (reste > 0) {
        const std::size_t bloc = reste < tampon.size() ? reste : tampon.size();
        const ssize_t ecrits = write(STDOUT_FILENO, tampon.data(), bloc);
        if (ecrits <= 0) return 1;
        reste -= static_cast<std::size_t>(ecrits);
    }
    return 0;
}
