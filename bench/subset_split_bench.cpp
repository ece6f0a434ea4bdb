// One node of a simulated categorical data set: the subset search over every
// split variable against the library's search along the code order, each on
// one thread and on all cores, repeated; and the root's best criterion under
// each (the subset search's can never be worse: every cut along the codes is
// one of its candidates).
//
//   subset_split_bench [N P LEVELS REPEATS [THREADS]]   default 100000 20 8 5,
//                                             one thread and all cores
//   subset_split_bench --file PATH            the root of a file of whole codes,
//                                             one row per observation
//
// The data: five latent classes, each with its own distribution of levels
// per variable, so that the variables are associated and level groups differ.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "split/search_dispatch.hpp"
#include "split/subset_search.hpp"
#include "seeded_rng.hpp"

namespace {

using clock_type = std::chrono::steady_clock;

using vorn::testing::Rng;

// Draws the table of cumulative level probabilities first, then the rows from it. The result is
// column-major with whole codes 1 to k stored as doubles, the layout NodeData and fast_split are
// given in main. The seed is fixed, so the same n, p and k give the same data on each run.
std::vector<double> latent_class_codes(std::int32_t n, std::int32_t p, std::int32_t k) {
    constexpr std::int32_t classes = 5;
    Rng rng{20261224};
    std::vector<double> cumulative(static_cast<std::size_t>(classes) * p * k);
    // cv flattens class and variable as class * p + variable, and each pair owns k consecutive
    // entries. The row loop finds them again at (z * p + v) * k, so the two formulas must change
    // together.
    for (std::size_t cv = 0; cv < static_cast<std::size_t>(classes) * p; ++cv) {
        double total = 0.0;
        for (std::int32_t c = 0; c < k; ++c) {
            const double u = rng.uniform();
            // Cubing spreads the weights apart, so that some levels become rare and others common:
            // draws of 0.5 and 0.9 weigh 0.125 and 0.729.
            total += u * u * u;
            cumulative[cv * k + c] = total;
        }
        for (std::int32_t c = 0; c < k; ++c) cumulative[cv * k + c] /= total;
    }
    std::vector<double> data(static_cast<std::size_t>(n) * p);
    for (std::int32_t i = 0; i < n; ++i) {
        // One class is drawn per row and used for all its variables. This shared draw is what
        // associates the columns; a draw per variable would make them independent.
        const auto z = static_cast<std::size_t>(rng.next() % classes);
        for (std::int32_t v = 0; v < p; ++v) {
            const double *table = cumulative.data() + (z * p + v) * k;
            const double u = rng.uniform();
            // Inverts the cumulative distribution. With k = 3 and a table of 0.2, 0.7, 1.0, u =
            // 0.5 gives index 1 and so code 2. The last entry is left out of the search, which
            // caps the index at k - 1 whatever rounding did to the table.
            const auto c = std::upper_bound(table, table + k - 1, u) - table;
            // The casts come before the multiplication so that v * n is formed in size_t and not
            // in 32 bits.
            data[static_cast<std::size_t>(i) + static_cast<std::size_t>(v) * n] = static_cast<double>(c + 1);
        }
    }
    return data;
}

struct Range {
    // The starting values give way to the first time added: low begins above any real duration and
    // high at zero.
    double low = 1e300, high = 0.0;
    std::vector<double> all;
    void add(double s) {
        low = std::min(low, s);
        high = std::max(high, s);
        all.push_back(s);
    }
    // Sorts the times in place and takes the upper middle one, so four runs give the third
    // smallest. At least one time must have been added.
    double median() {
        std::sort(all.begin(), all.end());
        return all[all.size() / 2];
    }
};

// Times each call on its own. Whatever run writes through its captures is overwritten by the next
// call, so the caller is left with the last repeat's answer.
template <typename Run>
Range time_runs(std::int32_t repeats, Run run) {
    Range range;
    for (std::int32_t r = 0; r < repeats; ++r) {
        const auto start = clock_type::now();
        run();
        range.add(std::chrono::duration<double>(clock_type::now() - start).count());
    }
    return range;
}

// Column-major codes of a file of rows; k is the largest code.
std::vector<double> read_codes(const char *path, std::int32_t &n, std::int32_t &p, std::int32_t &k) {
    std::ifstream in(path);
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        rows.emplace_back();
        // Reading stops at the first field that is not a number, and the rest of that line is
        // dropped.
        for (double x; fields >> x;) rows.back().push_back(x);
    }
    n = static_cast<std::int32_t>(rows.size());
    // The first row sets the width. Every later row has to supply at least that many codes; extra
    // ones are ignored.
    p = n > 0 ? static_cast<std::int32_t>(rows[0].size()) : 0;
    k = 0;
    std::vector<double> data(static_cast<std::size_t>(n) * p);
    for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t v = 0; v < p; ++v) {
            data[static_cast<std::size_t>(i) + static_cast<std::size_t>(v) * n] = rows[i][v];
            k = std::max(k, static_cast<std::int32_t>(rows[i][v]));
        }
    return data;
}

void print_roots(const vorn::SplitAnswer &code_order, const vorn::SubsetSplit &subset,
                 const std::vector<vorn::LevelSide> &sides) {
    std::printf("root split criterion (divisor n)\n");
    std::printf("  code order: %.17g  variable %d, left %d\n", code_order.criterion, code_order.variable,
                code_order.left);
    // The subset search's variable index is raised by one for printing, while the code-order
    // answer's is printed as it comes. Levels are shifted likewise: sides[c] belongs to code c +
    // 1.
    std::printf("  subset:     %.17g  variable %d, left %d, left levels {", subset.criterion, subset.variable + 1,
                subset.left_size);
    for (std::size_t c = 0; c < sides.size(); ++c)
        if (sides[c] == vorn::LevelSide::left) std::printf(" %zu", c + 1);
    // A negative difference means the subset search found a better split. The test has no
    // tolerance, and equal criteria count as holding.
    std::printf(" }\n  subset - code order: %.6g (%s)\n", subset.criterion - code_order.criterion,
                subset.criterion <= code_order.criterion ? "never worse: holds" : "WORSE");
}

// Returns 0 when the subset criterion is no worse, 1 when it is worse, and 2 when the input is too
// small or the subset search does not return ok.
int root_of_file(const char *path) {
    std::int32_t n = 0, p = 0, k = 0;
    const std::vector<double> data = read_codes(path, n, p, k);
    // A file that cannot be opened yields no rows, so it also ends here with n = 0.
    if (n < 4 || k < 1) return 2;
    std::printf("%s: n %d, p %d, k %d\n", path, n, p, k);
    vorn::SubsetSplit subset;
    std::vector<vorn::LevelSide> sides(static_cast<std::size_t>(k));
    if (vorn::subset_split(vorn::NodeData{data.data(), n, p}, k, vorn::SubsetOptions{}, subset,
                                 sides.data()) != vorn::Status::ok)
        return 2;
    const vorn::SplitAnswer code_order = vorn::fast_split(data.data(), n, p, k);
    print_roots(code_order, subset, sides);
    return subset.criterion <= code_order.criterion ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 2 && std::strcmp(argv[1], "--file") == 0) return root_of_file(argv[2]);
    const std::int32_t n = argc > 1 ? std::atoi(argv[1]) : 100000;
    const std::int32_t p = argc > 2 ? std::atoi(argv[2]) : 20;
    const std::int32_t k = argc > 3 ? std::atoi(argv[3]) : 8;
    const std::int32_t repeats = argc > 4 ? std::atoi(argv[4]) : 5;
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of one thread.
    const auto cores = argc > 5 ? std::atoi(argv[5])
                                : static_cast<std::int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    const std::vector<double> data = latent_class_codes(n, p, k);
    // node keeps a pointer into data, so data must stay alive and unresized while the searches
    // run.
    const vorn::NodeData node{data.data(), n, p};
    std::printf("n %d, p %d, %d levels, %d repeats, threads 1 and %d\n", n, p, k, repeats, cores);
    std::printf("%-34s %8s %12s %12s %12s\n", "search", "threads", "min s", "median s", "max s");

    vorn::SubsetSplit subset;
    vorn::SplitAnswer code_order;
    std::vector<vorn::LevelSide> sides(static_cast<std::size_t>(k));
    vorn::SubsetSplit ordered;
    std::vector<vorn::LevelSide> ordered_sides(static_cast<std::size_t>(k));
    // Both passes write to the same result variables, so what is printed after the loop comes from
    // the pass with all cores.
    for (std::int32_t threads : {1, cores}) {
        // The caller passes the destination, which keeps the exhaustive and the ordered answers
        // apart. A search that fails aborts the program, so no time is reported for work that was
        // not done.
        const auto subset_run = [&](vorn::SubsetMode mode, vorn::SubsetSplit &best,
                                    std::vector<vorn::LevelSide> &where) {
            const vorn::SubsetOptions options{2, mode, threads};
            if (vorn::subset_split(node, k, options, best, where.data()) != vorn::Status::ok)
                std::abort();
        };
        Range s = time_runs(repeats, [&] { subset_run(vorn::SubsetMode::exhaustive, subset, sides); });
        std::printf("%-34s %8d %12.4f %12.4f %12.4f\n", "subset (every partition)", threads, s.low,
                    s.median(), s.high);
        Range o = time_runs(repeats, [&] { subset_run(vorn::SubsetMode::ordered, ordered, ordered_sides); });
        std::printf("%-34s %8d %12.4f %12.4f %12.4f\n", "subset (ordered prefixes)", threads, o.low,
                    o.median(), o.high);
        Range c = time_runs(repeats, [&] {
            code_order = vorn::fast_split(data.data(), n, p, k, nullptr, vorn::SearchOptions{2, threads});
            if (code_order.refused()) std::abort();
        });
        std::printf("%-34s %8d %12.4f %12.4f %12.4f\n", "code order (fast_split)", threads, c.low, c.median(),
                    c.high);
    }
    // The ordered-prefix answer is only printed; the exit status below compares the exhaustive
    // search with the code order.
    std::printf("\nordered prefixes: %.17g  variable %d, left %d\n", ordered.criterion, ordered.variable + 1,
                ordered.left_size);
    std::printf("\n");
    print_roots(code_order, subset, sides);
    return subset.criterion <= code_order.criterion ? 0 : 1;
}
