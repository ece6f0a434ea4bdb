// The share that c additions of 1/N give, in order, starting from 0.0: the
// tests' own statement of how every share is formed.
#ifndef VORN_TESTS_REPEATED_SHARE_HPP
#define VORN_TESTS_REPEATED_SHARE_HPP

namespace vorn::testing {

inline double repeated_share(int additions, int total) {
    const double w = 1.0 / total;
    double share = 0.0;
    for (int i = 0; i < additions; ++i) share += w;
    return share;
}

}  // namespace vorn::testing

#endif
