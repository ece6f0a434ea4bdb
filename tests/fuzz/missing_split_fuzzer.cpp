// The fast search with missing values against the straightforward one, bit
// for bit, split and surrogates, on hostile tables: any kinds in any column
// order, weights of any double, values and codes of every kind with any
// share of NaN cells (every payload and sign, each a missing value), up to
// eight surrogates, on one to three threads. The node's values live in a
// block of exactly their size and must be unchanged; the sides and the
// surrogate list live in blocks of exactly theirs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "checks.hpp"
#include "fuzz_input.hpp"
#include "split/missing_split.hpp"
#include "straightforward_missing.hpp"

namespace {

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
    const std::uint8_t share = in.byte();  // of 256, the cells made missing
    for (std::int32_t v = 0; v < p; ++v)
        for (std::int32_t i = 0; i < n; ++i) {
            if (in.byte() < share) {
                t.node.at(i, v) = FuzzInput::special(static_cast<std::uint8_t>(6 + in.byte() % 4));  // a NaN
                continue;
            }
            t.node.at(i, v) = vorn::is_categorical(t.kinds[v]) ? in.code(t.categories[v]) : in.value();
        }
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
    FuzzInput in(bytes, size);
    const vorn::testing::MixedTable t = read_table(in);
    const std::int32_t smallest = in.integer(2, 6), threads = in.integer(1, 3), surrogates = in.integer(0, 8);
    const vorn::MixedVariables vars = t.vars();
    const std::int32_t k = t.largest_categories();
    const vorn::testing::ObservedLevelOrdering ordering(t);

    vorn::testing::MissingFound expected(k, surrogates);
    {
        vorn::SurrogateList list = expected.list();
        expected.answer =
            vorn::testing::missing_reference_split(t.data(), vars, smallest, &ordering, expected.sides.data(), list);
        expected.take(list);
    }

    Guarded<double> cells(t.node.data.size());
    std::memcpy(cells.data(), t.node.data.data(), t.node.data.size() * sizeof(double));
    Guarded<vorn::LevelSide> sides(static_cast<std::size_t>(k), vorn::LevelSide::absent);
    Guarded<vorn::Surrogate> items(static_cast<std::size_t>(surrogates > 0 ? surrogates : 1));
    Guarded<vorn::LevelSide> item_sides(static_cast<std::size_t>(surrogates > 0 ? surrogates : 1) * k,
                                        vorn::LevelSide::absent);
    vorn::SurrogateList list;
    list.capacity = surrogates;
    list.categories = k;
    list.items = items.data();
    list.sides = item_sides.data();
    vorn::MixedSearchOptions options;
    options.smallest_child = smallest;
    options.workers = threads;  // a count without a pool: every worker at every job, however small
    vorn::testing::MissingFound actual(k, surrogates);
    actual.answer = vorn::missing_split(vorn::NodeData{cells.data(), t.node.n, t.node.p}, vars, options, &ordering,
                                        sides.data(), list);
    cells.require_intact("the node's values");
    sides.require_intact("the sides");
    items.require_intact("the surrogates");
    item_sides.require_intact("the surrogates' sides");
    if (std::memcmp(cells.data(), t.node.data.data(), t.node.data.size() * sizeof(double)) != 0)
        fail("the node's values were written");
    std::memcpy(actual.sides.data(), sides.data(), static_cast<std::size_t>(k) * sizeof(vorn::LevelSide));
    for (std::int32_t s = 0; s < list.count; ++s) actual.surrogates[static_cast<std::size_t>(s)] = items.data()[s];
    std::memcpy(actual.surrogate_sides.data(), item_sides.data(),
                static_cast<std::size_t>(list.count) * static_cast<std::size_t>(k) * sizeof(vorn::LevelSide));
    actual.take(list);
    if (!vorn::testing::same_found(actual, expected))
        fail("n %d p %d:\n  fast:      %s\n  reference: %s", t.node.n, t.node.p, vorn::testing::describe(actual).c_str(),
             vorn::testing::describe(expected).c_str());
    return 0;
}
