#include "result.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <string>

namespace converter {
namespace {

// Sizes in messages go beyond 32 bits; a C library that does not know %zu
// or the 64-bit PRIu64 (the Windows system one) would print them wrongly.
TEST(Format, PrintsSizesBeyond32Bits) {
    const std::size_t size = SIZE_MAX;
    const std::uint64_t count = (std::uint64_t{1} << 32) + 5;
    EXPECT_EQ(std::to_string(size) + " bytes, 4294967301 in all, 78.95%",
              format("%zu bytes, %" PRIu64 " in all, %2.2f%%", size, count, 78.9474));
    EXPECT_EQ("", format("%s", ""));
}

} // namespace
} // namespace converter
