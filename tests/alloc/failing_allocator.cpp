/*
 * Replaces the binary's allocation functions and forwards to glibc's __libc_ entry points, which
 * keeps the replacements from calling themselves. While armed, refuse_request numbers a request
 * and decides whether it fails; a block that glibc returns is entered by track, and untrack takes
 * it out again on release. They share one static State, which arm clears and disarm reads, so the
 * call being measured has to run between the two.
 */
#include "failing_allocator.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void __libc_free(void *block);
void *__libc_memalign(std::size_t alignment, std::size_t size);
}

namespace vorn::alloc_test {
namespace {

// Blocks made while armed, by address: open addressing with tombstones,
// fixed size, so that tracking never allocates.
constexpr std::size_t slots = std::size_t{1} << 18;
void *const tombstone = reinterpret_cast<void *>(std::uintptr_t{1});

struct State {
    bool armed = false;
    long fail_at = 0;
    Shortage shortage = Shortage::only_kth;
    long allocations = 0;
    bool forced = false;
    long live = 0;
    std::size_t live_bytes = 0, peak_bytes = 0;
    void *blocks[slots];
    std::size_t sizes[slots];
};
State state;

std::size_t slot_of(const void *block) {
    // Drops the four low bits, which are zero in 16-byte aligned blocks. The multiplier is odd and
    // slots is a power of two, so such blocks less than 4 MiB apart start at different slots.
    return (reinterpret_cast<std::uintptr_t>(block) >> 4) * 0x9e3779b97f4a7c15ull % slots;
}

void track(void *block, std::size_t size) {
    if (!state.armed || block == nullptr) return;
    for (std::size_t s = slot_of(block);; s = (s + 1) % slots)
        if (state.blocks[s] == nullptr || state.blocks[s] == tombstone) {
            state.blocks[s] = block;
            state.sizes[s] = size;
            ++state.live;
            state.live_bytes += size;
            if (state.live_bytes > state.peak_bytes) state.peak_bytes = state.live_bytes;
            return;
        }
}

// Blocks made before arming are not in the table and pass through.
void untrack(void *block) {
    // armed is not tested here, so a block made while armed still leaves the table if it is freed
    // after disarm.
    if (block == nullptr || state.live == 0) return;
    for (std::size_t s = slot_of(block); state.blocks[s] != nullptr; s = (s + 1) % slots)
        if (state.blocks[s] == block) {
            // A null here would end later searches too early: if A and B both hash to slot 7, B
            // sits in slot 8, and freeing A must leave slot 7 passable for B to be found.
            state.blocks[s] = tombstone;
            --state.live;
            state.live_bytes -= state.sizes[s];
            return;
        }
}

// Counts one allocation request; true when it is to fail.
bool refuse_request() {
    if (!state.armed) return false;
    ++state.allocations;
    const long k = state.fail_at, a = state.allocations;
    bool fail = false;
    switch (state.shortage) {
    case Shortage::only_kth: fail = a == k; break;
    case Shortage::kth_onwards: fail = a >= k; break;
    // With k = 3 requests 1 and 3 fail; with k = 1 just the first does.
    case Shortage::first_and_kth: fail = a == 1 || a == k; break;
    }
    state.forced |= fail;
    return fail;
}

void *aligned(std::size_t alignment, std::size_t size) {
    if (refuse_request()) return nullptr;
    void *block = __libc_memalign(alignment, size);
    track(block, size);
    return block;
}

}  // namespace

void arm(long fail_at, Shortage shortage) {
    // The sizes need no clearing, as one is read only for a slot whose address matched.
    for (std::size_t s = 0; s < slots; ++s) state.blocks[s] = nullptr;
    state.fail_at = fail_at;
    state.shortage = shortage;
    state.allocations = 0;
    state.forced = false;
    state.live = 0;
    state.live_bytes = 0;
    state.peak_bytes = 0;
    state.armed = true;
}

ArmedCall disarm() {
    state.armed = false;
    // reached is false when the call made too few requests: with fail_at 5 and 4 requests there
    // was no fifth one to fail.
    return {state.allocations, state.forced, state.allocations >= state.fail_at, state.live,
            state.live_bytes, state.peak_bytes};
}

}  // namespace vorn::alloc_test

using vorn::alloc_test::refuse_request;
using vorn::alloc_test::track;
using vorn::alloc_test::untrack;

extern "C" {

void *malloc(std::size_t size) {
    if (refuse_request()) return nullptr;
    void *block = __libc_malloc(size);
    track(block, size);
    return block;
}

void *calloc(std::size_t count, std::size_t size) {
    if (refuse_request()) return nullptr;
    void *block = __libc_calloc(count, size);
    // The product can wrap only where glibc has refused the request, and track ignores the null.
    track(block, count * size);
    return block;
}

// A failed realloc leaves the old block in place, as glibc's does.
void *realloc(void *block, std::size_t size) {
    if (block == nullptr) return malloc(size);
    if (size == 0) {
        untrack(block);
        return __libc_realloc(block, 0);
    }
    if (refuse_request()) return nullptr;
    void *moved = __libc_realloc(block, size);
    if (moved != nullptr) {
        // Taking the old entry out first keeps the peak from counting both: growing a lone
        // 100-byte block to 300 peaks at 300, not 400.
        untrack(block);
        track(moved, size);
    }
    return moved;
}

void free(void *block) {
    untrack(block);
    __libc_free(block);
}

int posix_memalign(void **result, std::size_t alignment, std::size_t size) {
    void *block = vorn::alloc_test::aligned(alignment, size);
    if (block == nullptr) return ENOMEM;
    *result = block;
    return 0;
}

void *aligned_alloc(std::size_t alignment, std::size_t size) { return vorn::alloc_test::aligned(alignment, size); }
void *memalign(std::size_t alignment, std::size_t size) { return vorn::alloc_test::aligned(alignment, size); }
void *valloc(std::size_t size) { return vorn::alloc_test::aligned(4096, size); }
// Rounds up to whole 4096-byte units: 1 becomes 4096 and 4097 becomes 8192.
void *pvalloc(std::size_t size) { return vorn::alloc_test::aligned(4096, (size + 4095) & ~std::size_t{4095}); }

}
