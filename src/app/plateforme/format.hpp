#pragma once

#include <cstdarg>
#include <string>

// The one formatting helper: printf formats, checked by the compiler at every call.
[[nodiscard]] [[gnu::format(printf, 1, 2)]] std::string formater(const char* format, ...);
[[nodiscard]] [[gnu::format(printf, 1, 0)]] std::string vformater(const char* format,
                                                                  std::va_list arguments);
