// The rule of a cut as the tree reports it: value < cutpoint goes left, or
// value <= cutpoint when inclusive. It sends exactly the cut's left child
// left, also where the midpoint threshold rounds to one of the two values at
// the cut.
#ifndef VORN_TREE_CUT_POINT_HPP
#define VORN_TREE_CUT_POINT_HPP

namespace vorn::tree {

struct CutPoint {
    double cutpoint;
    bool inclusive;
};

// a < b are the values at the cut, t the midpoint threshold, which may round
// to either of them.
inline CutPoint cut_point(double a, double b, double t) {
    if (a < t && t < b) return {t, false};
    if (t == b) return {b, false};
    return {a, true};
}

}  // namespace vorn::tree

#endif
