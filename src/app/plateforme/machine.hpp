#pragma once

#include <string>

// What the running machine tells of itself.

// Its host name, or "caisse" when it has none.
[[nodiscard]] std::string nomDeLaMachine();
// 128 random bits in hexadecimal, from the kernel: unique across tills and runs.
[[nodiscard]] std::string identifiantAleatoire();
