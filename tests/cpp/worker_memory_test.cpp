// Workers are granted by the memory their scratch takes: under an
// address-space limit that holds one worker's scratch and not hundreds, any
// thread count gives the one-thread answer, bit for bit, never a refusal.
// Each case runs in a child process, which sets the limit on itself.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bits.hpp"
#include "split/search_dispatch.hpp"
#include "split_families.hpp"
#include "tree/tree_engine.hpp"
#include "tree/tree_memory.hpp"
#include "vorn.h"

namespace {

using vorn::testing::bits;
using vorn::testing::HostNode;

// The process's address space now, in bytes (0 where it cannot be read).
double address_space() {
    std::FILE *statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0.0;
    unsigned long pages = 0;
    const int read = std::fscanf(statm, "%lu", &pages);
    std::fclose(statm);
    return read == 1 ? static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE)) : 0.0;
}

// Limits the address space to what the process holds plus `room` bytes.
void limit_address_space(double room) {
    const auto limit = static_cast<rlim_t>(address_space() + room);
    const rlimit bounds{limit, limit};
    if (address_space() == 0.0 || setrlimit(RLIMIT_AS, &bounds) != 0) _exit(3);
}

bool same(const vorn::SplitAnswer &a, const vorn::SplitAnswer &b) {
    return !a.refused() && a.variable == b.variable && bits(a.threshold) == bits(b.threshold) &&
           bits(a.criterion) == bits(b.criterion);
}

HostNode normal_node(std::int32_t n, std::int32_t p) {
    vorn::testing::Rng rng(512);
    return vorn::testing::make_continuous(vorn::testing::Continuous::normal, rng, n, p);
}

#if defined(VORN_SANITIZED)
// The sanitizers reserve address space far beyond any limit worth setting.
TEST(WorkerMemory, DISABLED_NeedsAnUnsanitizedBuild) {}
#else
// 60,000 x 10: one worker's scratch takes about 20 MB, each further one
// about 8 MB besides its thread's stack; 300 MB hold one, not hundreds.
TEST(WorkerMemory, ThreadCountsBeyondTheMemoryGiveTheOneThreadAnswer) {
    const HostNode node = normal_node(60000, 10);
    vorn::SearchOptions one;
    const vorn::SplitAnswer expected = vorn::fast_split(node.data.data(), node.n, node.p, 0, nullptr, one);
    ASSERT_FALSE(expected.refused());
    // The search asked for 512 workers directly: fewer are granted as their
    // scratch cannot be had.
    const auto many_workers = [&] {
        limit_address_space(300e6);
        vorn::SearchOptions many;
        many.threads = 512;
        vorn::SearchStats stats;
        const vorn::SplitAnswer answer = vorn::fast_split(node.data.data(), node.n, node.p, 0, &stats, many);
        std::fprintf(stderr, "granted %d workers\n", stats.workers);
        _exit(same(answer, expected) && stats.fast_path && stats.workers < 512 ? 0 : 1);
    };
    EXPECT_EXIT(many_workers(), ::testing::ExitedWithCode(0), "granted");
    // split and surr with VORN_THREADS far beyond the machine's.
    for (const char *threads : {"512", "99999"}) {
        const auto entry_points = [&] {
            setenv("VORN_THREADS", threads, 1);
            limit_address_space(300e6);
            const std::int32_t n = node.n, p = node.p, kind = 0;
            vorn::SplitAnswer by_split, by_surr;
            by_split.variable = by_surr.variable = 0;
            split(node.data.data(), &n, &p, &kind, &by_split.threshold, &by_split.variable, &by_split.criterion);
            surr(node.data.data(), &n, &p, &kind, nullptr, &by_surr.threshold, &by_surr.variable, &by_surr.criterion);
            _exit(same(by_split, expected) && same(by_surr, expected) ? 0 : 1);
        };
        EXPECT_EXIT(entry_points(), ::testing::ExitedWithCode(0), "") << "VORN_THREADS=" << threads;
    }
}

// The tree engine likewise: asked for 512 threads under the limit, it grows
// the one-thread tree.
TEST(WorkerMemory, TheEngineGrowsTheOneThreadTreeUnderTheLimit) {
    const HostNode node = normal_node(60000, 10);
    vorn::tree::TreeControl control;
    control.threads = 1;
    vorn::tree::GrownTree expected;
    std::string message;
    ASSERT_EQ(vorn::tree::grow_tree(node.data.data(), node.n, node.p, control, expected, message),
              vorn::Status::ok);
    const auto many_threads = [&] {
        limit_address_space(300e6);
        vorn::tree::TreeControl many = control;
        many.threads = 512;
        vorn::tree::GrownTree tree;
        std::string why;
        const bool grown = vorn::tree::grow_tree(node.data.data(), node.n, node.p, many, tree, why) ==
                           vorn::Status::ok;
        bool equal = grown && tree.nodes.size() == expected.nodes.size() && tree.leaf_of == expected.leaf_of;
        for (std::size_t i = 0; equal && i < tree.nodes.size(); ++i)
            equal = bits(tree.nodes[i].split_criterion) == bits(expected.nodes[i].split_criterion) &&
                    tree.nodes[i].variable == expected.nodes[i].variable;
        _exit(equal ? 0 : 1);
    };
    EXPECT_EXIT(many_threads(), ::testing::ExitedWithCode(0), "");
}
#endif

#if !defined(VORN_SANITIZED)
// The sanitizers' shadow memory and quarantine are resident memory of their own.

// The peak resident memory a call adds, from a fresh peak (Linux resets it
// through /proc/self/clear_refs); -1 where it cannot be read.
template <typename Call>
double added_peak_bytes(Call &&call) {
    const auto status_kb = [](const char *field) {
        std::FILE *status = std::fopen("/proc/self/status", "r");
        if (status == nullptr) return -1.0;
        char line[256];
        double kb = -1.0;
        const std::size_t length = std::strlen(field);
        while (std::fgets(line, sizeof line, status) != nullptr)
            if (std::strncmp(line, field, length) == 0) kb = std::atof(line + length);
        std::fclose(status);
        return kb;
    };
    std::FILE *clear = std::fopen("/proc/self/clear_refs", "w");
    if (clear == nullptr) return -1.0;
    const bool reset = std::fputs("5", clear) >= 0;
    if (std::fclose(clear) != 0 || !reset) return -1.0;
    const double before = status_kb("VmRSS:");
    call();
    const double peak = status_kb("VmHWM:");
    return before < 0.0 || peak < 0.0 ? -1.0 : (peak - before) * 1024.0;
}

// Whatever the thread count, a search of one node and a tree hold at most
// six tables of the n x p doubles beside the data (and a few megabytes of
// the threads' own), where one worker's scratch fits: asked for 64 threads,
// every one of them granted by work, they take fewer as the memory binds.
TEST(WorkerMemory, EverySearchStaysWithinSixTablesOfTheDataOnAnyThreadCount) {
    for (const std::int32_t p : {3, 10, 24}) {
        const HostNode node = normal_node(1000000, p);
        const double cap = 6.0 * 8.0 * node.n * p, room = 16e6;
        for (const bool tree : {false, true}) {
            const auto measured = [&] {
                const double added = added_peak_bytes([&] {
                    if (tree) {
                        vorn::tree::TreeControl control;
                        control.max_depth = 3;
                        control.threads = 64;
                        control.worker_work = 0.0;
                        vorn::tree::GrownTree grown;
                        std::string message;
                        if (vorn::tree::grow_tree(node.data.data(), node.n, node.p, control, grown, message) !=
                            vorn::Status::ok)
                            _exit(2);
                        return;
                    }
                    vorn::SearchOptions options;
                    options.threads = 64;
                    options.worker_work = 0.0;
                    if (vorn::fast_split(node.data.data(), node.n, node.p, 0, nullptr, options).refused()) _exit(2);
                });
                std::fprintf(stderr, "added %.0f MB of a cap of %.0f MB\n", added / 1e6, cap / 1e6);
                _exit(added >= 0.0 && added <= cap + room ? 0 : 1);
            };
            EXPECT_EXIT(measured(), ::testing::ExitedWithCode(0), "added") << (tree ? "tree" : "split") << ", p = " << p;
        }
    }
}

#endif

// A refusal for memory says how many bytes the tree needs: a limit below
// its tables refuses it, and the message names about the bytes a grown tree
// of the same data holds at its peak.
#if !defined(VORN_SANITIZED)
TEST(WorkerMemory, TheEnginesRefusalNamesTheBytesItNeeds) {
    const HostNode node = normal_node(400000, 8);
    vorn::tree::TreeControl control;
    const double needed = vorn::tree::TreeMemory::bytes_needed(node.n, node.p, control, 1);
    const auto limited = [&] {
        limit_address_space(needed / 4);
        vorn::tree::GrownTree tree;
        std::string message;
        const bool refused = vorn::tree::grow_tree(node.data.data(), node.n, node.p, control, tree, message) ==
                             vorn::Status::out_of_memory;
        std::fprintf(stderr, "%s\n", message.c_str());
        _exit(refused ? 0 : 1);
    };
    EXPECT_EXIT(limited(), ::testing::ExitedWithCode(0), "the tree needs about [0-9.]+ MB \\([0-9]+ bytes\\) of memory");
}
#endif

}  // namespace
