// Registers the host entry points with R (built only into the R package).
//
// Each is registered under its own name with its argument types, so .C
// refuses an argument of the wrong storage mode, and dynamic lookup is off,
// so no other routine of the library can be reached through .C. R calls a
// thin wrapper: the library routine runs inside a try block, and a fatal stop
// (thrown in the R build) or a failed C++ allocation is turned into an R
// error only after the try block has unwound every frame of the call, which
// released what the call held. No exception reaches R, and R's error jump
// crosses no frame with a live C++ object.
#include <cstddef>
#include <cstring>
#include <exception>
#include <new>

#define R_NO_REMAP
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>

#include "r_value_scan.hpp"
#include "vorn.h"

extern "C" SEXP vorn_grow_tree(SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP, SEXP);

namespace {

constexpr std::size_t kMessageSize = 256;

void copy_message(char (&message)[kMessageSize], const char *text) {
    std::strncpy(message, text, kMessageSize - 1);
    message[kMessageSize - 1] = '\0';
}

template <auto routine>
struct Guarded;

template <typename... Args, void (*routine)(Args...)>
struct Guarded<routine> {
    // True when the routine returned; otherwise `message` holds why not.
    static bool attempt(char (&message)[kMessageSize], Args... args) {
        try {
            routine(args...);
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

    static void call(Args... args) {
        char message[kMessageSize];
        if (!attempt(message, args...)) Rf_error("%s", message);
    }
};

template <auto routine>
DL_FUNC guarded() {
    return reinterpret_cast<DL_FUNC>(&Guarded<routine>::call);
}

// surr's fifth argument is never read; it is passed as an integer (0L).
R_NativePrimitiveArgType critR_types[] = {REALSXP, INTSXP, INTSXP, INTSXP, INTSXP, REALSXP};
R_NativePrimitiveArgType split_types[] = {REALSXP, INTSXP, INTSXP, INTSXP,
                                          REALSXP, INTSXP, REALSXP};
R_NativePrimitiveArgType surr_types[] = {REALSXP, INTSXP, INTSXP, INTSXP,
                                         INTSXP, REALSXP, INTSXP, REALSXP};
R_NativePrimitiveArgType im_types[] = {REALSXP, INTSXP, INTSXP, INTSXP, REALSXP};

const R_CMethodDef entry_points[] = {
    {"critR", guarded<&critR>(), 6, critR_types},
    {"im", guarded<&im>(), 5, im_types},
    {"split", guarded<&split>(), 7, split_types},
    {"surr", guarded<&surr>(), 8, surr_types},
    {nullptr, nullptr, 0, nullptr},
};

// The R functions' input scan and the tree engine, not part of the library.
const R_CallMethodDef calls[] = {
    {"vorn_scan_values", reinterpret_cast<DL_FUNC>(&vorn_scan_values), 1},
    {"vorn_grow_tree", reinterpret_cast<DL_FUNC>(&vorn_grow_tree), 8},
    {nullptr, nullptr, 0},
};

}  // namespace

extern "C" attribute_visible void R_init_vorn(DllInfo *dll) {
    R_registerRoutines(dll, entry_points, calls, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
}
