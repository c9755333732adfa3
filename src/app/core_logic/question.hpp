#pragma once

#include <cstdint>
#include <string_view>

#include "app/plateforme/terminal.hpp"

// The question pattern of every dialogue: read an answer with `lire`; while it cannot be read
// or `accepte` refuses it, drop the rest of its line and let `refuser` say so (an error text,
// and whatever the question shows again), then read again.
template <typename Lire, typename Accepte, typename Refuser>
[[nodiscard]] auto demander(Terminal& t, Lire lire, Accepte accepte, Refuser refuser) {
    for (;;) {
        auto reponse = lire(t);
        if (reponse && accepte(*reponse)) return *reponse;
        t.ignorerLigne();
        refuser();
    }
}

// An integer question whose refusals print `erreur` on standard error.
template <typename Accepte>
[[nodiscard]] int32_t demanderEntier(Terminal& t, Accepte accepte, std::string_view erreur) {
    return demander(
        t, [](Terminal& terminal) { return terminal.lireEntier(); }, accepte,
        [&] { t.signaler(erreur); });
}

// A yes/no question: 1 means yes, 0 means no, nothing else is accepted.
[[nodiscard]] inline bool demanderOuiNon(Terminal& t, std::string_view erreur) {
    return demanderEntier(
               t, [](int32_t v) { return v == 0 || v == 1; }, erreur) == 1;
}
