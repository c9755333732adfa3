// The record's reader on arbitrary bytes: every line is an entry, part of one, blank or told
// unreadable, in order; and every entry read, written back as the program writes it, reads the
// same and writes the same again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/plateforme/octets.hpp"
#include "app/stockage/format_ventes.hpp"
#include "verifier.hpp"

namespace {

struct Lu final : ReceveurVentes {
    void entree(const EntreeVentes& e) override { entrees.push_back(e); }
    void illisible(std::size_t numero) override {
        VERIFIER(numero > dernierIllisible || numero == 0 || illisibles == 0);
        dernierIllisible = numero;
        ++illisibles;
    }
    std::vector<EntreeVentes> entrees;
    std::size_t illisibles = 0;
    std::size_t dernierIllisible = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
    const std::string texte(reinterpret_cast<const char*>(donnees), taille);
    Lu lu;
    SourceMemoire source(texte);
    lireVentes(source, texte.size(), lu);
    std::size_t lignes = 0;
    for (const char c : texte)
        lignes += c == '\n' ? 1 : 0;
    VERIFIER(lu.dernierIllisible <= lignes + 1);
    for (const EntreeVentes& e : lu.entrees) {
        const std::string ecrit = encoderEntree(e);
        Lu relu;
        SourceMemoire relue(ecrit);
        lireVentes(relue, ecrit.size(), relu);
        VERIFIER(relu.illisibles == 0 && relu.entrees.size() == 1);
        VERIFIER(encoderEntree(relu.entrees[0]) == ecrit);
    }
    return 0;
}
