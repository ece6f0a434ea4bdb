// The quick run and the soak. The test command runs a seeded share of the
// longest exhaustive checks; with VORN_SOAK=1 in the environment
// (scripts/soak.sh) they run in full. Both draw their cases from the same
// seeds, the quick run fewer of them.
#ifndef VORN_TESTS_SOAK_HPP
#define VORN_TESTS_SOAK_HPP

#include <cstdlib>
#include <cstring>

namespace vorn::testing {

inline bool soak_run() {
    const char *text = std::getenv("VORN_SOAK");
    return text != nullptr && *text != '\0' && std::strcmp(text, "0") != 0;
}

// `quick` in the test command, `full` in the soak.
inline long soak_count(long quick, long full) { return soak_run() ? full : quick; }

}  // namespace vorn::testing

#endif
