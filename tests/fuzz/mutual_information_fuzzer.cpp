// im, through its exported entry point, against the straightforward
// mutual information, bit for bit, with the rules that hold whatever the
// arithmetic: p <= 0 or a code outside 1..k (k <= 0 included) leaves the
// result untouched, n <= 0 writes +0.0 everywhere, the result is exactly
// symmetric, and a larger k changes nothing, since empty categories add no
// term. The data matrix and the integer arguments are never written.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "checks.hpp"
#include "fuzz_input.hpp"
#include "references.hpp"
#include "vorn.h"

namespace {

using vorn::fuzz::bits;
using vorn::fuzz::fail;
using vorn::fuzz::FuzzInput;
using vorn::fuzz::Guarded;

constexpr std::int32_t most_observations = 80;
constexpr std::int32_t most_variables = 10;

bool codes_in_range(const std::vector<double> &data, std::int32_t k) {
    for (const double c : data)
        if (!(c >= 1.0 && c < static_cast<double>(k) + 1.0)) return false;
    return true;
}

struct Call {
    std::int32_t p, n, k;
    std::vector<double> data;
};

// im's result, from a sentinel-filled guarded block, with the arguments'
// blocks checked afterwards.
std::vector<double> run_im(const Call &call, std::int32_t k) {
    const std::size_t cells = call.p > 0 ? static_cast<std::size_t>(call.p) * call.p : 0;
    Guarded<double> data(call.data.size());
    if (!call.data.empty()) std::memcpy(data.data(), call.data.data(), call.data.size() * sizeof(double));
    Guarded<std::int32_t> p(1, call.p), n(1, call.n), k_arg(1, k);
    Guarded<double> result(cells, vorn::fuzz::sentinel());
    im(data.data(), p.data(), n.data(), k_arg.data(), result.data());
    result.require_intact("im's result");
    data.require_intact("im's data matrix");
    if (!call.data.empty() && std::memcmp(data.data(), call.data.data(), call.data.size() * sizeof(double)) != 0)
        fail("im wrote its data matrix");
    if (*p != call.p || *n != call.n || *k_arg != k) fail("im wrote an integer argument");
    return std::vector<double>(result.data(), result.data() + cells);
}

std::vector<double> run_reference(const Call &call) {
    const std::size_t cells = call.p > 0 ? static_cast<std::size_t>(call.p) * call.p : 0;
    std::vector<double> result(cells, vorn::fuzz::sentinel());
    vorn::fuzz::reference_im(call.data.data(), &call.p, &call.n, &call.k, result.data());
    return result;
}

void require_equal(const std::vector<double> &a, const std::vector<double> &b, const char *what) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (bits(a[i]) != bits(b[i])) fail("%s: element %zu is %a against %a", what, i, a[i], b[i]);
}

void require_rules(const Call &call, const std::vector<double> &result) {
    const bool untouched_expected =
        call.p <= 0 || (call.n > 0 && !codes_in_range(call.data, call.k));
    for (std::size_t i = 0; i < result.size(); ++i) {
        const double expected_fill = untouched_expected ? vorn::fuzz::sentinel() : 0.0;
        if ((untouched_expected || call.n <= 0) && bits(result[i]) != bits(expected_fill))
            fail("im: element %zu is %a, expected %a", i, result[i], expected_fill);
    }
    for (std::int32_t i = 0; i < call.p; ++i)
        for (std::int32_t j = 0; j < i; ++j)
            if (bits(result[i + static_cast<std::size_t>(j) * call.p]) !=
                bits(result[j + static_cast<std::size_t>(i) * call.p]))
                fail("im: elements (%d, %d) and (%d, %d) differ", i, j, j, i);
}

std::int32_t larger_k(FuzzInput &in, std::int32_t k) {
    switch (in.byte() % 4) {
    case 0: return std::numeric_limits<std::int32_t>::max();
    case 1: return k + 1000;
    case 2: return k + 1;
    default: return 1 << 20;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
    FuzzInput in(bytes, size);
    Call call;
    call.p = in.integer(-2, most_variables);
    call.n = in.integer(-2, most_observations);
    call.k = in.integer(-2, 40);
    if (call.p > 0 && call.n > 0) {
        call.data.resize(static_cast<std::size_t>(call.p) * call.n);
        for (double &x : call.data) x = in.code(call.k);
    }

    const std::vector<double> result = run_im(call, call.k);
    require_equal(result, run_reference(call), "im against the reference");
    require_rules(call, result);
    // Codes valid for k stay valid for any larger k, and give the same bits.
    if (call.k > 0 && codes_in_range(call.data, call.k))
        require_equal(run_im(call, larger_k(in, call.k)), result, "im with a larger k");
    return 0;
}
