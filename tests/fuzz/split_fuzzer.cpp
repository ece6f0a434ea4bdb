// split and surr, through their exported C entry points, against the
// straightforward search, bit for bit: threshold, variable and criterion, or
// all three untouched when the search refuses. Every argument lives in its
// own guarded heap block; the data matrix and the integer arguments must be
// unchanged, and surr's ignored argument is an address that cannot be read.
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Bounded so that the reference, whose cost grows as (n p)^2, stays fast;
// p reaches past 16, where the filter works on groups of variables.
constexpr std::int32_t most_observations = 96;
constexpr std::int32_t most_variables = 20;
constexpr std::int32_t most_cells = 400;

struct Node {
    std::int32_t n, p, kind;
    std::vector<double> data;
};

Node read_node(FuzzInput &in) {
    Node node;
    node.n = in.integer(-2, most_observations);
    node.p = in.integer(-2, most_variables);
    if (node.p > 0 && node.n > most_cells / node.p) node.n = most_cells / node.p;
    const std::uint8_t selector = in.byte();
    node.kind = selector < 128 ? 0 : in.integer(-3, 40);
    const std::size_t cells = node.n > 0 && node.p > 0 ? static_cast<std::size_t>(node.n) * node.p : 0;
    node.data.resize(cells);
    for (double &x : node.data) x = node.kind == 0 ? in.value() : in.code(node.kind);
    return node;
}

struct Results {
    Guarded<double> threshold{1, vorn::fuzz::sentinel()};
    Guarded<std::int32_t> variable{1, vorn::fuzz::sentinel_variable};
    Guarded<double> criterion{1, vorn::fuzz::sentinel()};
};

void require_answer(Results &r, const vorn::fuzz::SplitAnswer &expected, const char *entry) {
    r.threshold.require_intact("the threshold");
    r.variable.require_intact("the variable");
    r.criterion.require_intact("the criterion");
    const bool untouched = bits(*r.threshold) == bits(vorn::fuzz::sentinel()) &&
                           *r.variable == vorn::fuzz::sentinel_variable &&
                           bits(*r.criterion) == bits(vorn::fuzz::sentinel());
    if (expected.refused()) {
        if (!untouched) fail("%s wrote a result where the reference refuses", entry);
        return;
    }
    if (bits(*r.threshold) != bits(expected.threshold) || *r.variable != expected.variable ||
        bits(*r.criterion) != bits(expected.criterion))
        fail("%s answered variable %d threshold %a criterion %a, the reference variable %d "
             "threshold %a criterion %a",
             entry, *r.variable, *r.threshold, *r.criterion, expected.variable,
             expected.threshold, expected.criterion);
}

// The host's matrix in a block of exactly its size, so that any read past
// it is the sanitizer's to see.
struct HostMatrix {
    Guarded<double> cells;
    explicit HostMatrix(const std::vector<double> &data) : cells(data.size()) {
        if (!data.empty()) std::memcpy(cells.data(), data.data(), data.size() * sizeof(double));
    }
    void require_unchanged(const std::vector<double> &data) {
        cells.require_intact("the data matrix");
        if (!data.empty() && std::memcmp(cells.data(), data.data(), data.size() * sizeof(double)) != 0)
            fail("the data matrix was written");
    }
};

struct Arguments {
    Guarded<std::int32_t> n, p, kind;
    explicit Arguments(const Node &node) : n(1, node.n), p(1, node.p), kind(1, node.kind) {}
    void require_unchanged(const Node &node) {
        n.require_intact("n");
        p.require_intact("p");
        kind.require_intact("kind");
        if (*n != node.n || *p != node.p || *kind != node.kind) fail("an integer argument was written");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
    FuzzInput in(bytes, size);
    const Node node = read_node(in);
    // surr never reads its fifth argument: an address no read may reach.
    const std::uint8_t ignored_choice = in.byte();
    const void *ignored = ignored_choice % 3 == 0   ? nullptr
                          : ignored_choice % 3 == 1 ? reinterpret_cast<const void *>(std::uintptr_t{8})
                                                    : reinterpret_cast<const void *>(~std::uintptr_t{0} - 15);

    const vorn::fuzz::SplitAnswer expected =
        vorn::fuzz::reference_split(node.data.data(), node.n, node.p, node.kind);

    HostMatrix matrix(node.data);
    Arguments arguments(node);
    Results from_split, from_surr;
    split(matrix.cells.data(), arguments.n.data(), arguments.p.data(), arguments.kind.data(),
          from_split.threshold.data(), from_split.variable.data(), from_split.criterion.data());
    require_answer(from_split, expected, "split");
    surr(matrix.cells.data(), arguments.n.data(), arguments.p.data(), arguments.kind.data(), ignored,
         from_surr.threshold.data(), from_surr.variable.data(), from_surr.criterion.data());
    require_answer(from_surr, expected, "surr");
    matrix.require_unchanged(node.data);
    arguments.require_unchanged(node);
    return 0;
}
