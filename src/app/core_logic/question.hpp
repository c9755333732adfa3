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

// The lookup question: `lire` is a validated reader that has already dealt with the rest of the
// answer's line, so a refusal discards nothing more; `refuser` is told the refused value.
template <typename Lire, typename Accepte, typename Refuser>
[[nodiscard]] auto redemander(Terminal& t, Lire lire, Accepte accepte, Refuser refuser) {
    auto valeur = lire(t);
    while (!accepte(valeur)) {
        refuser(valeur);
        valeur = lire(t);
    }
    return valeur;
}
