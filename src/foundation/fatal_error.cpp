// The library's only failure channel. The library itself writes three lines
// on stderr and ends the process with status 1. Built into the R package it
// throws instead: the registered entry points catch the exception once the
// call's frames have unwound, and R reports the message as an error of that
// call, so the user's session goes on.
#ifdef VORN_R_PACKAGE
#include <stdexcept>
#else
#include <cstdio>
#include <cstdlib>
#include <cstring>
#endif

#include "vorn.h"

#ifdef VORN_R_PACKAGE

extern "C" void nrerror(const char *message) { throw std::runtime_error(message); }

#else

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

#endif
