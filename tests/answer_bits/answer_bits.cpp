// Prints the bits of the host entry points' answers on the seeded split
// families, one line per call, from the library whose path it is given. Two
// builds of the library (two compilers, or the vector clones against the
// baseline code alone) give the same answers when their outputs are equal.
#include <dlfcn.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "split_families.hpp"

namespace {

using vorn::testing::Categorical;
using vorn::testing::Continuous;
using vorn::testing::HostNode;
using vorn::testing::Rng;

using CritR = void(const double *, const int32_t *, const int32_t *, const int32_t *,
                   const int32_t *, double *);
using Split = void(const double *, const int32_t *, const int32_t *, const int32_t *, double *,
                   int32_t *, double *);
using Surr = void(const double *, const int32_t *, const int32_t *, const int32_t *,
                  const void *, double *, int32_t *, double *);
using Im = void(const double *, const int32_t *, const int32_t *, const int32_t *, double *);

// Pointers into the loaded library. entry leaves a null where a symbol is missing, and main checks
// all four before the first call.
struct EntryPoints {
    CritR *critR;
    Split *split;
    Surr *surr;
    Im *im;
};

// Printing the bits keeps NaN payloads and the last binary digit, which a rounded decimal could
// lose; unsigned long long is the type that %llx expects.
unsigned long long hex(double x) { return std::bit_cast<std::uint64_t>(x); }

void print_split(const EntryPoints &lib, const HostNode &node, std::int32_t kind) {
    double threshold = 0.0, criterion = 0.0;
    std::int32_t variable = 0;
    lib.split(node.data.data(), &node.n, &node.p, &kind, &threshold, &variable, &criterion);
    std::printf(" split %016llx %d %016llx", hex(threshold), variable, hex(criterion));
    // split and surr write to the same variables, so they are reset; otherwise a surr that left
    // one unset would print split's answer.
    threshold = criterion = 0.0;
    variable = 0;
    lib.surr(node.data.data(), &node.n, &node.p, &kind, nullptr, &threshold, &variable, &criterion);
    std::printf(" surr %016llx %d %016llx", hex(threshold), variable, hex(criterion));
}

void print_criteria(const EntryPoints &lib, const HostNode &node, std::int32_t kind) {
    // The node is scored with divisor 1 and with divisor n, so a line holds two critR answers even
    // where n is 1.
    for (const std::int32_t divisor : {1, node.n}) {
        double result = 0.0;
        lib.critR(node.data.data(), &node.n, &node.p, &kind, &divisor, &result);
        std::printf(" critR %016llx", hex(result));
    }
}

void print_mutual_information(const EntryPoints &lib, const HostNode &node, std::int32_t k) {
    std::vector<double> result(static_cast<std::size_t>(node.p) * node.p, 0.0);
    // im takes p before n, the reverse of the other entry points.
    lib.im(node.data.data(), &node.p, &node.n, &k, result.data());
    std::printf(" im");
    for (const double x : result) std::printf(" %016llx", hex(x));
}

void continuous_families(const EntryPoints &lib, long per_family) {
    // One generator with a fixed seed feeds the cases in turn, so two runs see the same nodes. An
    // extra draw, or draws in another order, would change the cases that follow, and outputs from
    // before and after such a change could not be compared.
    Rng rng(20261223);
    for (int f = 0; f < static_cast<int>(Continuous::count); ++f)
        for (long c = 0; c < per_family; ++c) {
            const auto family = static_cast<Continuous>(f);
            const std::int32_t n = vorn::testing::node_size(rng, 600);
            const std::int32_t p = 1 + rng.below(10);
            const HostNode node = vorn::testing::make_continuous(family, rng, n, p);
            // The family, case number and sizes lead the line, so a difference between two outputs
            // names the node it came from.
            std::printf("%s %ld n=%d p=%d", name(family), c, n, p);
            // Kind 0 goes with continuous data; the categorical families pass their category count
            // k instead.
            print_criteria(lib, node, 0);
            print_split(lib, node, 0);
            std::printf("\n");
        }
}

void categorical_families(const EntryPoints &lib, long per_family) {
    Rng rng(20261224);
    for (int f = 0; f < static_cast<int>(Categorical::count); ++f)
        for (long c = 0; c < per_family; ++c) {
            const auto family = static_cast<Categorical>(f);
            const std::int32_t k = 1 + rng.below(8);
            const std::int32_t n = vorn::testing::node_size(rng, 400);
            const std::int32_t p = 1 + rng.below(8);
            const HostNode node = vorn::testing::make_categorical(family, rng, n, p, k);
            std::printf("%s %ld n=%d p=%d k=%d", name(family), c, n, p, k);
            print_criteria(lib, node, k);
            print_split(lib, node, k);
            print_mutual_information(lib, node, k);
            std::printf("\n");
        }
}

template <typename F>
F *entry(void *library, const char *name) {
    void *symbol = dlsym(library, name);
    // Reports the name and carries on, so one run lists all the missing symbols before main gives
    // up.
    if (symbol == nullptr) std::fprintf(stderr, "answer_bits: no %s\n", name);
    return reinterpret_cast<F *>(symbol);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: answer_bits path/to/libvorn.so\n");
        return 2;
    }
    // RTLD_NOW resolves the library's undefined functions here, so a missing one is an error
    // before any output instead of ending the run midway.
    void *library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "answer_bits: %s\n", dlerror());
        return 2;
    }
    const EntryPoints lib{entry<CritR>(library, "critR"), entry<Split>(library, "split"),
                          entry<Surr>(library, "surr"), entry<Im>(library, "im")};
    if (!lib.critR || !lib.split || !lib.surr || !lib.im) return 2;
    // 40 and 60 are cases per family, not totals.
    continuous_families(lib, 40);
    categorical_families(lib, 60);
    return 0;
}
