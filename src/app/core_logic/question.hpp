#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/plateforme/terminal.hpp"

namespace question {

template <typename T>
inline constexpr bool estOptionnel = false;
template <typename T>
inline constexpr bool estOptionnel<std::optional<T>> = true;

}  // namespace question

// The question loop of every dialogue: read an answer with `lire` until `accepte` takes it, and
// after each refusal let `refuser` say so (an error text, and whatever the question shows again).
// `lire` either reads one token and yields nothing when it cannot be converted: a refused answer
// then has the rest of its line dropped before `refuser` is called. Or `lire` is a validated
// reader (verifInt, verifFloat) that has already dealt with the line: nothing more is dropped,
// and `refuser` is told the refused value.
template <typename Lire, typename Accepte, typename Refuser>
[[nodiscard]] auto demander(Terminal& t, Lire lire, Accepte accepte, Refuser refuser) {
    for (;;) {
        auto reponse = lire(t);
        if constexpr (question::estOptionnel<decltype(reponse)>) {
            if (reponse && accepte(*reponse)) return *reponse;
            t.ignorerLigne();
            refuser();
        } else {
            if (accepte(reponse)) return reponse;
            refuser(reponse);
        }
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
