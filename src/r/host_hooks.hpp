// R's side of a long native call (built only into the R package): whether
// the user has interrupted, asked so that R's jump never crosses a C++ frame,
// the progress line of an interactive session, and R's own interrupt,
// signalled once every C++ frame of the call is gone.
#ifndef VORN_R_HOST_HOOKS_HPP
#define VORN_R_HOST_HOOKS_HPP

#include <chrono>
#include <cstddef>

#include "vorn/tree.h"

namespace vorn::r {

class Host {
public:
    // `progress`: show the progress line once the call has run past
    // `show_after` seconds (the R side asks for it only where it is wanted).
    explicit Host(bool progress, double show_after = 2.0) : progress_(progress), show_after_(show_after) {}
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;
    ~Host() { clear(); }

    // Hooks of the engine's C interface; `host` is a Host.
    static int cancelled(void *host);
    static void report(void *host, const vorn_progress *progress);
    // The same check for the library's own searches.
    static bool check(void *host) { return cancelled(host) != 0; }

    bool interrupted() const { return interrupted_; }
    // Takes the progress line off the console, if it was shown.
    void clear();

private:
    void show(const char *text);

    bool progress_;
    double show_after_;
    bool interrupted_ = false;
    std::size_t shown_ = 0;  // width of the line on the console
};

// R's interrupt, as Ctrl-C gives it: the condition of class "interrupt" and
// the jump to the top level. Called only from a frame with no live C++
// object, after the native call has released everything.
[[noreturn]] void signal_interrupt();

}  // namespace vorn::r

#endif
