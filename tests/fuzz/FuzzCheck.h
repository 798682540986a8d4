#pragma once

#include <cstdio>
#include <cstdlib>

// A property a fuzz target checks for every input. One that fails stops the run with its text and
// place, and libFuzzer keeps the input that broke it.
#define FUZZ_CHECK(condition) CheckProperty((condition), #condition, __FILE__, __LINE__)

inline void CheckProperty(bool holds, const char* property, const char* file, int line)
{
    if (holds)
        return;
    std::fprintf(stderr, "%s:%d: property broken: %s\n", file, line, property);
    std::abort();
}
