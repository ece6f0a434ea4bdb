// Best-split search timings, one table per run: the production split against
// the straightforward search (run in full where that is quick enough,
// otherwise its measured per-cut cost times the number of cuts), against
// sorting the p columns once with std::sort, with exact cut evaluations per
// call and peak scratch memory.
//
//   split_bench            the whole table
//   split_bench --quick    the fast search only (no straightforward runs)
//   split_bench --steps    where the fast search's time goes (with --only N P at one size)
//   split_bench --only N P one size of the table
//   split_bench --large N P THREADS...   one large size, at each thread count
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/one_based.hpp"
#include "large_node_data.hpp"
#include "split/reference_search.hpp"
#include "split/search_dispatch.hpp"
#include "split/continuous_workspace.hpp"
#include "split/cut_filter.hpp"
#include "split/value_order.hpp"
#include "split/variable_orders.hpp"
#include "vorn.h"

// Heap accounting: every malloc-family call of the process goes through here.
extern "C" {
// The C library's own allocation functions. The replacements below must call these, since calling
// malloc or free from inside them would recurse.
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void *__libc_memalign(std::size_t, std::size_t);
void __libc_free(void *);
}

namespace {
// Bytes held now, and the highest value since a caller last reset heap_peak. Both count usable
// block sizes, which can exceed the sizes requested.
long long heap_now = 0, heap_peak = 0;
// Called after each successful or failed allocation; a null block leaves both counters as they
// were.
void note_grown(void *block) {
    if (block == nullptr) return;
    heap_now += static_cast<long long>(malloc_usable_size(block));
    heap_peak = std::max(heap_peak, heap_now);
}
}  // namespace

extern "C" {
void *malloc(std::size_t size) {
    void *block = __libc_malloc(size);
    note_grown(block);
    return block;
}
void *calloc(std::size_t count, std::size_t size) {
    void *block = __libc_calloc(count, size);
    note_grown(block);
    return block;
}
void *realloc(void *old, std::size_t size) {
    // The old size has to be read before the call, because the block may no longer exist after it.
    if (old != nullptr) heap_now -= static_cast<long long>(malloc_usable_size(old));
    void *block = __libc_realloc(old, size);
    // A failed realloc leaves the old block alive, so its size is added back. With size 0 a null
    // result isn't treated as a failure, and the old block stays subtracted.
    if (block == nullptr && old != nullptr && size != 0)
        heap_now += static_cast<long long>(malloc_usable_size(old));
    // The old block is already off the count here, so a resize that moves the data adds only the
    // new block to the peak, not both copies.
    note_grown(block);
    return block;
}
int posix_memalign(void **block, std::size_t alignment, std::size_t size) {
    *block = __libc_memalign(alignment, size);
    note_grown(*block);
    // posix_memalign reports failure through its return value, so a null block becomes a nonzero
    // code.
    return *block == nullptr ? 12 : 0;
}
void *aligned_alloc(std::size_t alignment, std::size_t size) {
    void *block = __libc_memalign(alignment, size);
    note_grown(block);
    return block;
}
void free(void *block) {
    // The size can only be asked for while the block is still allocated, so the count drops before
    // the release.
    if (block != nullptr) heap_now -= static_cast<long long>(malloc_usable_size(block));
    __libc_free(block);
}
}

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

using Rng = vorn::bench::BenchRng;

enum class Data { normal, offset, codes };

// The seed depends on n and p alone, so a repeated call for the same kind and size yields the same
// table. For example, n = 1000 and p = 10 seed with 131010. k matters only for codes and must be
// nonzero there.
std::vector<double> make_data(Data kind, std::int32_t n, std::int32_t p, std::int32_t k) {
    Rng rng{static_cast<std::uint64_t>(n) * 131 + static_cast<std::uint64_t>(p)};
    std::vector<double> data(static_cast<std::size_t>(n) * p);
    for (double &x : data) {
        switch (kind) {
        case Data::normal: x = rng.normal(); break;
        // Near 1e8 neighbouring doubles are about 1.5e-8 apart, so the N(0, 1) part keeps roughly
        // eight decimals. The spread is tiny beside the mean, which makes this a harder numerical
        // case than plain normal data.
        case Data::offset: x = 1e8 + rng.normal(); break;
        case Data::codes: x = static_cast<double>(1 + rng.next() % static_cast<std::uint64_t>(k)); break;
        }
    }
    return data;
}

// Smallest time of `repeats` calls (at least one), stopping early past `budget` seconds.
template <typename F>
double best_time(F &&f, int repeats, double budget) {
    double best = 1e300, spent = 0.0;
    // The budget is checked before a call, not during it, so the last call can overrun. With calls
    // of 2 s and a budget of 3 s, two calls run: spent goes from 0 to 2 to 4, and then the loop
    // stops.
    for (int r = 0; r < repeats && (r == 0 || spent < budget); ++r) {
        const auto start = clock_type::now();
        f();
        const double t = seconds_since(start);
        best = std::min(best, t);
        spent += t;
    }
    return best;
}

double time_std_sort(const std::vector<double> &data, std::int32_t n, std::int32_t p) {
    std::vector<double> column(n);
    return best_time(
        [&] {
            for (std::int32_t v = 0; v < p; ++v) {
                // Sorting works in place, so each repeat starts from a fresh copy; otherwise later
                // repeats would time already sorted input. The copy is part of the measured time.
                std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(v) * n, n, column.begin());
                std::sort(column.begin(), column.end());
            }
        },
        50, 3.0);
}

// The straightforward search's cost by its parts: the node criterion, p index
// sorts with the reorder of all variables, and one evaluation (two crit
// calls) per admissible cut.
double model_reference(const std::vector<double> &data, std::int32_t n, std::int32_t p,
                       std::int32_t kind, std::int64_t cuts) {
    std::vector<double> cells(static_cast<std::size_t>(n) * p);
    std::vector<double *> table(p);
    for (std::int32_t v = 0; v < p; ++v) table[v] = cells.data() + static_cast<std::size_t>(v) * n;
    std::vector<std::uint32_t> index(n);
    // One variable's cost is measured on the first column and later multiplied by p. This step
    // also fills table with the rows in that column's order, which the crit probes below read, so
    // it has to come first.
    const double per_variable = best_time(
        [&] {
            indexx(static_cast<std::uint32_t>(n), vorn::one_based(data.data()), vorn::one_based(index.data()));
            for (std::int32_t v = 0; v < p; ++v)
                for (std::int32_t r = 0; r < n; ++r)
                    table[v][r] = data[static_cast<std::size_t>(index[r] - 1) + static_cast<std::size_t>(v) * n];
        },
        3, 1.0);
    // Adding each result to a volatile keeps the crit calls from being optimized away.
    volatile double sink = 0.0;
    const int probes = 5;
    const double per_cut = best_time(
                               [&] {
                                   for (int i = 1; i <= probes; ++i) {
                                       // Spreads the probes evenly, since a cut's position may
                                       // affect its cost. For n = 1000 the cuts are 168, 334, 500,
                                       // 666 and 832. The product is taken in 64 bits so that a
                                       // large n doesn't overflow it.
                                       const std::int32_t cut = 2 + static_cast<std::int32_t>(
                                                                        (static_cast<std::int64_t>(n - 4) * i) / (probes + 1));
                                       const double left = crit(table.data(), 1, cut, p, kind, n);
                                       sink = sink + left + crit(table.data(), cut + 1, n, p, kind, n);
                                   }
                               },
                               3, 1.0) /
                           probes;
    // The node criterion is a single crit call, so it is charged at half of a cut's two calls.
    const double node = per_cut / 2.0;
    return node + p * per_variable + static_cast<double>(cuts) * per_cut;
}

// Times are in seconds. reference holds a measured time when reference_run is true and the model's
// estimate otherwise; after a quick run it stays 0.
struct Measure {
    double fast = 0, reference = 0, sort = 0;
    bool reference_run = false;
    std::int64_t exact = 0, cuts = 0;
    double peak_tables = 0;  // peak scratch in tables of n x p doubles
};

// kind goes to the searches as it is and also serves as the number of codes in the data; 0 means
// continuous.
Measure measure(Data data_kind, std::int32_t n, std::int32_t p, std::int32_t kind, bool quick,
                double full_run_limit) {
    const std::vector<double> data = make_data(data_kind, n, p, kind == 0 ? 0 : kind);
    Measure m;
    // A separate untimed call collects the counts, as split itself returns none. The cut count
    // feeds the model below.
    vorn::SearchStats stats;
    (void)vorn::fast_split(data.data(), n, p, kind, &stats);
    m.exact = stats.exact_evaluations;
    m.cuts = stats.admissible_cuts;

    double threshold, criterion;
    std::int32_t variable;
    const long long before = heap_now;
    // Resetting the peak to the present level leaves out the data table already allocated, so the
    // difference is what this one split call adds. For n = 1000 and p = 10 a table is 80,000
    // bytes, so an extra 160,000 bytes gives 2.00.
    heap_peak = heap_now;
    split(data.data(), &n, &p, &kind, &threshold, &variable, &criterion);
    m.peak_tables = static_cast<double>(heap_peak - before) / (8.0 * n * p);
    m.fast = best_time([&] { split(data.data(), &n, &p, &kind, &threshold, &variable, &criterion); },
                       50, 3.0);
    m.sort = time_std_sort(data, n, p);
    if (quick) return m;

    // The estimate comes first because it decides whether the full straightforward run is short
    // enough to make.
    const double model = model_reference(data, n, p, kind, m.cuts);
    if (model <= full_run_limit) {
        const auto start = clock_type::now();
        const vorn::SplitAnswer answer = vorn::reference_split(data.data(), n, p, kind);
        m.reference = seconds_since(start);
        m.reference_run = true;
        // The doubles are compared by their bytes, so even 0.0 against -0.0 counts as a mismatch.
        // A difference is only printed; the run goes on and the exit code is unaffected.
        if (answer.variable != variable || std::memcmp(&answer.criterion, &criterion, 8) != 0 ||
            std::memcmp(&answer.threshold, &threshold, 8) != 0)
            std::printf("MISMATCH at n=%d p=%d kind=%d\n", n, p, kind);
    } else {
        m.reference = model;
    }
    return m;
}

// Each branch prints twelve characters, the seconds branch with a trailing space, so the columns
// stay aligned whatever the unit.
void print_time(double t) {
    if (t < 1e-3) std::printf(" %8.1f us", t * 1e6);
    else if (t < 1.0) std::printf(" %8.2f ms", t * 1e3);
    else std::printf(" %8.2f s ", t);
}

void table(bool quick, double full_run_limit, std::int32_t only_n, std::int32_t only_p) {
    struct Kind {
        const char *label;
        Data data;
        std::int32_t kind;
    };
    const Kind kinds[] = {{"continuous normal", Data::normal, 0},
                          {"continuous 1e8+N(0,1)", Data::offset, 0},
                          {"categorical k=5", Data::codes, 5}};
    std::printf("%-22s %7s %3s %11s %11s %4s %9s %11s %7s %7s %6s\n", "data", "n", "p", "split",
                "reference", "how", "speed-up", "std::sort", "/sort", "exact", "peak");
    for (const Kind &k : kinds)
        for (const std::int32_t n : {1000, 10000, 100000})
            for (const std::int32_t p : {2, 10, 50}) {
                // A zero means no restriction. --only selects from the sizes in these loops, so a
                // size outside them, such as n = 5000, prints just the header.
                if ((only_n != 0 && n != only_n) || (only_p != 0 && p != only_p)) continue;
                const Measure m = measure(k.data, n, p, k.kind, quick, full_run_limit);
                std::printf("%-22s %7d %3d", k.label, n, p);
                print_time(m.fast);
                if (quick) std::printf(" %11s %4s %9s", "-", "-", "-");
                else {
                    print_time(m.reference);
                    std::printf(" %4s %9.0f", m.reference_run ? "run" : "model", m.reference / m.fast);
                }
                print_time(m.sort);
                std::printf(" %7.2f %7lld %6.2f\n", m.fast / m.sort, static_cast<long long>(m.exact),
                            m.peak_tables);
                // Rows can take long to measure, so each is pushed out as soon as it is complete,
                // even when output goes to a pipe.
                std::fflush(stdout);
            }
}

// Where the fast search's time goes at one size: the filter's radix sorts
// against the index sort it replaces, and the two passes.
void steps(std::int32_t n, std::int32_t p) {
    const std::vector<double> data = make_data(Data::normal, n, p, 0);
    vorn::ValueOrderScratch scratch;
    scratch.allocate(n);
    std::vector<std::uint32_t> order(n), index(n);
    std::vector<double> sorted(n);
    const double radix = best_time(
        [&] {
            for (std::int32_t v = 0; v < p; ++v)
                vorn::ascending_order(data.data() + static_cast<std::size_t>(v) * n, n, scratch, order.data(), sorted.data());
        },
        5, 2.0);
    const double index_sort = best_time(
        [&] {
            for (std::int32_t v = 0; v < p; ++v)
                indexx(static_cast<std::uint32_t>(n), vorn::one_based(data.data() + static_cast<std::size_t>(v) * n),
                       vorn::one_based(index.data()));
        },
        5, 2.0);
    const vorn::NodeData node{data.data(), n, p};
    vorn::ContinuousMemory memory;
    vorn::SortedOrders orders(node);
    // Memory is set up once, outside the timed calls, so the shift and scan figures leave out this
    // allocation.
    memory.allocate(n, p, 1);
    orders.allocate(1);
    const vorn::ContinuousWorkspace work = memory.workspace();
    vorn::ShiftedNode shifted = work.shifted;
    // This has to precede the scan, because visit_cuts reads the shifted node filled here.
    const double shift = best_time([&] { vorn::fill_shifted_node(data.data(), shifted); }, 5, 2.0);
    volatile double sink = 0.0;
    // The loop prepares each variable's order as well as visiting its cuts, so the radix time is
    // taken off at the end. The result is a difference between two separately measured minima, not
    // a direct timing.
    const double scan = best_time(
        [&] {
            for (std::int32_t j = 0; j < p; ++j) {
                vorn::prepare_variable(orders, work.passes[0], 0, j);
                vorn::visit_cuts(shifted, work.passes[0], vorn::host_smallest_child, nullptr,
                                 [&](const vorn::CutEstimate &cut) { sink = sink + cut.lo; });
            }
        },
        5, 2.0) - radix;
    double threshold, criterion;
    std::int32_t variable, kind = 0;
    // Times the complete call as a yardstick. The parts above are measured on their own, so they
    // need not add up to it.
    const double total = best_time([&] { split(data.data(), &n, &p, &kind, &threshold, &variable, &criterion); }, 5, 2.0);
    std::printf("n=%d p=%d: split %.2f ms; measured apart: shift %.2f, p radix sorts %.2f "
                "(p index sorts: %.2f), passes and cut estimates %.2f\n",
                n, p, total * 1e3, shift * 1e3, radix * 1e3, index_sort * 1e3, scan * 1e3);
}

// Large nodes of normal data, one size at each thread count: the fast
// search's time (the call split makes, with the count VORN_THREADS would
// give), std::sort of the columns, the filter's candidates, the exact
// evaluations and the peak scratch in tables of n x p doubles.
void large(std::int32_t n, std::int32_t p, const std::vector<std::int32_t> &thread_counts) {
    const std::vector<double> data = make_data(Data::normal, n, p, 0);
    // The column sort doesn't depend on the thread count, so one measurement serves every row.
    const double sort = time_std_sort(data, n, p);
    for (const std::int32_t threads : thread_counts) {
        vorn::SearchStats stats;
        vorn::SearchOptions options;
        options.threads = threads;
        const long long before = heap_now;
        // Reset for each thread count, so that one run's peak doesn't carry over into the next.
        heap_peak = heap_now;
        const auto start = clock_type::now();
        (void)vorn::fast_split(data.data(), n, p, 0, &stats, options);
        // Time and peak come from the same single call, unlike the best-of-several times in the
        // main table.
        const double fast = seconds_since(start);
        const double peak = static_cast<double>(heap_peak - before) / (8.0 * n * p);
        std::printf("n=%d p=%d threads=%d: split %.3f s, std::sort %.3f s, split/sort %.2f, candidates %lld, "
                    "exact %lld, peak scratch %.2f tables\n",
                    n, p, threads, fast, sort, fast / sort, static_cast<long long>(stats.candidates),
                    static_cast<long long>(stats.exact_evaluations), peak);
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char **argv) {
    bool quick = false, show_steps = false;
    std::int32_t only_n = 0, only_p = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        if (std::strcmp(argv[i], "--steps") == 0) show_steps = true;
        // Needs two values after it and then skips them; without both, the option is ignored.
        // Unknown arguments are passed over silently.
        if (std::strcmp(argv[i], "--only") == 0 && i + 2 < argc) {
            only_n = std::atoi(argv[i + 1]);
            only_p = std::atoi(argv[i + 2]);
            i += 2;
        }
    }
    // --large counts only as the first argument and needs a size and at least one thread count. In
    // "--large 1000000 10 1 8" the counts start at argv[4], giving runs with 1 and 8 threads.
    if (argc >= 5 && std::strcmp(argv[1], "--large") == 0) {
        std::vector<std::int32_t> thread_counts;
        for (int i = 4; i < argc; ++i) thread_counts.push_back(std::atoi(argv[i]));
        large(std::atoi(argv[2]), std::atoi(argv[3]), thread_counts);
        return 0;
    }
    // Unlike the table, this takes the --only size directly, so it can be one that the table
    // doesn't list.
    if (show_steps && only_n != 0) {
        steps(only_n, only_p);
        return 0;
    }
    if (show_steps) {
        for (const std::int32_t n : {10000, 100000})
            for (const std::int32_t p : {2, 10, 50}) steps(n, p);
        return 0;
    }
    // The straightforward search is run in full only where the model predicts at most 25 seconds.
    table(quick, 25.0, only_n, only_p);
    return 0;
}
