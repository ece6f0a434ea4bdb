// avevar, entropy, crit and critR against a straightforward transcription of
// their arithmetic written here: the same sums in the same order, so the
// same bits, NaN payloads and signed zeros included. Codes outside 1..k, and
// k <= 0 over a non-empty range, give NaN and touch no cell outside the
// table. critR must equal crit over the host's columns. Row positions stay
// inside 1..n, the routines' contract; every array is a heap block of
// exactly its size, results sit in guarded blocks.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "checks.hpp"
#include "fuzz_input.hpp"
#include "vorn.h"

namespace {

using vorn::fuzz::bits;
using vorn::fuzz::fail;
using vorn::fuzz::FuzzInput;
using vorn::fuzz::Guarded;

// With n at most 64, one row's share in an entropy cell is at least 1/64, about 0.0156, far above
// the 1e-5 threshold, so the threshold only ever drops empty cells here.
constexpr std::int32_t most_observations = 64;
constexpr std::int32_t most_variables = 8;
constexpr double share_threshold = 1e-5;

// Two passes, counts modulo 2^32: mean S / N, variance (Q - E E / N) / D.
void straight_avevar(const double *x, std::uint32_t start, std::uint32_t end, double &mean,
                     double &variance) {
    // Unsigned wrap is part of the expected result for a reversed range: start 5 and end 3 give a
    // count of 4294967295 and a dof of 4294967294. A single row has dof 0, so finite data gives 0
    // / 0, a NaN variance.
    const double count = static_cast<double>(end - start + 1u);
    const double dof = static_cast<double>(end - start);
    double sum = 0.0;
    for (std::uint64_t j = start; start <= end && j <= end; ++j) sum += x[j];
    mean = sum / count;
    // e would be zero in exact arithmetic; it carries the rounding error of the mean into the
    // correction below. Dropping it, or merging the two passes, would change the low bits.
    double e = 0.0, q = 0.0;
    for (std::uint64_t j = start; start <= end && j <= end; ++j) {
        const double s = x[j] - mean;
        e += s;
        q += s * s;
    }
    variance = (q - (e * e) / count) / dof;
}

double straight_entropy(const double *codes, std::int32_t first, std::int32_t last, std::int32_t k) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // This test must precede the allocation, where a negative k would convert to a huge size. The
    // -0.0 matches what a positive k gives for an empty range, where -sum negates +0.0.
    if (k <= 0) return last < first ? -0.0 : nan;
    std::vector<double> cells(static_cast<std::size_t>(k), 0.0);
    const double w = 1.0 / static_cast<double>(static_cast<std::int32_t>(
                               static_cast<std::uint32_t>(last) - static_cast<std::uint32_t>(first) + 1u));
    for (std::int64_t j = first; j <= last; ++j) {
        const double c = codes[j];
        // Written as a negated conjunction so that NaN fails too, and placed before the cast,
        // which is undefined for values an int32 cannot hold. With k = 3, code 3.9 passes and
        // truncates to 3, cell index 2.
        if (!(c >= 1.0 && c < static_cast<double>(k) + 1.0)) return nan;
        // The share grows by repeated addition, not as count times w, because the two can round
        // differently.
        cells[static_cast<std::size_t>(static_cast<std::int32_t>(c) - 1)] += w;
    }
    double sum = 0.0;
    // An empty cell must be skipped: 0 * log(0) is NaN and would spoil the sum.
    for (const double share : cells)
        if (share > share_threshold) sum += share * std::log(share);
    return -sum;
}

// A nonzero kind serves as the category count for entropy, and kind 0 selects variance. The factor
// is the row count for entropy but one less for variance: rows 2 to 5 give 4 and 3.
double straight_crit(double *const *table, std::int32_t first, std::int32_t last, std::int32_t p,
                     std::int32_t kind, std::int32_t divisor) {
    double sum = 0.0;
    // Subtracting unsigned avoids signed overflow, and the cast back makes a reversed range
    // negative: first 5, last 3, plus 1 gives -1, unlike the unsigned count in straight_avevar.
    const auto wrapped = [&](std::uint32_t plus) {
        return static_cast<double>(static_cast<std::int32_t>(
            static_cast<std::uint32_t>(last) - static_cast<std::uint32_t>(first) + plus));
    };
    if (kind != 0) {
        for (std::int32_t v = 0; v < p; ++v) sum += straight_entropy(table[v] - 1, first, last, kind);
        // The product comes before the division to keep the rounding fixed. The divisor is
        // converted first, so 0 yields an infinity or NaN instead of an integer division trap.
        return (wrapped(1u) * sum) / static_cast<double>(divisor);
    }
    for (std::int32_t v = 0; v < p; ++v) {
        double mean, variance;
        straight_avevar(table[v] - 1, static_cast<std::uint32_t>(first),
                        static_cast<std::uint32_t>(last), mean, variance);
        sum += variance;
    }
    return (wrapped(0u) * sum) / static_cast<double>(divisor);
}

// Comparing bits tells -0.0 from 0.0 and lets equal NaNs match, neither of which == does.
void require_same(double actual, double expected, const char *what) {
    if (bits(actual) != bits(expected)) fail("%s gave %a, straightforward %a", what, actual, expected);
}

// One variable per heap block of exactly n doubles, as crit's table rows.
struct ColumnTable {
    std::int32_t n, p;
    // Each block is held by pointer, so growth of this vector leaves the addresses saved in
    // pointers valid.
    std::vector<std::unique_ptr<Guarded<double>>> rows;
    std::vector<double *> pointers;
    ColumnTable(FuzzInput &in, std::int32_t n_, std::int32_t p_, std::int32_t kind) : n(n_), p(p_) {
        for (std::int32_t v = 0; v < p; ++v) {
            rows.push_back(std::make_unique<Guarded<double>>(static_cast<std::size_t>(n)));
            for (std::int32_t i = 0; i < n; ++i)
                rows.back()->data()[i] = kind == 0 ? in.value() : in.code(kind);
            pointers.push_back(rows.back()->data());
        }
        // The null after the last row makes a walk past p variables fault, and keeps the array
        // non-empty when p is 0.
        pointers.push_back(nullptr);
    }
    void require_intact() {
        for (auto &row : rows) row->require_intact("a table row");
    }
};

// Extremes and zero are drawn on purpose, since the divisor is only ever used as a double.
std::int32_t read_divisor(FuzzInput &in, std::int32_t n) {
    switch (in.byte() % 6) {
    case 0: return n;
    case 1: return 0;
    case 2: return std::numeric_limits<std::int32_t>::min();
    case 3: return std::numeric_limits<std::int32_t>::max();
    case 4: return in.integer(-300, 300);
    default: return 1;
    }
}

// Both routines run on every column whatever the kind, so avevar also sees category codes, and
// entropy sees plain values with k = 0, where the answer is NaN or -0.0.
void check_range_routines(ColumnTable &table, std::int32_t first, std::int32_t last, std::int32_t kind) {
    for (std::int32_t v = 0; v < table.p; ++v) {
        const double *x = table.pointers[v] - 1;
        // A result left unwritten keeps the sentinel and so fails the comparison below.
        Guarded<double> mean(1, vorn::fuzz::sentinel()), variance(1, vorn::fuzz::sentinel());
        avevar(x, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last), mean.data(),
               variance.data());
        double m, s2;
        straight_avevar(x, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last), m, s2);
        mean.require_intact("avevar's mean");
        variance.require_intact("avevar's variance");
        require_same(*mean, m, "avevar's mean");
        require_same(*variance, s2, "avevar's variance");

        Guarded<double> h(1, vorn::fuzz::sentinel());
        entropy(x, first, last, kind, h.data());
        h.require_intact("entropy's result");
        require_same(*h, straight_entropy(x, first, last, kind), "entropy");
    }
}

// critR over the host's matrix: the columns of the table laid end to end.
void check_host_entry(ColumnTable &table, std::int32_t kind, std::int32_t divisor) {
    const std::int32_t n = table.n, p = table.p;
    Guarded<double> data(static_cast<std::size_t>(n) * static_cast<std::size_t>(p));
    for (std::int32_t v = 0; v < p; ++v)
        for (std::int32_t i = 0; i < n; ++i) data.data()[i + static_cast<std::size_t>(v) * n] = table.pointers[v][i];
    Guarded<std::int32_t> n_arg(1, n), p_arg(1, p), kind_arg(1, kind), divisor_arg(1, divisor);
    Guarded<double> result(1, vorn::fuzz::sentinel());
    critR(data.data(), n_arg.data(), p_arg.data(), kind_arg.data(), divisor_arg.data(), result.data());
    result.require_intact("critR's result");
    data.require_intact("critR's data matrix");
    if (*n_arg != n || *p_arg != p || *kind_arg != kind || *divisor_arg != divisor)
        fail("critR wrote an integer argument");
    // The first comparison ties the two entry points together and the second ties critR to the
    // reference, over all rows even when n is 0 and the range 1..0 is empty.
    require_same(*result, crit(table.pointers.data(), 1, n, p, kind, divisor), "critR against crit");
    require_same(*result, straight_crit(table.pointers.data(), 1, n, p, kind, divisor), "critR");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
    FuzzInput in(bytes, size);
    const std::int32_t n = in.integer(0, most_observations);
    const std::int32_t p = in.integer(0, most_variables);
    const std::int32_t kind = in.byte() < 128 ? 0 : in.integer(-3, 40);
    const std::int32_t divisor = read_divisor(in, n);
    // Inside the contract: 1 <= first and last <= n, in either order.
    const std::int32_t first = in.integer(1, n + 2);
    // first may reach n + 2, but last stops at n, so any range starting past the data is empty and
    // reads no row.
    const std::int32_t last = in.integer(0, n);
    // One byte value in eight passes crit a count of 0, -1 or -2, for which the sum stays 0. The
    // table itself is still built with p rows for the other checks.
    const std::int32_t table_p = in.byte() % 8 == 0 ? -in.integer(0, 2) : p;
    ColumnTable table(in, n, p, kind);

    check_range_routines(table, first, last, kind);
    require_same(crit(table.pointers.data(), first, last, table_p, kind, divisor),
                 straight_crit(table.pointers.data(), first, last, table_p, kind, divisor), "crit");
    check_host_entry(table, kind, divisor);
    // Checked last, so that it covers the writes of every routine run on the table.
    table.require_intact();
    return 0;
}
