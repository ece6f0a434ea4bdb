/*
 * Runs nrerror and the vector allocators in death-test children and matches the whole of standard
 * error and exit status 1, since neither may return to its caller here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include "vorn.h"

namespace {

using ::testing::ExitedWithCode;

std::string fatal_text(const std::string &message) {
    return "Numerical Recipes run-time error...\n" + message + "\n...now exiting to system...\n";
}

TEST(FatalErrorDeathTest, WritesThreeLinesAndExitsWithStatusOne) {
    EXPECT_EXIT(nrerror("something went wrong"), ExitedWithCode(1),
                ::testing::StrEq(fatal_text("something went wrong")));
    EXPECT_EXIT(nrerror(""), ExitedWithCode(1), ::testing::StrEq(fatal_text("")));
    // The message is never taken as a format.
    EXPECT_EXIT(nrerror("100% %s %d %n"), ExitedWithCode(1),
                ::testing::StrEq(fatal_text("100% %s %d %n")));
}

TEST(FatalErrorDeathTest, ExitHandlersRun) {
    // The handler is registered inside the child, so the test process itself never runs it. Its
    // line after the message shows that the stop goes through exit, which _Exit would skip.
    EXPECT_EXIT(
        {
            std::atexit([] { std::fputs("handler ran\n", stderr); });
            nrerror("bye");
        },
        ExitedWithCode(1), ::testing::StrEq(fatal_text("bye") + "handler ran\n"));
}

TEST(FatalErrorDeathTest, NegativeElementCountsEndTheProcess) {
    // With hi - lo + 2 elements, 10..7 asks for -1 and 3..-5 below for -6.
    EXPECT_EXIT(ivector(10, 7), ExitedWithCode(1),
                ::testing::StrEq(fatal_text("allocation failure in ivector()")));
    EXPECT_EXIT(lvector(3, -5), ExitedWithCode(1),
                ::testing::StrEq(fatal_text("allocation failure in lvector()")));
    // hi - lo + 2 wraps in 32-bit signed arithmetic to a negative count.
    EXPECT_EXIT(dvector(0, INT_MAX), ExitedWithCode(1),
                ::testing::StrEq(fatal_text("allocation failure in dvector()")));
}

}  // namespace
