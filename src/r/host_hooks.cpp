// R is asked for a pending interrupt inside R_ToplevelExec: there the
// interrupt's jump ends at R_ToplevelExec, which returns FALSE, and never
// crosses the engine's frames. The call then unwinds normally, releases
// everything, and its .Call or .C wrapper raises the interrupt again with
// Rf_onintr, from a frame with nothing left to release, so that the R code
// around the call sees R's ordinary interrupt condition.
#include "r/host_hooks.hpp"

#include <cstdio>
#include <cstring>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>

// Declared by R's front-end headers (Rinterface.h), which a package does not include.
extern "C" void Rf_onintr(void);

namespace vorn::r {

namespace {

void check_interrupt(void *) { R_CheckUserInterrupt(); }

void write_error_stream(void *text) { REprintf("%s", static_cast<const char *>(text)); }

const char *stage_name(std::int32_t stage) {
    switch (stage) {
    case VORN_STAGE_CHECKING: return "checking the data";
    case VORN_STAGE_SORTING: return "sorting the variables";
    case VORN_STAGE_DONE: return "done";
    default: return "growing";
    }
}

}  // namespace

int Host::cancelled(void *host) {
    Host &self = *static_cast<Host *>(host);
    if (!self.interrupted_ && R_ToplevelExec(check_interrupt, nullptr) == FALSE) self.interrupted_ = true;
    return self.interrupted_ ? 1 : 0;
}

void Host::report(void *host, const vorn_progress *progress) {
    Host &self = *static_cast<Host *>(host);
    if (!self.progress_ || progress->stage == VORN_STAGE_DONE || progress->elapsed_seconds < self.show_after_)
        return;
    char text[160];
    if (progress->stage == VORN_STAGE_GROWING)
        std::snprintf(text, sizeof text, "vorn: depth %d, %d nodes searched, %d leaves, %.1f s", progress->depth,
                      progress->nodes_searched, progress->leaves, progress->elapsed_seconds);
    else
        std::snprintf(text, sizeof text, "vorn: %s, %.1f s", stage_name(progress->stage), progress->elapsed_seconds);
    self.show(text);
}

// One line, rewritten in place: a carriage return, the text, and blanks over
// whatever a longer line before it left.
void Host::show(const char *text) {
    const std::size_t width = std::strlen(text);
    char line[256];
    const int pad = shown_ > width ? static_cast<int>(shown_ - width) : 0;
    std::snprintf(line, sizeof line, "\r%s%*s", text, pad, "");
    R_ToplevelExec(write_error_stream, line);
    if (width > shown_) shown_ = width;
}

void Host::clear() {
    if (shown_ == 0) return;
    char line[256];
    std::snprintf(line, sizeof line, "\r%*s\r", static_cast<int>(shown_ < 200 ? shown_ : 200), "");
    R_ToplevelExec(write_error_stream, line);
    shown_ = 0;
}

void signal_interrupt() {
    Rf_onintr();
    // Rf_onintr returns only while interrupts are suspended, which no call
    // of this package asks for; the jump then goes through R's error path.
    Rf_error("interrupted");
}

}  // namespace vorn::r
