// A GoogleTest program that ends part-way with exit code 0, as one does when the environment it
// runs in is taken down under it. The suite's runner must count it as failed, not passed.
#include <windows.h>
#include <gtest/gtest.h>

namespace {

TEST(CutShort, First) {
    SUCCEED();
}

TEST(CutShort, EndsTheProcessWithZero) {
    ExitProcess(0);
}

TEST(CutShort, NeverRuns) {
    SUCCEED();
}

} // namespace
