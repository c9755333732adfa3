#pragma once

#include <cstdarg>
#include <string>

// The one formatting helper: printf formats, checked by the compiler at every call.
[[nodiscard]] [[gnu::format(printf, 1, 2)]] std::string formater(const char* format, ...);
// Appends to `texte`, so that a caller can reuse one buffer for every line it writes.
[[gnu::format(printf, 2, 0)]] void vformaterDans(std::string& texte, const char* format,
                                                 std::va_list arguments);
