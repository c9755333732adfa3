// The password file reader and the shift on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/core_logic/responsable.hpp"
#include "app/stockage/formats.hpp"
#include "verifier.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
    const std::string contenu(reinterpret_cast<const char*>(donnees), taille);
    const auto stocke = decoder(contenu);
    if (!stocke) return 0;
    VERIFIER(!stocke->mot.empty() && stocke->mot.size() <= LONGUEUR_MAX_MDP);
    VERIFIER(stocke->mot.find_first_of(" \t\n\v\f\r") == std::string::npos);

    // Written back as the program writes it, the file reads the same.
    const auto relu = decoder(encoder(*stocke));
    VERIFIER(relu && relu->mot == stocke->mot && relu->decalage == stocke->decalage);

    // The shift keeps the length and every byte that is not a letter, and going round the
    // alphabet brings the word back.
    std::string decale = stocke->mot;
    chiffrementCesar(decale, stocke->decalage);
    VERIFIER(decale.size() == stocke->mot.size());
    const int32_t reste = ((stocke->decalage % 26) + 26) % 26;
    chiffrementCesar(decale, 26 - reste);
    VERIFIER(decale == stocke->mot);
    return 0;
}
