// critR under allocation failure. The library's objects are linked into this
// executable with malloc, calloc, realloc and free wrapped (ld --wrap), so
// that each allocation a call makes can be made to fail in turn and every
// block it takes can be seen released.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bits.hpp"
#include "foundation/one_based.hpp"
#include "vorn.h"

namespace {

// The test's allocator state: counted only while armed, so that nothing the
// test framework allocates between calls is counted.
struct AllocationLedger {
    bool armed = false;
    long attempts = 0;  // requests of at least one byte
    long fail_at = -1;  // the attempt that fails, counted from 0; -1 for none
    long live = 0;      // blocks taken while armed and not yet released
};
AllocationLedger ledger;

// While armed, a request of zero bytes always yields null, as an allocator
// may: that is no failure, and the call must go on as usual.
bool refuse_this_request(std::size_t bytes) {
    if (!ledger.armed) return false;
    if (bytes == 0) return true;
    return ledger.attempts++ == ledger.fail_at;
}

}  // namespace

extern "C" {
void *__real_malloc(std::size_t);
void *__real_calloc(std::size_t, std::size_t);
void *__real_realloc(void *, std::size_t);
void __real_free(void *);

void *__wrap_malloc(std::size_t bytes) {
    if (refuse_this_request(bytes)) return nullptr;
    void *block = __real_malloc(bytes);
    if (ledger.armed && block != nullptr) ++ledger.live;
    return block;
}
void *__wrap_calloc(std::size_t count, std::size_t size) {
    if (refuse_this_request(count * size)) return nullptr;
    void *block = __real_calloc(count, size);
    if (ledger.armed && block != nullptr) ++ledger.live;
    return block;
}
// realloc to zero bytes is left to the allocator: what it frees is its own choice.
void *__wrap_realloc(void *old, std::size_t bytes) {
    if (bytes != 0 && refuse_this_request(bytes)) return nullptr;
    void *block = __real_realloc(old, bytes);
    if (ledger.armed && block != nullptr && old == nullptr) ++ledger.live;
    return block;
}
void __wrap_free(void *block) {
    if (ledger.armed && block != nullptr) --ledger.live;
    __real_free(block);
}
}

namespace {

using ::testing::ExitedWithCode;
using vorn::testing::bits;

// A NaN with a payload of its own: a result still holding it was not written.
const double untouched = std::bit_cast<double>(std::uint64_t{0x7ff80000deadbeefULL});

struct Call {
    std::string name;
    std::int32_t n, p, kind, divisor;
    std::vector<double> data;  // column-major n x p
};

struct Outcome {
    double result;
    long attempts;
    long live;
};

Outcome run_critR(const Call &call, long fail_at) {
    std::int32_t n = call.n, p = call.p, kind = call.kind, divisor = call.divisor;
    double result = untouched;
    ledger = {true, 0, fail_at, 0};
    critR(call.data.data(), &n, &p, &kind, &divisor, &result);
    const Outcome outcome{result, ledger.attempts, ledger.live};
    ledger.armed = false;
    return outcome;
}

std::vector<double> codes(std::mt19937_64 &random, std::size_t count, std::int32_t k) {
    std::uniform_int_distribution<std::int32_t> code(1, k);
    std::vector<double> data(count);
    for (double &x : data) x = code(random) + 0.5;
    return data;
}

std::vector<Call> calls() {
    std::mt19937_64 random(15);
    std::normal_distribution<double> normal;
    std::vector<double> continuous(40 * 3);
    for (double &x : continuous) x = normal(random);
    return {
        {"continuous", 40, 3, 0, 40, continuous},
        {"categorical, k = 2", 12, 4, 2, 12, codes(random, 12 * 4, 2)},
        {"categorical, k = 7", 30, 3, 7, 30, codes(random, 30 * 3, 7)},
        {"categorical, one variable", 5, 1, 3, 5, codes(random, 5, 3)},
        {"categorical, k above every code", 9, 2, 1000, 9, codes(random, 9 * 2, 4)},
        {"categorical, negative kind", 6, 2, -4, 6, codes(random, 6 * 2, 2)},
        {"categorical, no observations", 0, 2, 3, 1, {}},
        {"categorical, no variables", 4, 0, 3, 4, {}},
    };
}

// The straightforward computation: the tables as the host frame lays them
// out, then crit with its own entropy tables.
double expected_criterion(const Call &call) {
    std::vector<std::vector<double>> columns(std::size_t(call.p));
    std::vector<double *> table;
    for (std::int32_t v = 0; v < call.p; ++v) {
        columns[v].assign(call.data.begin() + std::ptrdiff_t(v) * call.n,
                          call.data.begin() + std::ptrdiff_t(v + 1) * call.n);
        table.push_back(columns[v].data());
    }
    return crit(table.data(), 1, call.n, call.p, call.kind, call.divisor);
}

TEST(CritRAllocation, EachFailingAllocationIsARefusalThatReleasesEverything) {
    for (const Call &call : calls()) {
        SCOPED_TRACE(call.name);
        const Outcome whole = run_critR(call, -1);
        EXPECT_SAME_BITS(whole.result, expected_criterion(call));
        EXPECT_EQ(whole.live, 0);
        ASSERT_GT(whole.attempts, 0);
        for (long fail_at = 0; fail_at < whole.attempts; ++fail_at) {
            const Outcome failed = run_critR(call, fail_at);
            EXPECT_EQ(bits(failed.result), bits(untouched)) << " allocation " << fail_at;
            EXPECT_EQ(failed.live, 0) << " allocation " << fail_at;
            EXPECT_LE(failed.attempts, whole.attempts) << " allocation " << fail_at;
        }
    }
}

TEST(CritRAllocation, CategoryTableIsOneBlockOfKPlusTwoDoubles) {
    // A table that cannot be expressed (k + 2 wraps to a negative count) is a
    // refusal too, where the exported routines take the fatal stop.
    std::mt19937_64 random(3);
    for (std::int32_t kind : {INT_MAX, INT_MAX - 1}) {
        SCOPED_TRACE(kind);
        const Call call{"huge k", 6, 2, kind, 6, codes(random, 12, 3)};
        const Outcome outcome = run_critR(call, -1);
        EXPECT_EQ(bits(outcome.result), bits(untouched));
        EXPECT_EQ(outcome.live, 0);
    }
    // One table for all variables: a categorical call takes one block more
    // than a continuous call of the same shape, whatever p is.
    for (std::int32_t p : {1, 5}) {
        const auto data = codes(random, std::size_t(8) * p, 3);
        const long continuous = run_critR({"", 8, p, 0, 8, data}, -1).attempts;
        EXPECT_EQ(run_critR({"", 8, p, 3, 8, data}, -1).attempts, continuous + 1) << " p = " << p;
    }
}

// Inside a death test's child: the next allocation of the library fails.
void fail_next_allocation() { ledger = AllocationLedger{true, 0, 0, 0}; }

std::string fatal_text(const std::string &message) {
    return "Numerical Recipes run-time error...\n" + message + "\n...now exiting to system...\n";
}

TEST(CritRAllocationDeathTest, ExportedRoutinesKeepTheFatalStop) {
    const double column[4] = {1, 2, 2, 1};
    double *const table[1] = {const_cast<double *>(column)};
    const auto message = ::testing::StrEq(fatal_text("allocation failure in dvector()"));
    EXPECT_EXIT(
        {
            fail_next_allocation();
            double h;
            entropy(vorn::one_based(column), 1, 4, 2, &h);
        },
        ExitedWithCode(1), message);
    EXPECT_EXIT(
        {
            fail_next_allocation();
            crit(table, 1, 4, 1, 2, 4);
        },
        ExitedWithCode(1), message);
    EXPECT_EXIT(crit(table, 1, 4, 1, INT_MAX, 4), ExitedWithCode(1), message);
}

}  // namespace
