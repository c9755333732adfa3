#pragma once

#include <cstdio>
#include <cstdlib>

// A broken property aborts, which both libFuzzer and the replay test report as a failure.
#define VERIFIER(condition)                                                            \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: propriété fausse : %s\n", __FILE__, __LINE__, \
                         #condition);                                                  \
            std::abort();                                                              \
        }                                                                              \
    } while (false)
