// Runs a fuzz target on every file of the given folders, so that the corpus is replayed as an
// ordinary test without libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille);

int main(int argc, char** argv) {
    std::size_t rejoues = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto& entree : std::filesystem::recursive_directory_iterator(argv[i])) {
            if (!entree.is_regular_file()) continue;
            std::ifstream fichier(entree.path(), std::ios::binary);
            const std::vector<char> octets((std::istreambuf_iterator<char>(fichier)),
                                           std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(octets.data()), octets.size());
            ++rejoues;
        }
    }
    std::printf("%zu entrées rejouées\n", rejoues);
    return rejoues > 0 ? 0 : 1;
}
