/*
 * Tests rle::read_whole_input with InputSource values built by source_of, which serve a fixed byte
 * vector in pieces of bounded size under a chosen stated size. The checks cover stated sizes that
 * are exact, absent, zero or below the real size, and in each case every byte must arrive. Empty
 * input must give an empty buffer. Input that ends before its stated size, a failing read, and a
 * stated size over kMaxInputSize must each fail with an exact message.
 */
#include "input_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "rle_pack.h"

namespace {

// Hands out its bytes in pieces of at most piece_size, then the end.
rle::InputSource source_of(const std::vector<std::uint8_t> &bytes, std::optional<std::uintmax_t> stated,
                           std::size_t piece_size) {
    // The offset lives behind a shared_ptr so that every copy of the lambda inside the InputSource
    // moves the same position forward across calls. bytes is captured by reference, so the vector
    // must outlive the source.
    auto offset = std::make_shared<std::size_t>(0);
    return {"in.bin", stated, [&bytes, offset, piece_size](std::span<std::uint8_t> room) {
                // count is the smallest of the room offered, the piece limit and what is left.
                // Once every byte is out it is 0, which marks the end. With 200000 bytes in pieces
                // of 999 that is 200 full reads, then 200 bytes, then 0.
                const std::size_t count = std::min({room.size(), piece_size, bytes.size() - *offset});
                std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(*offset), count, room.begin());
                *offset += count;
                return conv::Result<std::size_t>(count);
            }};
}

std::vector<std::uint8_t> bytes_of(const rle::Buffer &buffer) {
    return {buffer.span().begin(), buffer.span().end()};
}

std::vector<std::uint8_t> sample(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // i * 7 is cut to a byte, so neighbouring values differ by 7 modulo 256 and no two
        // neighbours are equal.
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    }
    return bytes;
}

TEST(ReadWholeInput, ReadsEveryByteWhateverTheSizeSays) {
    const std::vector<std::uint8_t> bytes = sample(200000);
    struct Case {
        std::optional<std::uintmax_t> stated;
        std::size_t piece;
    };
    // Exact size in one or many reads; a pipe with no size; a file of /proc
    // that states 0 but holds bytes.
    for (const Case &c : {Case{200000, 200000}, Case{200000, 999}, Case{std::nullopt, 4096},
                          Case{0, 65536}, Case{1000, 1000}}) {
        conv::Result<rle::Buffer> read = rle::read_whole_input(source_of(bytes, c.stated, c.piece));
        ASSERT_TRUE(read) << read.failure().message;
        EXPECT_EQ(bytes, bytes_of(read.value()));
    }
}

TEST(ReadWholeInput, EmptyInputGivesEmptyBuffer) {
    const std::vector<std::uint8_t> none;
    for (const std::optional<std::uintmax_t> stated : {std::optional<std::uintmax_t>(0),
                                                       std::optional<std::uintmax_t>()}) {
        conv::Result<rle::Buffer> read = rle::read_whole_input(source_of(none, stated, 10));
        ASSERT_TRUE(read);
        EXPECT_EQ(0u, read.value().size());
    }
}

TEST(ReadWholeInput, InputEndingBeforeItsSizeIsAFailure) {
    const std::vector<std::uint8_t> bytes = sample(100);
    // The pieces come as 30, 30, 30 and 10, then 0. Reaching the end at 100 bytes under a stated
    // 150 must fail and report both numbers.
    conv::Result<rle::Buffer> read = rle::read_whole_input(source_of(bytes, 150, 30));
    ASSERT_FALSE(read);
    EXPECT_EQ("Reading input file (in.bin) failed: it ended after 100 of its 150 bytes.\n",
              read.failure().message);
}

TEST(ReadWholeInput, ReadErrorIsPassedOn) {
    rle::InputSource source{"in.bin", 10, [](std::span<std::uint8_t>) {
                                return conv::Result<std::size_t>(conv::Failure{"broken\n"});
                            }};
    conv::Result<rle::Buffer> read = rle::read_whole_input(source);
    ASSERT_FALSE(read);
    EXPECT_EQ("broken\n", read.failure().message);
}

TEST(ReadWholeInput, RefusesAStatedSizeBeyondTheHeader) {
    // One past kMaxInputSize is 2147483648. The read callback records a test failure if it is ever
    // called, so the size check must come before any read.
    rle::InputSource source{"huge.bin", std::uintmax_t{rle::kMaxInputSize} + 1,
                            [](std::span<std::uint8_t>) -> conv::Result<std::size_t> {
                                ADD_FAILURE() << "nothing is read from a file that is too large";
                                return std::size_t{0};
                            }};
    conv::Result<rle::Buffer> read = rle::read_whole_input(source);
    ASSERT_FALSE(read);
    EXPECT_EQ("Input file (huge.bin) is too large to pack: the limit is 2147483647 bytes.\n",
              read.failure().message);
}

} // namespace
