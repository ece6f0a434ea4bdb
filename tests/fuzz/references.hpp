// The straightforward implementations the harnesses hold the library to.
// They are internal C++ routines: this is the one place that names where
// they live.
#ifndef VORN_TESTS_FUZZ_REFERENCES_HPP
#define VORN_TESTS_FUZZ_REFERENCES_HPP

#include "mutual_information/reference_mutual_information.hpp"
#include "split/reference_search.hpp"

namespace vorn::fuzz {

using vorn::reference_im;
using vorn::reference_split;
using vorn::SplitAnswer;

}  // namespace vorn::fuzz

#endif
