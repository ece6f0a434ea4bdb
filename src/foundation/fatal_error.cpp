// The library's only failure channel: three lines on stderr, then exit(1).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vorn.h"

namespace {

void write_unformatted(const char *text) { std::fwrite(text, 1, std::strlen(text), stderr); }

}  // namespace

extern "C" void nrerror(const char *message) {
    write_unformatted("Numerical Recipes run-time error...\n");
    // The message is data, never a format of its own.
    std::fprintf(stderr, "%s\n", message);
    write_unformatted("...now exiting to system...\n");
    // exit, not _exit: exit handlers run and streams are flushed.
    std::exit(1);
}
