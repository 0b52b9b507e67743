/*
 * Tests the run-length unpacker declared in rle_unpack.h, both whole (rle_unpack) and in pieces
 * (rle_reader with rle_read). Inputs packed by the project's own rle_pack must unpack back to
 * themselves. Headers are read as rle_unpacked_size defines them. The damaged arrays shared with
 * the other unpacker tests must be refused without any write outside the buffer. The helpers build
 * headers and token strings by hand, and stream drives a reader into a buffer that has guard bytes
 * after it. The random inputs come from fixed seeds, so every run checks the same arrays.
 */
#include "rle_unpack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "damaged_arrays.h"
#include "exact_buffers.h"
#include "rle_pack.h"

namespace {

using testing_support::Bytes;
using testing_support::exact_copy;
using testing_support::Unpacked;

// Runs rle_unpack through unpack_with at the given capacity; the caller reads the return value
// from result and the written bytes from out.
Unpacked unpack(const Bytes &packed, std::size_t capacity) {
    return testing_support::unpack_with(rle_unpack, packed, capacity);
}

// Least significant byte first, as rle_unpacked_size reads it: 19 gives {19, 0, 0, 0}, and the
// case {1, 2, 3, 4} below reads as 0x04030201.
Bytes header(std::uint32_t length) {
    return {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
            static_cast<unsigned char>(length >> 16), static_cast<unsigned char>(length >> 24)};
}

// The length is not checked against the tokens, so tests can build arrays that announce more or
// fewer bytes than the tokens make.
Bytes with_header(std::uint32_t length, const Bytes &tokens) {
    Bytes packed(4 + tokens.size());
    const Bytes head = header(length);
    std::copy(head.begin(), head.end(), packed.begin());
    std::copy(tokens.begin(), tokens.end(), packed.begin() + 4);
    return packed;
}

// Empty when rle_pack gives no length; callers skip such inputs, and a real array is never empty
// because it holds at least the 4 header bytes.
Bytes packed_by_the_project(const Bytes &input) {
    std::vector<std::uint8_t> packed(run_length::packed_capacity(input.size()));
    const std::optional<std::size_t> length = run_length::rle_pack(input, packed);
    return length ? Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(*length)) : Bytes();
}

// Each round makes up to 29 runs of 1 to 700 bytes, about half of them zeros. Inputs that rle_pack
// refuses are skipped, and the final count makes sure most rounds really were checked.
TEST(RleUnpack, RandomInputsPackedByTheProjectUnpackToThemselves) {
    std::mt19937 random(11);
    int checked = 0;
    for (int round = 0; round < 1000; ++round) {
        std::vector<std::uint8_t> input;
        for (std::size_t runs = random() % 30; runs > 0; --runs) {
            const auto value = static_cast<std::uint8_t>(random() % 2 != 0 ? 0 : random());
            input.insert(input.end(), random() % 700 + 1, value);
        }
        std::vector<std::uint8_t> packed(run_length::packed_capacity(input.size()));
        const std::optional<std::size_t> length = run_length::rle_pack(input, packed);
        if (!length) {
            continue;
        }
        packed.resize(*length);
        const Bytes packed_bytes(packed.begin(), packed.end());
        ASSERT_EQ(static_cast<long>(input.size()),
                  rle_unpacked_size(packed_bytes.data(), packed_bytes.size()));
        const Unpacked unpacked = unpack(packed_bytes, input.size());
        ASSERT_EQ(static_cast<long>(input.size()), unpacked.result);
        ASSERT_EQ(Bytes(input.begin(), input.end()), unpacked.out);
        ++checked;
    }
    EXPECT_GT(checked, 500);
}

// Trace: header 19; 0,11,65 is a run of 11+1 = 12 'A'; 0,0 is one zero byte; 66,66 are two
// literals; 0,2,0 is a run of 3 zeros; 67 is the literal 'C'. That gives 12+1+2+3+1 = 19 bytes.
TEST(RleUnpack, ReadsTheWorkedExample) {
    const Bytes packed = {19, 0, 0, 0, 0, 11, 65, 0, 0, 66, 66, 0, 2, 0, 67};
    const Bytes expected = {'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A',
                            'A', 'A', 0,   'B', 'B', 0,   0,   0,   'C'};
    EXPECT_EQ(19, unpack(packed, 19).result);
    EXPECT_EQ(expected, unpack(packed, 100).out);
    // An array that announces nothing unpacks into a capacity of 0.
    EXPECT_EQ(0, unpack(header(0), 0).result);
}

// Literal stretches and runs of every length near the block size of the wide
// paths (16 bytes) and near the ends of both arrays, each unpacked into a
// buffer of exactly its length.
TEST(RleUnpack, StretchesAndRunsAtEveryOffsetFromTheEnds) {
    for (std::size_t literals = 0; literals <= 40; ++literals) {
        for (const std::size_t run : {2, 3, 15, 16, 17, 31, 33, 255, 256}) {
            for (std::size_t after = 0; after <= 17; ++after) {
                Bytes input;
                for (std::size_t i = 0; i < literals; ++i) {
                    input.push_back(static_cast<unsigned char>(i * 37 % 255 + 1));
                }
                input.insert(input.end(), run, literals % 2 == 0 ? 0 : 255);
                for (std::size_t i = 0; i < after; ++i) {
                    input.push_back(static_cast<unsigned char>(i * 11 % 250 + 2));
                }
                const Bytes packed = packed_by_the_project(input);
                if (packed.empty()) {
                    continue;
                }
                const Unpacked unpacked = unpack(packed, input.size());
                ASSERT_EQ(static_cast<long>(input.size()), unpacked.result)
                    << literals << " " << run << " " << after;
                ASSERT_EQ(input, unpacked.out) << literals << " " << run << " " << after;
                // The run is at least 2 bytes, so input is never empty. A capacity one byte short
                // of the header's length must be refused.
                ASSERT_LT(unpack(packed, input.size() - 1).result, 0)
                    << literals << " " << run << " " << after;
            }
        }
    }
}

TEST(RleUnpackedSize, ReadsTheHeaderOrRefusesIt) {
    struct Case {
        Bytes packed;
        long expected;
    };
    // 0x7fffffff is the largest length accepted; with the top bit set the length counts as
    // negative and is refused; bytes after the header do not change the result.
    const Case cases[] = {
        {{}, -1},
        {{5, 0, 0}, -1},
        {{5, 0, 0, 0}, 5},
        {{0x01, 0x02, 0x03, 0x04, 9, 9}, 0x04030201L},
        {{0xff, 0xff, 0xff, 0x7f}, 0x7fffffffL},
        {{0, 0, 0, 0x80}, -1},
        {{0xff, 0xff, 0xff, 0xff}, -1},
    };
    for (const Case &c : cases) {
        const auto in = exact_copy(c.packed);
        EXPECT_EQ(c.expected, rle_unpacked_size(in.get(), c.packed.size()));
    }
}

// The damaged arrays that every unpacker test shares, each at two capacities
// that would hold what its header announces: exactly that, and more.
struct DamagedArray {
    const char *what;
    Bytes packed;
    std::size_t capacity;
};

// When the header is negative or above 512, capacity 0 is used so that the buffers stay small;
// each array is also tried with 10 spare bytes.
std::vector<DamagedArray> damaged_cases() {
    std::vector<DamagedArray> cases;
    for (const damaged_array &c : damaged_arrays) {
        const Bytes packed(c.bytes, c.bytes + c.size);
        const long length = rle_unpacked_size(packed.data(), packed.size());
        const std::size_t announced = length < 0 || length > 512 ? 0 : static_cast<std::size_t>(length);
        cases.push_back({c.what, packed, announced});
        cases.push_back({c.what, packed, announced + 10});
    }
    return cases;
}

TEST(RleUnpack, RefusesDamagedArraysWithoutWritingOutOfBounds) {
    for (const DamagedArray &c : damaged_cases()) {
        EXPECT_LT(unpack(c.packed, c.capacity).result, 0) << c.what << ", capacity " << c.capacity;
    }
    // Well-formed tokens for 5 bytes, but only 4 bytes of room.
    EXPECT_LT(unpack(with_header(5, {0, 4, 7}), 4).result, 0) << "length beyond capacity";
}

// With no buffer only an array that announces and holds nothing unpacks,
// whatever the capacity says.
TEST(RleUnpack, WithoutABufferOnlyTheEmptyArrayUnpacks) {
    struct Case {
        Bytes packed;
        std::size_t capacity;
        long expected; // -1: any negative value
    };
    // {0,0} is too short for a header; the literal 1 exceeds the header's 0; a length of 3 fails
    // with a null out even at capacity 0.
    const Case cases[] = {
        {header(0), 0, 0},
        {header(0), 10, 0},
        {with_header(0, {1}), 10, -1},
        {with_header(3, {0, 2, 7}), 10, -1},
        {with_header(3, {0, 2, 7}), 0, -1},
        {{0, 0}, 10, -1},
    };
    for (const Case &c : cases) {
        const auto in = exact_copy(c.packed);
        const long result = rle_unpack(in.get(), c.packed.size(), nullptr, c.capacity);
        // Any negative result is folded to -1 so that it compares with the table.
        EXPECT_EQ(c.expected, result < 0 ? -1 : result) << c.packed.size() << " " << c.capacity;
    }
}

TEST(RleUnpack, AcceptsACapacityLargerThanNeeded) {
    // 0,4,0 is a zero run of 4+1 = 5 bytes.
    const Unpacked unpacked = unpack(with_header(5, {0, 4, 0}), 1000);
    EXPECT_EQ(5, unpacked.result);
    EXPECT_EQ(Bytes(5, 0), unpacked.out);
}

// What a reader delivers in pieces of one size, through a buffer followed by
// guard bytes that no call may touch.
struct Streamed {
    long last = 0;  // the result that ended the reading
    long after = 0; // one more call after it
    Bytes out;
    bool pieces_full = true; // every piece but the last filled the buffer
    bool guard_intact = true;
};

// Reads until a call returns 0 or less, then makes one call more to check that the ending sticks.
// Only the bytes written into the guard area beyond piece are checked for damage.
Streamed stream(const Bytes &packed, std::size_t piece) {
    constexpr std::size_t guard = 16;
    constexpr unsigned char guard_byte = 0xa5;
    const auto in = exact_copy(packed);
    std::vector<unsigned char> buffer(piece + guard, guard_byte);
    rle_reader reader;
    rle_reader_init(&reader, in.get(), packed.size());
    Streamed streamed;
    bool short_piece_seen = false;
    // Far more than any array here unpacks to: a reader that never ends stops.
    while (streamed.out.size() < (1U << 24)) {
        streamed.last = rle_read(&reader, buffer.data(), piece);
        if (streamed.last <= 0) {
            break;
        }
        const auto count = static_cast<std::size_t>(streamed.last);
        // Only the last piece may fall short of the buffer; a short piece followed by another
        // piece, or a count above the buffer, clears pieces_full.
        if (short_piece_seen || count > piece) {
            streamed.pieces_full = false;
        }
        short_piece_seen = count < piece;
        // At most piece bytes are copied, so an oversized count never pulls guard bytes into out.
        streamed.out.insert(streamed.out.end(), buffer.begin(),
                            buffer.begin() + static_cast<std::ptrdiff_t>(std::min(count, piece)));
    }
    streamed.after = rle_read(&reader, buffer.data(), piece);
    streamed.guard_intact = std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(piece), buffer.end(),
                                        [](unsigned char b) { return b == guard_byte; });
    return streamed;
}

// Sizes around 16, around 256 (the longest run one token makes) and the whole length. std::max
// keeps the size at least 1, because rle_read refuses a capacity of 0; this also covers empty and
// negative lengths.
std::vector<std::size_t> piece_sizes(long whole) {
    return {1, 2, 3, 15, 16, 17, 64, 255, 256, 257, static_cast<std::size_t>(std::max(1L, whole))};
}

TEST(RleReader, DeliversGoodArraysInPiecesOfAnySize) {
    struct Case {
        const char *what;
        Bytes packed;
        Bytes expected;
    };
    // 0,255,0 is 256 zeros and 0,0 one zero more, giving 257; likewise 0,255,9 then the literal 9.
    // Each case totals 256 + 257 = 513.
    std::vector<Case> cases = {
        {"empty", header(0), {}},
        {"worked example",
         {19, 0, 0, 0, 0, 11, 65, 0, 0, 66, 66, 0, 2, 0, 67},
         {'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 0, 'B', 'B', 0, 0, 0, 'C'}},
        {"one run", with_header(5, {0, 4, 7}), Bytes(5, 7)},
        {"zero runs of 256 and 257", with_header(513, {0, 255, 0, 0, 255, 0, 0, 0}), Bytes(513, 0)},
        {"value runs of 256 and 257", with_header(513, {0, 255, 9, 0, 255, 9, 9}), Bytes(513, 9)},
    };
    // Literals for many blocks of the wide paths, then a run and more.
    Bytes literals;
    // Values run from 1 to 255 and are never 0, so each byte stays a one-byte literal token.
    for (int i = 0; i < 300; ++i) {
        literals.push_back(static_cast<unsigned char>(i * 7 % 255 + 1));
    }
    literals.insert(literals.end(), 100, 0);
    literals.insert(literals.end(), literals.begin(), literals.begin() + 40);
    cases.push_back({"long literal stretches", packed_by_the_project(literals), literals});
    std::mt19937 random(13);
    for (int round = 0; round < 40; ++round) {
        Bytes input;
        for (std::size_t runs = random() % 30 + 1; runs > 0; --runs) {
            const auto value = static_cast<unsigned char>(random() % 2 != 0 ? 0 : random());
            input.insert(input.end(), random() % 700 + 1, value);
        }
        const Bytes packed = packed_by_the_project(input);
        if (!packed.empty()) {
            cases.push_back({"random runs", packed, input});
        }
    }
    for (const Case &c : cases) {
        for (const std::size_t piece : piece_sizes(static_cast<long>(c.expected.size()))) {
            const Streamed streamed = stream(c.packed, piece);
            EXPECT_EQ(0, streamed.last) << c.what << ", pieces of " << piece;
            EXPECT_EQ(0, streamed.after) << c.what << ", pieces of " << piece;
            EXPECT_EQ(c.expected, streamed.out) << c.what << ", pieces of " << piece;
            EXPECT_TRUE(streamed.pieces_full) << c.what << ", pieces of " << piece;
            EXPECT_TRUE(streamed.guard_intact) << c.what << ", pieces of " << piece;
        }
    }
}

TEST(RleReader, StaysNegativeOnDamagedArraysInPiecesOfAnySize) {
    for (const damaged_array &c : damaged_arrays) {
        const Bytes packed(c.bytes, c.bytes + c.size);
        const long length = rle_unpacked_size(packed.data(), packed.size());
        // A negative header length falls to piece size 1 through piece_sizes.
        for (const std::size_t piece : piece_sizes(std::min(length, 512L))) {
            const Streamed streamed = stream(packed, piece);
            EXPECT_LT(streamed.last, 0) << c.what << ", pieces of " << piece;
            EXPECT_LT(streamed.after, 0) << c.what << ", pieces of " << piece;
            // Whatever comes before the damage may not exceed what the header announced, or 0 when
            // the header is negative.
            EXPECT_LE(static_cast<long>(streamed.out.size()), std::max(0L, length))
                << c.what << ", pieces of " << piece;
            EXPECT_TRUE(streamed.guard_intact) << c.what << ", pieces of " << piece;
        }
    }
}

// A read that stops partway through a run, then two refused calls. The second read of 2 shows that
// the refused calls did not move the reader or damage it.
TEST(RleReader, RefusesAnEmptyBufferWithoutLosingItsPlace) {
    const Bytes packed = with_header(5, {0, 4, 7});
    rle_reader reader;
    rle_reader_init(&reader, packed.data(), packed.size());
    unsigned char out[3] = {};
    EXPECT_EQ(3, rle_read(&reader, out, 3));
    EXPECT_LT(rle_read(&reader, out, 0), 0);
    EXPECT_LT(rle_read(&reader, nullptr, 3), 0);
    EXPECT_EQ(2, rle_read(&reader, out, 3));
    EXPECT_EQ(Bytes(2, 7), Bytes(out, out + 2));
    // The run is used up and the tokens end with it, so the reader reports the end.
    EXPECT_EQ(0, rle_read(&reader, out, 3));
}

} // namespace
