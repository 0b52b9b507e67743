/*
 * Tests the run-length packer against hand-worked packed forms and round trips through a local
 * reader of the token format. It also tests rle::RlePacker fed in pieces or ended early, with each
 * result compared byte for byte with a one-call pack of the same input. The helper pack sizes its
 * buffer with packed_capacity and trims the buffer to the returned length, giving nullopt where
 * packing does not pay.
 */
#include "rle_pack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::optional<Bytes> pack(const Bytes &input) {
    // packed_capacity gives exactly the room that rle_pack's precondition asks for.
    Bytes output(rle::packed_capacity(input.size()));
    const std::optional<std::size_t> length = rle::rle_pack(input, output);
    if (!length) {
        return std::nullopt;
    }
    output.resize(*length);
    return output;
}

Bytes repeated(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Reads the packed form the way a program that embeds it would.
Bytes unpack(const Bytes &packed) {
    Bytes out;
    // at() makes a token that is cut off at the end throw, instead of reading past the buffer.
    for (std::size_t i = rle::kHeaderSize; i < packed.size();) {
        if (packed[i] != 0) {
            out.push_back(packed[i++]);
        } else if (packed.at(i + 1) == 0) {
            out.push_back(0);
            i += 2;
        } else {
            out.insert(out.end(), packed.at(i + 1) + 1U, packed.at(i + 2));
            i += 3;
        }
    }
    return out;
}

struct PackCase {
    const char *name;
    Bytes input;
    std::optional<Bytes> packed;
};

class RlePack : public testing::TestWithParam<PackCase> {};

TEST_P(RlePack, PacksAsDocumented) { EXPECT_EQ(GetParam().packed, pack(GetParam().input)); }

// 12 × 0x41 become 0,11,65; the lone zero becomes 0,0; the two 0x42 stay literal; the three zeros
// become 0,2,0; and 0x43 stays literal. These 11 token bytes plus the 4-byte header give 15 bytes
// for 19 in.
const Bytes kWorkedExample = concat({repeated(12, 0x41), {0}, {0x42, 0x42}, repeated(3, 0), {0x43}});

// In Run300 a run stops at 256 bytes: 0,255,7 is followed by 0,43,7 for the other 44, and 300 =
// 0x12C gives the header 44,1,0,0. Empty input packs to its header alone, since no run is ever
// checked. OneByte fails because the output position, 4, already reaches the size, 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RlePack,
    testing::Values(
        PackCase{"WorkedExample", kWorkedExample,
                 Bytes{19, 0, 0, 0, 0, 11, 65, 0, 0, 66, 66, 0, 2, 0, 67}},
        PackCase{"Empty", {}, Bytes{0, 0, 0, 0}},
        PackCase{"OneByte", {9}, std::nullopt},
        PackCase{"FourEqualBytes", repeated(4, 0), std::nullopt},
        PackCase{"FiveZerosMayEndLonger", repeated(5, 0), Bytes{5, 0, 0, 0, 0, 4, 0}},
        PackCase{"Run300", repeated(300, 7), Bytes{44, 1, 0, 0, 0, 255, 7, 0, 43, 7}},
        PackCase{"Run257", repeated(257, 9), Bytes{1, 1, 0, 0, 0, 255, 9, 9}},
        PackCase{"Run256", repeated(256, 0), Bytes{0, 1, 0, 0, 0, 255, 0}},
        PackCase{"Run255", repeated(255, 3), Bytes{255, 0, 0, 0, 0, 254, 3}},
        PackCase{"NonzeroRunsOf1To4",
                 concat({repeated(100, 0), {5}, repeated(2, 6), repeated(3, 7), repeated(4, 8)}),
                 Bytes{110, 0, 0, 0, 0, 99, 0, 5, 6, 6, 7, 7, 7, 0, 3, 8}},
        PackCase{"SingleAndDoubleZeros",
                 concat({repeated(20, 1), {0}, {2}, {0, 0}, {3}}),
                 Bytes{25, 0, 0, 0, 0, 19, 1, 0, 0, 2, 0, 1, 0, 3}},
        // The last run may still start while the packed bytes are below the
        // input size; once they reach it, packing stops.
        PackCase{"LastRunStartsJustInTime", concat({{1, 2, 3}, repeated(5, 0)}),
                 Bytes{8, 0, 0, 0, 1, 2, 3, 0, 4, 0}},
        PackCase{"GuardCatchesUpAtLastRun", concat({{1, 2, 3, 4}, repeated(4, 0)}), std::nullopt},
        PackCase{"NoRuns", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, std::nullopt}),
    [](const testing::TestParamInfo<PackCase> &info) { return info.param.name; });

// Pieces are fed until feed reports that packing no longer pays. The packer must agree with the
// one-call pack on whether packing pays and, when it does, on every byte.
TEST(RlePacker, PiecesPackAsTheWhole) {
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round) {
        Bytes input;
        while (input.size() < 3000) {
            input.insert(input.end(), random() % 4 + 1, static_cast<std::uint8_t>(random() % 8));
        }
        Bytes output(rle::packed_capacity(input.size()));
        rle::RlePacker packer(input.size(), output);
        bool pays = true;
        for (std::size_t at = 0; at < input.size() && pays;) {
            // random() % 600 can be 0, so empty pieces are fed too.
            const std::size_t piece = std::min<std::size_t>(input.size() - at, random() % 600);
            pays = packer.feed(std::span(input).subspan(at, piece));
            at += piece;
        }
        const std::optional<Bytes> whole = pack(input);
        ASSERT_EQ(whole.has_value(), pays);
        if (pays) {
            output.resize(packer.finish());
            ASSERT_EQ(*whole, output);
        }
    }
}

// An input that ends before the size announced packs exactly as an input of
// the size it had, whether that pays or not; short inputs of few values hit
// the limit of paying at every place.
TEST(RlePacker, EndingEarlyPacksAsTheShorterInput) {
    std::mt19937 random(7);
    int paid = 0;
    for (int round = 0; round < 3000; ++round) {
        Bytes input;
        // Sizes under 40 for the first 2000 rounds keep paying a close call; the last 1000 rounds
        // go up to 3000.
        const std::size_t size = random() % (round < 2000 ? 40 : 3000);
        while (input.size() < size) {
            input.insert(input.end(), random() % 4 + 1, static_cast<std::uint8_t>(random() % 8));
        }
        input.resize(size);
        // The announced size is 1 to 5000 bytes above the real one, and the output is sized for
        // the announced size.
        const std::size_t announced = size + 1 + random() % 5000;
        Bytes output(rle::packed_capacity(announced));
        rle::RlePacker packer(announced, output);
        // Because of &&, end_early is called only when feed still pays.
        const bool pays = packer.feed(input) && packer.end_early(size);
        const std::optional<Bytes> whole = pack(input);
        ASSERT_EQ(whole.has_value(), pays) << "round " << round;
        if (pays) {
            ++paid;
            output.resize(packer.finish());
            ASSERT_EQ(*whole, output) << "round " << round;
        }
    }
    // Both bounds make sure that paying and not paying each happen often enough to be tested.
    EXPECT_GT(paid, 500);
    EXPECT_LT(paid, 2500);
}

TEST(RlePack, RandomInputsUnpackToThemselves) {
    std::mt19937 random(42);
    int packed_count = 0;
    for (int round = 0; round < 2000; ++round) {
        // Long runs of a few values, so that most inputs pack.
        Bytes input;
        const std::size_t runs = random() % 40;
        for (std::size_t r = 0; r < runs; ++r) {
            // A third of the runs are zeros, so the 0,n,v and 0,0 tokens appear often; the other
            // draws can be 0 as well.
            const std::uint8_t value = (random() % 3 == 0) ? 0 : static_cast<std::uint8_t>(random());
            input.insert(input.end(), random() % 600 + 1, value);
        }
        const std::optional<Bytes> packed = pack(input);
        if (!packed) {
            continue;
        }
        ++packed_count;
        // Before the last run the position is below the size, and that run adds at most 3 bytes,
        // so a packed input is at most its size plus 2. Empty input is the exception: its header
        // alone is 4 bytes.
        ASSERT_LE(packed->size(), std::max(input.size() + 2, rle::kHeaderSize));
        // The header is read back little-endian. Byte 3 is cast first because a byte of 128 or
        // more, promoted to int and shifted by 24, would overflow.
        const std::uint32_t length = packed->at(0) | packed->at(1) << 8 | packed->at(2) << 16 |
                                     static_cast<std::uint32_t>(packed->at(3)) << 24;
        ASSERT_EQ(input.size(), length);
        ASSERT_EQ(input, unpack(*packed));
    }
    EXPECT_GT(packed_count, 1500);
}

} // namespace
