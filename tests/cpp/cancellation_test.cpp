// A call stopped by its host at every point where it asks: the host's check
// is asked at every poll (no interval) and says stop at its k-th ask, for
// k = 1, 2, ... until a call finishes without being stopped. Every stopped
// call must end cancelled with nothing written (the sanitizer build checks
// that nothing leaks and nothing unset is read), and the call that finishes
// must give the unstopped answer's bits, on every thread count.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bits.hpp"
#include "foundation/cancellation.hpp"
#include "foundation/status.hpp"
#include "mutual_information/mutual_information.hpp"
#include "split/mixed_reference_search.hpp"
#include "split/mixed_search.hpp"
#include "split/reference_search.hpp"
#include "split/search_dispatch.hpp"
#include "split_families.hpp"
#include "straightforward_mixed.hpp"
#include "straightforward_tree.hpp"
#include "tree/tree_engine.hpp"

namespace {

using vorn::Cancellation;
using vorn::Status;
using vorn::testing::bits;
using vorn::testing::HostNode;
using vorn::testing::Rng;

// Plays the host of one call: it counts the asks and answers stop from ask number stop_at onwards.
// The comparison is >= and not ==, so a call that asks again after being stopped still hears stop.
// caller is taken where the object is built, which in the sweep is the thread that runs the call.
struct StopAt {
    long asks = 0, stop_at = 0;
    std::thread::id caller = std::this_thread::get_id();
    bool off_caller = false;
    bool ask() {
        if (std::this_thread::get_id() != caller) off_caller = true;
        return ++asks >= stop_at;
    }
    // Cancellation is given the bool form and TreeControl the int form of the same ask; self is
    // the StopAt passed along as the host.
    static bool check(void *self) { return static_cast<StopAt *>(self)->ask(); }
    static int c_check(void *self) { return static_cast<StopAt *>(self)->ask() ? 1 : 0; }
};

// With a zero interval the number of asks follows the polls and not the clock, which lets the
// sweep reach each poll in turn.
constexpr auto every_poll = std::chrono::steady_clock::duration::zero();
// Bounds the sweep, so a call that is stopped at every k fails the test rather than looping on.
constexpr long most_asks = 100000;

// Calls attempt(host) with the host stopping at ask k = 1, 2, ...; attempt
// returns true when the call finished. Returns the asks of the finished call.
int failures_so_far() {
    // gtest records failed parts here and nothing for an expectation that holds, so a rise in the
    // count means a new failure. It needs a running test, as current_test_info is null outside
    // one.
    return testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// Runs the call afresh with a new StopAt for each k. A call that asks 5 times is stopped for k = 1
// to 5 and finishes for k = 6 with host.asks at 5, so 6 is returned, one more than the asks. The
// work grows faster than the number of asks, since each run gets one ask further than the last.
template <typename Attempt>
long stop_at_every_ask(const std::string &what, Attempt &&attempt) {
    const int failures = failures_so_far();
    for (long k = 1; k < most_asks; ++k) {
        StopAt host;
        host.stop_at = k;
        const bool finished = attempt(host);
        EXPECT_FALSE(host.off_caller) << what << ": the host was asked on another thread";
        if (finished) {
            // At k asks or more the host has said stop, so a call that still finishes has ignored
            // it.
            EXPECT_LT(host.asks, k) << what;
            return k;
        }
        if (failures_so_far() != failures) return k;  // one report per sweep
    }
    ADD_FAILURE() << what << ": still stopped after " << most_asks << " asks";
    return most_asks;
}

TEST(Cancellation, TheTreeStopsAtEveryAskAndOtherwiseGrowsTheSameTree) {
    Rng rng(vorn::testing::case_seed(404));
    struct Case {
        std::int32_t kind;
        bool subsets;
    };
    // Kind 0 is a continuous table; 3 and 4 are category counts, the last one with subset splits.
    for (const Case c : {Case{0, false}, Case{3, false}, Case{4, true}}) {
        const HostNode node = c.kind == 0
                                  ? vorn::testing::make_continuous(vorn::testing::Continuous::normal, rng, 300, 3)
                                  : vorn::testing::make_categorical(vorn::testing::Categorical::uniform, rng, 300, 3,
                                                                    c.kind);
        vorn::tree::TreeControl control;
        control.kind = c.kind;
        control.min_size = 3;
        control.max_depth = 4;
        control.worker_work = 0.0;
        control.check_interval = every_poll;
        if (c.subsets) control.factor_splits.assign(3, vorn::tree::FactorSplit::subset);
        vorn::tree::GrownTree expected;
        std::string message;
        // Grown before cancelled and host are set, so this is the unstopped answer for all four
        // thread counts.
        ASSERT_EQ(vorn::tree::grow_tree(node.data.data(), node.n, node.p, control, expected, message), Status::ok);
        for (const std::int32_t threads : {1, 2, 3, 8}) {
            control.threads = threads;
            const std::string what = "kind " + std::to_string(c.kind) + (c.subsets ? " subsets" : "") +
                                     ", threads " + std::to_string(threads);
            const long asks = stop_at_every_ask(what, [&](StopAt &host) {
                // A copy, so that control itself does not keep a pointer to a StopAt that ends
                // with its attempt.
                vorn::tree::TreeControl stopped = control;
                stopped.cancelled = &StopAt::c_check;
                stopped.host = &host;
                // New for each attempt, so nodes or leaves found after a cancelled call can only
                // come from that call.
                vorn::tree::GrownTree tree;
                const Status status = vorn::tree::grow_tree(node.data.data(), node.n, node.p, stopped, tree, message);
                if (status == Status::cancelled) {
                    EXPECT_TRUE(tree.nodes.empty() && tree.leaf_of.empty()) << what;
                    return false;
                }
                // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this
                // lambda must return a bool.
                EXPECT_EQ(status, Status::ok) << what << ": " << message;
                EXPECT_EQ(vorn::testing::tree_difference(tree, expected), "") << what;
                return true;
            });
            // A k above 20 means that at least 20 runs were stopped; a tree that hardly polled
            // would pass the checks above with little tested.
            EXPECT_GT(asks, 20) << what << ": too few points where the call can stop";
        }
    }
}

// A tree of a mixed table (the mixed search on the call's workers) and the
// mixed search of one node stop at every ask too.
TEST(Cancellation, TheMixedTreeAndSearchStopAtEveryAsk) {
    Rng rng(vorn::testing::case_seed(407));
    const vorn::testing::MixedTable t = vorn::testing::make_mixed(vorn::testing::Mixed::latent_classes, rng, 300, 5);
    vorn::tree::TreeControl control;
    control.variable_kinds = t.kinds;
    control.variable_categories = t.categories;
    control.min_size = 3;
    control.max_depth = 4;
    control.worker_work = 0.0;
    control.check_interval = every_poll;
    vorn::tree::GrownTree expected;
    std::string message;
    ASSERT_EQ(vorn::tree::grow_tree(t.node.data.data(), t.node.n, t.node.p, control, expected, message), Status::ok);
    for (const std::int32_t threads : {1, 2, 3, 8}) {
        control.threads = threads;
        const std::string what = "mixed tree, threads " + std::to_string(threads);
        const long asks = stop_at_every_ask(what, [&](StopAt &host) {
            vorn::tree::TreeControl stopped = control;
            stopped.cancelled = &StopAt::c_check;
            stopped.host = &host;
            vorn::tree::GrownTree tree;
            const Status status = vorn::tree::grow_tree(t.node.data.data(), t.node.n, t.node.p, stopped, tree, message);
            if (status == Status::cancelled) {
                EXPECT_TRUE(tree.nodes.empty() && tree.leaf_of.empty()) << what;
                return false;
            }
            EXPECT_EQ(status, Status::ok) << what << ": " << message;
            EXPECT_EQ(vorn::testing::tree_difference(tree, expected), "") << what;
            return true;
        });
        EXPECT_GT(asks, 20) << what << ": too few points where the call can stop";
    }
    // The searches below overwrite this buffer in turn; the comparisons use only the answer's
    // variable and criterion.
    std::vector<vorn::LevelSide> sides(static_cast<std::size_t>(t.largest_categories()));
    const vorn::testing::CategoricalLevelOrdering ordering(t);
    // The expected answer comes from the straightforward search, so a finished mixed_split is held
    // to the bits of a separate implementation.
    const vorn::MixedAnswer expected_split = vorn::mixed_reference_split(t.data(), t.vars(), 2, &ordering, sides.data());
    for (const std::int32_t threads : {1, 3}) {
        const std::string what = "mixed split, threads " + std::to_string(threads);
        const long asks = stop_at_every_ask(what, [&](StopAt &host) {
            Cancellation cancellation(&StopAt::check, &host, every_poll);
            // Declared after cancellation, whose address it takes: locals end in reverse order, so
            // the pool is gone before the cancellation is.
            vorn::WorkerPool pool(threads, &cancellation, 0.0);
            vorn::MixedSearchOptions options;
            options.workers = vorn::Workers(&pool, threads);
            const vorn::MixedAnswer answer = vorn::mixed_split(t.data(), t.vars(), options, &ordering, sides.data());
            if (answer.split.status == Status::cancelled) return false;
            EXPECT_EQ(answer.split.variable, expected_split.split.variable) << what;
            EXPECT_EQ(bits(answer.split.criterion), bits(expected_split.split.criterion)) << what;
            return true;
        });
        // Asked of one thread only: k above p = 5 means at least five stopped runs, as many as
        // there are variables.
        if (threads == 1) EXPECT_GT(asks, t.node.p) << what;
    }
    // The straightforward mixed search, asked between candidates.
    const vorn::testing::MixedTable small = vorn::testing::make_mixed(vorn::testing::Mixed::ties, rng, 40, 3);
    const vorn::testing::CategoricalLevelOrdering small_ordering(small);
    std::vector<vorn::LevelSide> small_sides(static_cast<std::size_t>(small.largest_categories()));
    const vorn::MixedAnswer small_expected =
        vorn::mixed_reference_split(small.data(), small.vars(), 2, &small_ordering, small_sides.data());
    // Here both answers come from mixed_reference_split, first without a cancellation and now with
    // one, so the check is that being asked does not change the result.
    const long asks = stop_at_every_ask("straightforward mixed split", [&](StopAt &host) {
        Cancellation cancellation(&StopAt::check, &host, every_poll);
        const vorn::MixedAnswer answer =
            vorn::mixed_reference_split(small.data(), small.vars(), 2, &small_ordering, small_sides.data(), vorn::NanValues::not_missing,
                                        &cancellation);
        if (answer.split.status == Status::cancelled) return false;
        EXPECT_EQ(bits(answer.split.criterion), bits(small_expected.split.criterion));
        return true;
    });
    EXPECT_GT(asks, small.node.n);
}

TEST(Cancellation, TheSplitSearchesStopAtEveryAsk) {
    Rng rng(vorn::testing::case_seed(405));
    const HostNode continuous = vorn::testing::make_continuous(vorn::testing::Continuous::tie_patterns, rng, 400, 4);
    const HostNode coded = vorn::testing::make_categorical(vorn::testing::Categorical::biased, rng, 400, 4, 5);
    for (const auto &searched : {std::pair{&continuous, 0}, std::pair{&coded, 5}})
        for (const std::int32_t threads : {1, 3}) {
            const HostNode *node = searched.first;
            const std::int32_t kind = searched.second;
            // reference_split is the straightforward search, so the fast one must match its
            // variable, threshold and criterion on 1 and on 3 threads.
            const vorn::SplitAnswer expected = vorn::reference_split(node->data.data(), node->n, node->p, kind);
            const std::string what = "kind " + std::to_string(kind) + ", threads " + std::to_string(threads);
            const long asks = stop_at_every_ask("fast split, " + what, [&](StopAt &host) {
                Cancellation cancellation(&StopAt::check, &host, every_poll);
                vorn::SearchOptions options{2, threads, &cancellation, 0.0};
                const vorn::SplitAnswer answer = vorn::fast_split(node->data.data(), node->n, node->p, kind, nullptr, options);
                if (answer.status == Status::cancelled) return false;
                EXPECT_EQ(answer.variable, expected.variable) << what;
                EXPECT_EQ(bits(answer.threshold), bits(expected.threshold)) << what;
                EXPECT_EQ(bits(answer.criterion), bits(expected.criterion)) << what;
                return true;
            });
            // On one thread, at least one ask per variable: each is a unit of the search.
            if (threads == 1) EXPECT_GT(asks, node->p) << what;
        }
    // The straightforward search, asked between cuts.
    const HostNode small = vorn::testing::make_continuous(vorn::testing::Continuous::normal, rng, 40, 2);
    const vorn::SplitAnswer expected = vorn::reference_split(small.data.data(), small.n, small.p, 0);
    const long asks = stop_at_every_ask("straightforward split", [&](StopAt &host) {
        Cancellation cancellation(&StopAt::check, &host, every_poll);
        const vorn::SplitAnswer answer = vorn::reference_split(small.data.data(), small.n, small.p, 0, 2, &cancellation);
        if (answer.status == Status::cancelled) return false;
        EXPECT_EQ(bits(answer.criterion), bits(expected.criterion));
        return true;
    });
    // The table has 40 rows and 2 variables, so asking once per variable would give k = 3 and
    // fail; passing 40 takes polls between the cuts.
    EXPECT_GT(asks, small.n);
}

TEST(Cancellation, TheMutualInformationStopsBetweenPairs) {
    Rng rng(vorn::testing::case_seed(406));
    const std::int32_t n = 200, p = 6, k = 4;
    const HostNode codes = vorn::testing::make_categorical(vorn::testing::Categorical::uniform, rng, n, p, k);
    std::vector<double> expected(p * p);
    ASSERT_EQ(vorn::mutual_information(codes.data.data(), p, n, k, expected.data()), Status::ok);
    const long asks = stop_at_every_ask("mutual information", [&](StopAt &host) {
        Cancellation cancellation(&StopAt::check, &host, every_poll);
        // Filled with -1 so that a cell the call left unwritten shows up as a difference from the
        // expected value.
        std::vector<double> result(p * p, -1.0);
        const Status status = vorn::mutual_information(codes.data.data(), p, n, k, result.data(),
                                                       vorn::JointCounting::automatic, &cancellation);
        if (status == Status::cancelled) return false;
        EXPECT_EQ(status, Status::ok);
        // Compares bytes, so -0 against +0 counts as a difference.
        EXPECT_EQ(std::memcmp(result.data(), expected.data(), result.size() * sizeof(double)), 0);
        return true;
    });
    // An exact count: 6 variables make 6 * 5 / 2 = 15 pairs with one ask each, and the sweep
    // returns one more, 16. Adding or dropping a poll in mutual_information fails here.
    EXPECT_EQ(asks, p * (p - 1) / 2 + 1);
}

}  // namespace
