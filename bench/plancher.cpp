// The I/O floor of a benchmark session: a minimal C++ program that reads the same standard
// input to its end, token by token as the program does, and writes as many bytes as the
// program wrote. What the program costs beyond this is its own work.
#include <array>
#include <cstddef>
#include <cstdlib>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage : plancher OCTETS_A_ECRIRE < entree\n";
        return 2;
    }
    std::ios::sync_with_stdio(false);
    std::size_t jetons = 0;
    for (std::string jeton; std::cin >> jeton;)
        ++jetons;

    auto reste = static_cast<std::size_t>(std::strtoull(argv[1], nullptr, 10));
    std::array<char, 1 << 16> bloc;
    bloc.fill('.');
    bloc[0] = static_cast<char>('0' + jetons % 10);  // keeps the count observable
    while (reste > 0 && std::cout) {
        const std::size_t taille = reste < bloc.size() ? reste : bloc.size();
        std::cout.write(bloc.data(), static_cast<std::streamsize>(taille));
        reste -= taille;
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}
