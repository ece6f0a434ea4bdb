// The fast mixed search against the straightforward one, bit for bit, on
// hostile tables: any kinds in any column order, categories from none to
// past 16 levels, weights of any double (negative, NaN and huge ones
// included, which the fast search leaves to the straightforward one), values
// and codes of every kind, on one to three threads. The node's values live in
// a block of exactly their size, must be unchanged, and a winning subset's
// sides must be the reference's.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "checks.hpp"
#include "fuzz_input.hpp"
#include "split/mixed_reference_search.hpp"
#include "split/mixed_search.hpp"
#include "straightforward_mixed.hpp"

namespace {

using vorn::fuzz::bits;
using vorn::fuzz::fail;
using vorn::fuzz::FuzzInput;
using vorn::fuzz::Guarded;

// Bounded so that the reference, whose cost grows as (n p)^2 and as 2^16
// subsets of a factor, stays fast.
constexpr std::int32_t most_observations = 48;
constexpr std::int32_t most_variables = 6;

vorn::testing::MixedTable read_table(FuzzInput &in) {
    vorn::testing::MixedTable t;
    const std::int32_t n = in.integer(1, most_observations), p = in.integer(1, most_variables);
    t.node = vorn::testing::empty_node(n, p);
    for (std::int32_t v = 0; v < p; ++v) {
        t.kinds.push_back(static_cast<vorn::VariableKind>(in.byte() % 3));
        t.categories.push_back(vorn::is_categorical(t.kinds[v]) ? in.integer(0, 20) : 0);
        const std::uint8_t weight = in.byte();
        t.weights.push_back(weight < 160 ? 1.0 : weight < 200 ? static_cast<double>(weight % 4) : in.value());
    }
    for (std::int32_t v = 0; v < p; ++v)
        for (std::int32_t i = 0; i < n; ++i)
            t.node.at(i, v) = vorn::is_categorical(t.kinds[v]) ? in.code(t.categories[v]) : in.value();
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
    FuzzInput in(bytes, size);
    const vorn::testing::MixedTable t = read_table(in);
    const std::int32_t smallest = in.integer(2, 6), threads = in.integer(1, 3);
    const vorn::MixedVariables vars = t.vars();
    const std::size_t k = static_cast<std::size_t>(t.largest_categories());
    const vorn::testing::CategoricalLevelOrdering ordering(t);

    std::vector<vorn::LevelSide> expected_sides(k, vorn::LevelSide::absent);
    const vorn::MixedAnswer expected =
        vorn::mixed_reference_split(t.data(), vars, smallest, &ordering, expected_sides.data());

    Guarded<double> cells(t.node.data.size());
    std::memcpy(cells.data(), t.node.data.data(), t.node.data.size() * sizeof(double));
    Guarded<vorn::LevelSide> sides(k, vorn::LevelSide::absent);
    vorn::MixedSearchOptions options;
    options.smallest_child = smallest;
    options.workers = threads;  // a count without a pool: every worker at every job, however small
    const vorn::MixedAnswer actual =
        vorn::mixed_split(vorn::NodeData{cells.data(), t.node.n, t.node.p}, vars, options, &ordering, sides.data());
    cells.require_intact("the node's values");
    sides.require_intact("the sides");
    if (std::memcmp(cells.data(), t.node.data.data(), t.node.data.size() * sizeof(double)) != 0)
        fail("the node's values were written");
    const vorn::SplitAnswer &a = actual.split, &e = expected.split;
    if (a.status != e.status || a.variable != e.variable || a.left != e.left || bits(a.threshold) != bits(e.threshold) ||
        bits(a.criterion) != bits(e.criterion) || actual.subset != expected.subset ||
        (actual.subset && actual.rank != expected.rank))
        fail("n %d p %d: variable %d left %d threshold %a criterion %a subset %d, the reference variable %d left %d "
             "threshold %a criterion %a subset %d",
             t.node.n, t.node.p, a.variable, a.left, a.threshold, a.criterion, actual.subset, e.variable, e.left,
             e.threshold, e.criterion, expected.subset);
    if (actual.subset)
        for (std::size_t c = 0; c < static_cast<std::size_t>(t.categories[a.variable - 1]); ++c)
            if (sides.data()[c] != expected_sides[c]) fail("the sides of category %zu differ", c + 1);
    return 0;
}
