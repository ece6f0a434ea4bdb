// Registers the host entry points with R (built only into the R package).
//
// Each is registered under its own name with its argument types, so .C
// refuses an argument of the wrong storage mode, and dynamic lookup is off,
// so no other routine of the library can be reached through .C. R calls a
// thin wrapper: the library's work runs inside a try block, and a fatal stop
// (thrown in the R build) or a failed C++ allocation is turned into an R
// error only after the try block has unwound every frame of the call, which
// released what the call held. No exception reaches R, and R's error jump
// crosses no frame with a live C++ object. The long ones (split, surr, im)
// run their work with R's interrupt check, the same bits as the routines
// themselves; an interrupt is raised again as R's own once they have
// unwound.
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>

#include "foundation/cancellation.hpp"
#include "mutual_information/mutual_information.hpp"
#include "r/host_hooks.hpp"
#include "r/registration.hpp"
#include "r/tree_call.hpp"
#include "r/value_scan.hpp"
#include "split/node_search.hpp"
#include "vorn.h"

namespace {

constexpr std::size_t kMessageSize = 256;

void copy_message(char (&message)[kMessageSize], const char *text) {
    std::strncpy(message, text, kMessageSize - 1);
    message[kMessageSize - 1] = '\0';
}

// True when `work` returned; otherwise `message` holds why not.
template <typename Work>
bool attempt(char (&message)[kMessageSize], Work &&work) noexcept {
    try {
        work();
        return true;
    } catch (const std::bad_alloc &) {
        copy_message(message, "memory allocation failed");
    } catch (const std::exception &failure) {
        copy_message(message, failure.what());
    } catch (...) {
        copy_message(message, "unexpected failure");
    }
    return false;
}

// After every C++ frame of the work is gone: R's interrupt, or R's error.
void finish(bool returned, bool interrupted, const char (&message)[kMessageSize]) {
    if (interrupted) vorn::r::signal_interrupt();
    if (!returned) Rf_error("%s", message);
}

template <auto routine>
struct Guarded;

template <typename... Args, void (*routine)(Args...)>
struct Guarded<routine> {
    static void call(Args... args) {
        char message[kMessageSize];
        finish(attempt(message, [&] { routine(args...); }), false, message);
    }
};

template <auto routine>
DL_FUNC guarded() {
    return reinterpret_cast<DL_FUNC>(&Guarded<routine>::call);
}

// Runs work(cancellation) with R's interrupt check; true when R asked to stop.
template <typename Work>
bool interruptible(char (&message)[kMessageSize], bool &returned, Work &&work) {
    bool interrupted = false;
    returned = attempt(message, [&] {
        vorn::r::Host host(false);
        vorn::Cancellation cancellation(&vorn::r::Host::check, &host);
        work(&cancellation);
        interrupted = host.interrupted();
    });
    return interrupted;
}

void split_from_r(const double *data, const int32_t *n, const int32_t *p, const int32_t *kind, double *threshold,
                  int32_t *variable, double *criterion) {
    char message[kMessageSize];
    bool returned = false;
    const bool interrupted = interruptible(message, returned, [&](vorn::Cancellation *cancellation) {
        vorn::answer_host(data, n, p, kind, threshold, variable, criterion, cancellation);
    });
    finish(returned, interrupted, message);
}

void surr_from_r(const double *data, const int32_t *n, const int32_t *p, const int32_t *kind, const void *,
                 double *threshold, int32_t *variable, double *criterion) {
    split_from_r(data, n, p, kind, threshold, variable, criterion);
}

// im reads p, n and k once each, as the routine does.
void im_from_r(const double *data, const int32_t *p, const int32_t *n, const int32_t *k, double *result) {
    char message[kMessageSize];
    bool returned = false;
    const bool interrupted = interruptible(message, returned, [&](vorn::Cancellation *cancellation) {
        vorn::mutual_information(data, *p, *n, *k, result, vorn::JointCounting::automatic, cancellation);
    });
    finish(returned, interrupted, message);
}

// surr's fifth argument is never read. Hosts pass a number there (0 or
// double(1)), so it is registered as a double. .C cannot take any type at
// one position while it checks the others: it coerces every registered
// argument to its type on the way in and out, ANYSXP included, and without
// types it would pass a double where n belongs.
R_NativePrimitiveArgType critR_types[] = {REALSXP, INTSXP, INTSXP, INTSXP, INTSXP, REALSXP};
R_NativePrimitiveArgType split_types[] = {REALSXP, INTSXP, INTSXP, INTSXP,
                                          REALSXP, INTSXP, REALSXP};
R_NativePrimitiveArgType surr_types[] = {REALSXP, INTSXP, INTSXP, INTSXP,
                                         REALSXP, REALSXP, INTSXP, REALSXP};
R_NativePrimitiveArgType im_types[] = {REALSXP, INTSXP, INTSXP, INTSXP, REALSXP};

const R_CMethodDef entry_points[] = {
    {"critR", guarded<&critR>(), 6, critR_types},
    {"im", reinterpret_cast<DL_FUNC>(&im_from_r), 5, im_types},
    {"split", reinterpret_cast<DL_FUNC>(&split_from_r), 7, split_types},
    {"surr", reinterpret_cast<DL_FUNC>(&surr_from_r), 8, surr_types},
    {nullptr, nullptr, 0, nullptr},
};

// The R functions' input scan and the tree engine, not part of the library.
const R_CallMethodDef calls[] = {
    {"vorn_scan_values", reinterpret_cast<DL_FUNC>(&vorn_scan_values), 1},
    {"vorn_grow_tree", reinterpret_cast<DL_FUNC>(&vorn_grow_tree), 13},
    {"vorn_processors", reinterpret_cast<DL_FUNC>(&vorn_processors), 0},
    {nullptr, nullptr, 0},
};

}  // namespace

namespace vorn::r {

void register_routines(DllInfo *dll) {
    R_registerRoutines(dll, entry_points, calls, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
}

}  // namespace vorn::r
