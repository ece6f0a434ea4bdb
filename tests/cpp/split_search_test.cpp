#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "address_sanitizer.hpp"
#include "bits.hpp"
#include "split/reference_search.hpp"
#include "vorn.h"

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// A node as the host holds it: n x p doubles, column-major.
struct Node {
    int32_t n;
    int32_t p;
    std::vector<double> data;
};

struct Result {
    double threshold;
    int32_t variable;
    double criterion;
};

// Results start from values no search writes, so a missing write shows.
constexpr Result untouched = {-12345.0, -7, -54321.0};

Result call_split(const double *data, int32_t n, int32_t p, int32_t kind) {
    Result r = untouched;
    split(data, &n, &p, &kind, &r.threshold, &r.variable, &r.criterion);
    return r;
}

Result call_surr(const double *data, int32_t n, int32_t p, int32_t kind, const void *ignored) {
    Result r = untouched;
    surr(data, &n, &p, &kind, ignored, &r.threshold, &r.variable, &r.criterion);
    return r;
}

Result call_split(const Node &node, int32_t kind) {
    return call_split(node.data.data(), node.n, node.p, kind);
}

// The node criterion of a column-major n x p matrix with the given divisor.
double host_criterion(const double *data, int32_t n, int32_t p, int32_t kind, int32_t divisor) {
    double result = -1.0;
    critR(data, &n, &p, &kind, &divisor, &result);
    return result;
}

// Observations `rows` (0-based, in this order) of a node, as a new node.
Node child(const Node &node, const std::vector<int> &rows) {
    Node c{static_cast<int32_t>(rows.size()), node.p, {}};
    for (int32_t j = 0; j < node.p; ++j)
        for (int i : rows) c.data.push_back(node.data[i + static_cast<std::size_t>(j) * node.n]);
    return c;
}

// Left child's criterion plus the right child's, both with the parent's size
// as divisor, through the host entry of the node criterion.
double children_criterion(const Node &node, const std::vector<int> &left,
                          const std::vector<int> &right, int32_t kind) {
    const Node l = child(node, left), r = child(node, right);
    const double lc = host_criterion(l.data.data(), l.n, l.p, kind, node.n);
    const double rc = host_criterion(r.data.data(), r.n, r.p, kind, node.n);
    return lc + rc;
}

void expect_answer(const Result &got, int32_t variable, double threshold, double criterion) {
    EXPECT_EQ(got.variable, variable);
    if (std::isnan(threshold))
        EXPECT_TRUE(std::isnan(got.threshold)) << ::vorn::testing::describe(got.threshold);
    else
        EXPECT_SAME_BITS(got.threshold, threshold);
    if (std::isnan(criterion))
        EXPECT_TRUE(std::isnan(got.criterion)) << ::vorn::testing::describe(got.criterion);
    else
        EXPECT_SAME_BITS(got.criterion, criterion);
}

void expect_same_result(const Result &a, const Result &b) {
    EXPECT_EQ(a.variable, b.variable);
    EXPECT_SAME_BITS(a.threshold, b.threshold);
    EXPECT_SAME_BITS(a.criterion, b.criterion);
}

struct Case {
    std::string name;
    Node node;
    int32_t kind;
    int32_t variable;
    double threshold;
    double criterion;
};

// Below the square root of the smallest subnormal: squared deviations vanish.
const double tiny = 1e-170;

// The worked cases shared with the R tests.
std::vector<Case> worked_cases() {
    std::ifstream in(VORN_SPLIT_CASES);
    EXPECT_TRUE(in.good()) << "cannot read " << VORN_SPLIT_CASES;
    std::vector<Case> cases;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::stringstream row(line);
        for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
        EXPECT_EQ(fields.size(), 8u) << line;
        if (fields.size() != 8) continue;
        Case c{fields[0], {}, std::stoi(fields[1]), std::stoi(fields[5]),
               std::strtod(fields[6].c_str(), nullptr), std::strtod(fields[7].c_str(), nullptr)};
        c.node.n = std::stoi(fields[2]);
        c.node.p = std::stoi(fields[3]);
        std::stringstream values(fields[4]);
        for (std::string value; values >> value;) c.node.data.push_back(std::strtod(value.c_str(), nullptr));
        EXPECT_EQ(c.node.data.size(), static_cast<std::size_t>(c.node.n) * c.node.p) << c.name;
        cases.push_back(c);
    }
    return cases;
}

TEST(SplitSearch, ExactAnswers) {
    const std::vector<Case> cases = worked_cases();
    EXPECT_GE(cases.size(), 15u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result got = call_split(c.node, c.kind);
        expect_answer(got, c.variable, c.threshold, c.criterion);
        expect_same_result(call_surr(c.node.data.data(), c.node.n, c.node.p, c.kind, nullptr),
                           got);
    }
}

// Where no cut is taken the criterion is the node's own, divisor n.
TEST(SplitSearch, NoCutGivesTheNodeCriterion) {
    const Node nodes[] = {{5, 1, {1, 2, 1, 0, 1}},
                          {3, 2, {3, 1, 2, 7, 8, 9}},
                          {5, 2, {0, 0, 0, tiny, tiny, 1, 2, 3, 2, 2}}};
    for (const Node &node : nodes)
        EXPECT_SAME_BITS(call_split(node, 0).criterion,
                         host_criterion(node.data.data(), node.n, node.p, 0, node.n));
}

TEST(SplitSearch, CriterionIsTheChildrenSum) {
    // Variable 2 wins at left size 3 (observations 1-3 against 4-6);
    // variable 1's best (left size 2, tied with 4) scores higher.
    const Node categorical = {6, 2, {1, 1, 2, 2, 3, 3, 1, 1, 1, 2, 2, 2}};
    expect_answer(call_split(categorical, 3), 2, 1.5,
                  children_criterion(categorical, {0, 1, 2}, {3, 4, 5}, 3));
    // Variable 2 sorts the node as 2, 0, 3, 1; its cut beats variable 1's.
    const Node continuous = {4, 2, {1, 2, 3, 4, 0.5, 9, 0, 10}};
    expect_answer(call_split(continuous, 0), 2, (0.5 + 9) * 0.5,
                  children_criterion(continuous, {2, 0}, {1, 3}, 0));
}

// No cut exists without a variable or below three observations: variable 1,
// the node criterion over what there is (divisor n), and a NaN threshold.
// Nothing is read from a data matrix that holds no values.
TEST(SplitSearch, TooSmallNodesAndNoVariables) {
    struct Small {
        const char *name;
        int32_t n, p, kind;
        std::vector<double> data;
        std::optional<double> criterion;  // where known by hand
    };
    const Small cases[] = {
        {"two observations", 2, 1, 0, {1, 2}, (1.0 * 0.5) / 2.0},
        {"two observations, categorical", 2, 2, 2, {1, 2, 2, 2}, std::nullopt},
        {"one observation", 1, 2, 0, {3, 4}, nan},
        {"one observation, categorical", 1, 1, 4, {2}, 0.0},
        {"no observations", 0, 2, 0, {}, nan},
        {"no observations, categorical", 0, 2, 3, {}, nan},
        {"negative n", -4, 1, 0, {}, nan},
        {"no variables", 4, 0, 0, {}, 0.0},
        {"no variables, categorical", 4, 0, 2, {}, 0.0},
        {"p = -1", 4, -1, 0, {}, 0.0},
        {"p = -3: never a negative vector size", 4, -3, 0, {}, 0.0},
        {"p = INT32_MIN", 4, INT32_MIN, 0, {}, 0.0},
    };
    for (const Small &c : cases) {
        SCOPED_TRACE(c.name);
        const double *data = c.data.empty() ? nullptr : c.data.data();
        const Result got = call_split(data, c.n, c.p, c.kind);
        expect_answer(got, 1, nan, c.criterion.value_or(got.criterion));
        EXPECT_SAME_BITS(got.criterion, host_criterion(data, c.n, c.p, c.kind, c.n));
        expect_same_result(call_surr(data, c.n, c.p, c.kind, nullptr), got);
    }
}

TEST(SplitSearch, HostArgumentsAreOnlyRead) {
    std::vector<double> data = {3, -0.0, nan, 1, 7, 2, 0.0, 5, -4, 1e300, 2, 2, 8, -1};
    const std::vector<double> before = data;
    int32_t n = 7, p = 2, kind = 0, ignored = 99;
    Result a = untouched, b = untouched;
    split(data.data(), &n, &p, &kind, &a.threshold, &a.variable, &a.criterion);
    surr(data.data(), &n, &p, &kind, &ignored, &b.threshold, &b.variable, &b.criterion);
    EXPECT_EQ(std::memcmp(data.data(), before.data(), data.size() * sizeof(double)), 0);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(p, 2);
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(ignored, 99);
    expect_same_result(a, b);
}

// The fifth argument of surr is never dereferenced: an address that cannot
// be read would crash the call.
TEST(SplitSearch, SurrIgnoresItsFifthArgument) {
    const Node node = {6, 2, {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8}};
    const void *unreadable = reinterpret_cast<const void *>(std::uintptr_t{8});
    for (int32_t kind : {0, 9}) {
        const Result s = call_split(node, kind);
        expect_same_result(call_surr(node.data.data(), node.n, node.p, kind, nullptr), s);
        expect_same_result(call_surr(node.data.data(), node.n, node.p, kind, unreadable), s);
    }
}

// Independent brute force: each variable's ascending order from std::sort,
// each admissible cut scored by critR on the two children, first strict
// minimum kept. On data whose split variable has no ties (continuous) or
// whose criterion does not depend on the order inside a child (categorical),
// the answer must agree bit for bit.
Result brute_force(const Node &node, int32_t kind) {
    const double g = host_criterion(node.data.data(), node.n, node.p, kind, node.n);
    Result best = {nan, 1, g};
    bool first_variable = true;
    for (int32_t j = 0; j < node.p; ++j) {
        const double *column = node.data.data() + static_cast<std::size_t>(j) * node.n;
        std::vector<int> order(node.n);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return column[a] < column[b]; });
        if (first_variable)
            best.threshold = (column[order[1]] + column[order[2]]) * 0.5;
        first_variable = false;
        for (int32_t cut = 2; cut <= node.n - 2; ++cut) {
            const double lo = column[order[cut - 1]], hi = column[order[cut]];
            if (lo == hi) continue;
            const std::vector<int> left(order.begin(), order.begin() + cut);
            const std::vector<int> right(order.begin() + cut, order.end());
            const double c = children_criterion(node, left, right, kind);
            if (c < best.criterion) best = {(lo + hi) * 0.5, j + 1, c};
        }
    }
    return best;
}

TEST(SplitSearch, AgreesWithBruteForceOnRandomNodes) {
    std::mt19937_64 rng(20261222);
    for (int trial = 0; trial < 60; ++trial) {
        const bool categorical = trial % 2 == 1;
        const int32_t n = 3 + static_cast<int32_t>(rng() % 12);
        const int32_t p = 1 + static_cast<int32_t>(rng() % 4);
        const int32_t k = 2 + static_cast<int32_t>(rng() % 3);
        Node node{n, p, std::vector<double>(static_cast<std::size_t>(n) * p)};
        std::normal_distribution<double> normal(0.0, 3.0);
        for (double &x : node.data)
            x = categorical ? static_cast<double>(1 + rng() % k) : normal(rng);
        SCOPED_TRACE(::testing::Message() << "trial " << trial << " n " << n << " p " << p);
        const int32_t kind = categorical ? k : 0;
        const Result got = call_split(node, kind);
        const Result want = brute_force(node, kind);
        EXPECT_EQ(got.variable, want.variable);
        EXPECT_SAME_BITS(got.threshold, want.threshold);
        EXPECT_SAME_BITS(got.criterion, want.criterion);
    }
}

TEST(SplitSearch, ReferenceAnswersWhatTheEntryPointsWrite) {
    const Node node = {8, 3, {5, 3, 8, 1, 9, 2, 7, 4, 1, 1, 2, 2, 3, 3, 4, 4,
                              0.5, -1, 2.25, 8, 6, -3, 0, 1}};
    const vorn::SplitAnswer answer = vorn::reference_split(node.data.data(), node.n, node.p, 0);
    EXPECT_FALSE(answer.refused());
    expect_same_result(call_split(node, 0), {answer.threshold, answer.variable, answer.criterion});
}

// Scratch tables that cannot be had: the search is refused, no result is
// written and nothing is read from the data matrix (which here is far
// smaller than n x p). Address space is capped in a child process so that
// the large tables fail while the process keeps running; the refusal must
// come before the per-variable vectors, whose failure would be fatal.
void refuse_under_address_cap() {
    const rlim_t headroom = rlim_t{256} << 20;
    unsigned long pages = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    if (pages == 0) std::exit(4);
    const rlimit cap = {pages * 4096 + headroom, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &cap) != 0) std::exit(5);

    const double data[3] = {1, 2, 3};
    struct Shape {
        int32_t n, p;
    };
    // Each shape asks for at least 400 MB in one block.
    for (const Shape s : {Shape{50'000'000, 1}, Shape{3, 50'000'000}}) {
        if (!vorn::reference_split(data, s.n, s.p, 0).refused()) std::exit(2);
        const Result a = call_split(data, s.n, s.p, 0);
        const Result b = call_surr(data, s.n, s.p, 0, nullptr);
        for (const Result &r : {a, b})
            if (r.variable != untouched.variable || r.threshold != untouched.threshold ||
                r.criterion != untouched.criterion)
                std::exit(3);
    }
    std::exit(0);
}

TEST(SplitSearchDeathTest, UnallocatableTablesRefuseTheCall) {
#if defined(VORN_ADDRESS_SANITIZER)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the cap allows";
#else
    EXPECT_EXIT(refuse_under_address_cap(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
