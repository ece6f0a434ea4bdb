// Every allocation of a host entry point's call made to fail in turn (the
// 1st, the 2nd, ..., until a call completes without a forced failure), each
// in a child process, under two shortages: only that allocation fails, or
// it and every later one. Each failure must end in the entry point's
// documented outcome: a refusal (every result as the caller set it), the
// unfailed answer itself (a search that fell back), or, where the table
// allows it, the fatal stop (status 1, its three lines on stderr). Never a
// crash, a write through null, a leak or a partial result.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "failing_allocator.hpp"
#include "split_families.hpp"
#include "vorn/tree.h"
#include "vorn.h"

namespace {

using vorn::alloc_test::ArmedCall;
using vorn::alloc_test::Shortage;
using vorn::testing::HostNode;

// What an allocation failure inside an entry point may end in: a refusal,
// or for the library's split searches also the index sort's own fatal stop
// when its work stack cannot be had (the index sort is a routine whose
// contract ends the process there; the R package turns that stop into an R
// error). The tree engine only ever refuses.
enum class Documented { refusal, refusal_or_sort_stack_stop };

// Results as doubles, pre-filled with a sentinel no call produces.
using Results = std::vector<double>;
constexpr std::uint64_t sentinel_bits = 0x7ff8f0f0f0f0f0f1;

struct EntryPoint {
    const char *name;
    Documented documented;
    std::size_t result_count;
    std::function<void(Results &)> call;
};

HostNode continuous_node(std::int32_t n, std::int32_t p) {
    vorn::testing::Rng rng(41);
    return vorn::testing::make_continuous(vorn::testing::Continuous::normal, rng, n, p);
}

HostNode categorical_node(std::int32_t n, std::int32_t p, std::int32_t k) {
    vorn::testing::Rng rng(43);
    return vorn::testing::make_categorical(vorn::testing::Categorical::uniform, rng, n, p, k);
}

// Two continuous variables, then a factor and codes of k categories.
HostNode mixed_node(std::int32_t n, std::int32_t k) {
    HostNode node = continuous_node(n, 4);
    const HostNode codes = categorical_node(n, 2, k);
    for (std::int32_t i = 0; i < n; ++i) {
        node.at(i, 2) = codes.data[static_cast<std::size_t>(i)];
        node.at(i, 3) = codes.data[static_cast<std::size_t>(n + i)];
    }
    return node;
}

// The split's three results travel as doubles; the variable is exact in one.
void call_split(const HostNode &node, std::int32_t kind, bool as_surr, Results &r) {
    double threshold = r[0], criterion = r[2];
    std::int32_t variable = std::bit_cast<std::uint64_t>(r[1]) == sentinel_bits ? -7 : 0;
    if (as_surr)
        surr(node.data.data(), &node.n, &node.p, &kind, nullptr, &threshold, &variable, &criterion);
    else
        split(node.data.data(), &node.n, &node.p, &kind, &threshold, &variable, &criterion);
    r[0] = threshold;
    r[1] = variable == -7 ? std::bit_cast<double>(sentinel_bits) : variable;
    r[2] = criterion;
}

// The engine's control for kind `kind`: min_size 3, 2 threads (both granted
// where the data is large enough); with `subsets` every variable is split
// by subsets of its levels. Made before any allocation is failed.
struct EngineControl {
    vorn_tree_control control;
    std::vector<std::int32_t> kinds, categories;
};

EngineControl tree_control(std::int32_t kind, std::int32_t p, bool subsets) {
    EngineControl c;
    vorn_tree_control_init(&c.control);
    c.control.criterion = kind == 0 ? VORN_CRITERION_CONTINUOUS : VORN_CRITERION_CATEGORICAL;
    c.control.categories = kind;
    c.control.min_size = 3;
    c.control.threads = 2;
    if (subsets) c.kinds.assign(static_cast<std::size_t>(p), VORN_VARIABLE_FACTOR);
    return c;
}

// The mixed criterion over mixed_node's table, with its default weights.
EngineControl mixed_control(std::int32_t k) {
    EngineControl c = tree_control(0, 4, false);
    c.control.criterion = VORN_CRITERION_MIXED;
    c.kinds = {VORN_VARIABLE_CONTINUOUS, VORN_VARIABLE_CONTINUOUS, VORN_VARIABLE_FACTOR, VORN_VARIABLE_CODES};
    c.categories = {0, 0, k, k};
    return c;
}

// The tree engine's results through its C interface: its node count and
// every node's split criterion bits folded into one, or nothing when it
// refuses.
void call_tree(const HostNode &node, const EngineControl &c, Results &r) {
    vorn_tree_control control = c.control;
    control.variable_kinds = c.kinds.empty() ? nullptr : c.kinds.data();
    control.variable_categories = c.categories.empty() ? nullptr : c.categories.data();
    vorn_tree *tree = nullptr;
    vorn_message message;
    if (vorn_tree_grow(node.data.data(), node.n, node.p, &control, &tree, &message) != VORN_OK) return;
    std::uint64_t folded = 0;
    const std::int32_t nodes = vorn_tree_node_count(tree);
    for (std::int32_t i = 0; i < nodes; ++i)
        folded = folded * 31 + std::bit_cast<std::uint64_t>(vorn_tree_split_criteria(tree)[i]);
    vorn_tree_free(tree);
    r[0] = static_cast<double>(nodes);
    r[1] = static_cast<double>(folded >> 12);
}

// Nodes large enough for the fast searches, small enough for hundreds of
// children each.
std::vector<EntryPoint> entry_points() {
    static const HostNode continuous = continuous_node(120, 4);
    static const HostNode categorical = categorical_node(120, 4, 4);
    // Large enough for the engine to grant its second worker at the root,
    // the one node searched.
    static const HostNode two_workers = continuous_node(130, 32);
    static const EngineControl root_tree = [] {
        EngineControl c = tree_control(0, 32, false);
        c.control.max_depth = 1;
        return c;
    }();
    static const EngineControl continuous_tree = tree_control(0, 4, false);
    static const EngineControl categorical_tree = tree_control(4, 4, false);
    static const EngineControl subset_tree = tree_control(4, 4, true);
    static const HostNode mixed = mixed_node(120, 4);
    static const EngineControl mixed_tree = mixed_control(4);
    const auto crit_r = [](const HostNode &node, std::int32_t kind) {
        return [&node, kind](Results &r) {
            const std::int32_t divisor = 1;
            critR(node.data.data(), &node.n, &node.p, &kind, &divisor, &r[0]);
        };
    };
    const auto search = [](const HostNode &node, std::int32_t kind, bool as_surr) {
        return [&node, kind, as_surr](Results &r) { call_split(node, kind, as_surr, r); };
    };
    return {
        {"critR continuous", Documented::refusal, 1, crit_r(continuous, 0)},
        {"critR categorical", Documented::refusal, 1, crit_r(categorical, 4)},
        {"split continuous", Documented::refusal_or_sort_stack_stop, 3, search(continuous, 0, false)},
        {"split categorical", Documented::refusal_or_sort_stack_stop, 3, search(categorical, 4, false)},
        {"surr continuous", Documented::refusal_or_sort_stack_stop, 3, search(continuous, 0, true)},
        {"surr categorical", Documented::refusal_or_sort_stack_stop, 3, search(categorical, 4, true)},
        {"tree continuous", Documented::refusal, 2, [](Results &r) { call_tree(continuous, continuous_tree, r); }},
        {"tree two workers", Documented::refusal, 2, [](Results &r) { call_tree(two_workers, root_tree, r); }},
        {"tree categorical", Documented::refusal, 2,
         [](Results &r) { call_tree(categorical, categorical_tree, r); }},
        {"tree subsets", Documented::refusal, 2, [](Results &r) { call_tree(categorical, subset_tree, r); }},
        {"tree mixed", Documented::refusal, 2, [](Results &r) { call_tree(mixed, mixed_tree, r); }},
        {"im", Documented::refusal, 16,
         [](Results &r) {
             const std::int32_t k = 4;
             im(categorical.data.data(), &categorical.p, &categorical.n, &k, r.data());
         }},
    };
}

// How one child's call ended, as its exit status tells the parent; past_end
// is added when the call made fewer than k allocations.
enum Ending : int {
    fatal_stop = 1,  // nrerror's own status
    refused = 20,    // every result untouched
    answered = 21,   // every result the unfailed answer's bits
    partial = 22,    // some results written, or written wrong
    leaked = 23,
    past_end = 100,
};

bool same_bits(const Results &a, const Results &b) {
    return std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

[[noreturn]] void run_child(const EntryPoint &entry, const Results &answer, long k,
                            Shortage shortage) {
    Results results(entry.result_count, std::bit_cast<double>(sentinel_bits));
    const Results untouched = results;
    vorn::alloc_test::arm(k, shortage);
    entry.call(results);
    const ArmedCall call = vorn::alloc_test::disarm();
    const int end = call.reached ? 0 : past_end;
    if (call.live_blocks != 0) {
        std::fprintf(stderr, "%ld blocks (%zu bytes) not released\n", call.live_blocks, call.live_bytes);
        _exit(leaked + end);
    }
    if (call.forced && same_bits(results, untouched)) _exit(refused + end);
    _exit((same_bits(results, answer) ? answered : partial) + end);
}

struct ChildEnd {
    int status = 0;
    std::string stderr_text;
};

ChildEnd run_in_child(const EntryPoint &entry, const Results &answer, long k, Shortage shortage) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return {-1, "pipe failed"};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_ends[1], STDERR_FILENO);
        close(pipe_ends[0]);
        run_child(entry, answer, k, shortage);
    }
    close(pipe_ends[1]);
    ChildEnd end;
    char buffer[512];
    ssize_t got;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        end.stderr_text.append(buffer, static_cast<std::size_t>(got));
    close(pipe_ends[0]);
    waitpid(pid, &end.status, 0);
    return end;
}

bool is_fatal_stop(const ChildEnd &end, const std::string &message) {
    if (!WIFEXITED(end.status) || WEXITSTATUS(end.status) != fatal_stop) return false;
    const std::string &t = end.stderr_text;
    const std::string first = "Numerical Recipes run-time error...\n", last = "...now exiting to system...\n";
    if (t.size() < first.size() + last.size() || t.compare(0, first.size(), first) != 0 ||
        t.compare(t.size() - last.size(), last.size(), last) != 0)
        return false;
    const std::string middle = t.substr(first.size(), t.size() - first.size() - last.size());
    return middle == message;
}

std::string describe(const ChildEnd &end) {
    if (WIFSIGNALED(end.status)) return "killed by signal " + std::to_string(WTERMSIG(end.status));
    std::string text = "exit status " + std::to_string(WEXITSTATUS(end.status));
    if (!end.stderr_text.empty()) text += ", stderr: " + end.stderr_text;
    return text;
}

const char *name(Shortage shortage) {
    switch (shortage) {
    case Shortage::only_kth: return "k-th";
    case Shortage::kth_onwards: return "k-th on";
    default: return "1st, k-th";
    }
}

// Far more than any call here makes, fallbacks included.
constexpr long most_allocations = 20000;

struct Tally {
    long allocations = 0, refusals = 0, answers = 0, fatal_stops = 0;
};

// Fails allocation k = 1, 2, ... of the call (with the first, or with every
// later one, as the shortage says) until a call makes fewer than k. Every
// call that ends must end in the entry point's documented outcome; once
// no failure is forced, only the unfailed answer itself.
Tally fail_each_allocation(const EntryPoint &entry, const Results &answer, Shortage shortage) {
    Tally tally;
    for (long k = shortage == Shortage::first_and_kth ? 2 : 1;; ++k) {
        const ChildEnd end = run_in_child(entry, answer, k, shortage);
        const int code = WIFEXITED(end.status) ? WEXITSTATUS(end.status) : -1;
        const bool past = code >= past_end;
        const int ending = past ? code - past_end : code;
        const bool forced = !past || shortage == Shortage::first_and_kth;
        if (ending == refused && forced) {
            ++tally.refusals;
        } else if (ending == answered) {
            tally.answers += forced;
        } else if (entry.documented == Documented::refusal_or_sort_stack_stop &&
                   is_fatal_stop(end, "allocation failure in ivector()\n")) {
            ++tally.fatal_stops;
        } else {
            ADD_FAILURE() << entry.name << ", failing the " << name(shortage) << " allocation, k = " << k
                          << (past ? " (past the call's last)" : "") << ": " << describe(end);
            if (ending != partial && ending != leaked) return tally;
        }
        if (past) {
            tally.allocations = k - 1;
            return tally;
        }
        if (k == most_allocations) {
            ADD_FAILURE() << entry.name << ": still failing at allocation " << k << " (" << name(shortage) << ")";
            return tally;
        }
    }
}

Results unfailed_answer(const EntryPoint &entry) {
    Results results(entry.result_count, std::bit_cast<double>(sentinel_bits));
    entry.call(results);
    return results;
}

class AllocationFailure : public ::testing::TestWithParam<std::size_t> {};

TEST_P(AllocationFailure, EndsInTheDocumentedOutcome) {
    const EntryPoint entry = entry_points()[GetParam()];
    const Results answer = unfailed_answer(entry);
    for (const double x : answer) ASSERT_NE(std::bit_cast<std::uint64_t>(x), sentinel_bits) << entry.name;
    for (const Shortage shortage : {Shortage::only_kth, Shortage::kth_onwards, Shortage::first_and_kth}) {
        const Tally t = fail_each_allocation(entry, answer, shortage);
        EXPECT_GT(t.allocations, 0) << entry.name;
        std::printf("%-18s failing the %-9s of %4ld allocations: %4ld refused, %4ld answered, %4ld fatal stops\n",
                    entry.name, name(shortage), t.allocations, t.refusals, t.answers, t.fatal_stops);
    }
}

std::string entry_name(const ::testing::TestParamInfo<std::size_t> &info) {
    std::string name = entry_points()[info.param].name;
    for (char &c : name)
        if (c == ' ') c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(HostEntryPoints, AllocationFailure,
                         ::testing::Range<std::size_t>(0, entry_points().size()), entry_name);

// The bytes the engine's refusal names, against the most a grown tree of
// the same data held at once on one thread: within a few tens of per cent,
// for each criterion and for subset splits.
TEST(TreeMemoryRefusal, NamesAboutTheBytesAGrownTreeHolds) {
    const HostNode continuous = continuous_node(30000, 6), categorical = categorical_node(30000, 6, 5),
                   mixed = mixed_node(30000, 5);
    struct Case {
        const char *name;
        const HostNode *node;
        EngineControl control;
    };
    const Case cases[] = {{"continuous", &continuous, tree_control(0, 6, false)},
                          {"categorical", &categorical, tree_control(5, 6, false)},
                          {"subsets", &categorical, tree_control(5, 6, true)},
                          {"mixed", &mixed, mixed_control(5)}};
    for (Case c : cases) {
        c.control.control.threads = 1;
        vorn_tree_control control = c.control.control;
        control.variable_kinds = c.control.kinds.empty() ? nullptr : c.control.kinds.data();
        control.variable_categories = c.control.categories.empty() ? nullptr : c.control.categories.data();
        vorn_tree *tree = nullptr;
        vorn_message why;
        vorn::alloc_test::arm(most_allocations * 1000, Shortage::only_kth);
        const bool grown = vorn_tree_grow(c.node->data.data(), c.node->n, c.node->p, &control, &tree, &why) == VORN_OK;
        vorn_tree_free(tree);
        const std::size_t peak = vorn::alloc_test::disarm().peak_bytes;
        ASSERT_TRUE(grown) << c.name;
        // The first allocation fails; one worker has no fewer to try.
        vorn::alloc_test::arm(1, Shortage::only_kth);
        const bool refused =
            vorn_tree_grow(c.node->data.data(), c.node->n, c.node->p, &control, &tree, &why) == VORN_OUT_OF_MEMORY;
        vorn::alloc_test::disarm();
        ASSERT_TRUE(refused) << c.name;
        const std::string message = why.text;
        const std::size_t open = message.rfind('('), close = message.find(" bytes)", open);
        ASSERT_NE(open, std::string::npos) << message;
        ASSERT_NE(close, std::string::npos) << message;
        const double named = std::stod(message.substr(open + 1, close - open - 1));
        std::printf("%-12s peak %zu bytes, the refusal names %.0f (%.3f of it): %s\n", c.name, peak, named,
                    named / static_cast<double>(peak), message.c_str());
        EXPECT_GT(named, 0.85 * static_cast<double>(peak)) << c.name;
        EXPECT_LT(named, 1.25 * static_cast<double>(peak)) << c.name;
    }
}

}  // namespace
