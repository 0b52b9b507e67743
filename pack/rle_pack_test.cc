#include "rle_pack.h"

#include <gtest/gtest.h>

#include "pack_blocks.h"
#include "pack_model.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::optional<Bytes> pack(const Bytes &input) {
    Bytes output(run_length::packed_capacity(input.size()));
    const std::optional<std::size_t> length = run_length::rle_pack(input, output);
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

struct PackCase {
    const char *name;
    Bytes input;
    std::optional<Bytes> packed;
};

class RlePack : public testing::TestWithParam<PackCase> {};

TEST_P(RlePack, PacksAsDocumented) { EXPECT_EQ(GetParam().packed, pack(GetParam().input)); }

const Bytes kWorkedExample = concat({repeated(12, 0x41), {0}, {0x42, 0x42}, repeated(3, 0), {0x43}});

INSTANTIATE_TEST_SUITE_P(
    Cases, RlePack,
    testing::Values(PackCase{"WorkedExample", kWorkedExample,
                             Bytes{19, 0, 0, 0, 0, 11, 65, 0, 0, 66, 66, 0, 2, 0, 67}},
                    PackCase{"Empty", {}, Bytes{0, 0, 0, 0}}, PackCase{"OneByte", {9}, std::nullopt},
                    PackCase{"FourEqualBytes", repeated(4, 0), std::nullopt},
                    PackCase{"FiveZerosMayEndLonger", repeated(5, 0), Bytes{5, 0, 0, 0, 0, 4, 0}},
                    PackCase{"Run300", repeated(300, 7), Bytes{44, 1, 0, 0, 0, 255, 7, 0, 43, 7}},
                    PackCase{"Run257", repeated(257, 9), Bytes{1, 1, 0, 0, 0, 255, 9, 9}},
                    PackCase{"Run256", repeated(256, 0), Bytes{0, 1, 0, 0, 0, 255, 0}},
                    PackCase{"Run255", repeated(255, 3), Bytes{255, 0, 0, 0, 0, 254, 3}},
                    PackCase{"NonzeroRunsOf1To4",
                             concat({repeated(100, 0), {5}, repeated(2, 6), repeated(3, 7), repeated(4, 8)}),
                             Bytes{110, 0, 0, 0, 0, 99, 0, 5, 6, 6, 7, 7, 7, 0, 3, 8}},
                    PackCase{"SingleAndDoubleZeros", concat({repeated(20, 1), {0}, {2}, {0, 0}, {3}}),
                             Bytes{25, 0, 0, 0, 0, 19, 1, 0, 0, 2, 0, 1, 0, 3}},
                    // The last run may still start while the packed bytes are below the
                    // input size; once they reach it, packing stops.
                    PackCase{"LastRunStartsJustInTime", concat({{1, 2, 3}, repeated(5, 0)}),
                             Bytes{8, 0, 0, 0, 1, 2, 3, 0, 4, 0}},
                    PackCase{"GuardCatchesUpAtLastRun", concat({{1, 2, 3, 4}, repeated(4, 0)}), std::nullopt},
                    PackCase{"NoRuns", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, std::nullopt}),
    [](const testing::TestParamInfo<PackCase> &info) { return info.param.name; });

// Packs input at once and in pieces of every size from 1 to 64 bytes (an
// empty piece before each), expecting packed every time.
void expect_packs_to(const Bytes &input, const std::optional<Bytes> &packed) {
    ASSERT_EQ(packed, pack(input));
    for (std::size_t piece = 1; piece <= 64; ++piece) {
        Bytes output(run_length::packed_capacity(input.size()));
        run_length::RlePacker packer(input.size(), output);
        bool pays = true;
        for (std::size_t at = 0; at < input.size() && pays; at += piece) {
            const std::span<const std::uint8_t> bytes =
                std::span(input).subspan(at, std::min(piece, input.size() - at));
            pays = packer.feed({}) && packer.feed(bytes);
        }
        if (pays) {
            output.resize(packer.finish());
        }
        ASSERT_EQ(packed, pays ? std::optional(output) : std::nullopt) << "in pieces of " << piece;
    }
}

// count bytes that each stand for themselves: runs of one to three equal
// bytes, from 1 to 250, each run of another value than the one before.
Bytes literals(std::size_t count, unsigned seed) {
    Bytes bytes;
    for (unsigned run = seed; bytes.size() < count; ++run) {
        const std::size_t length = std::min<std::size_t>(run * 7 % 3 + 1, count - bytes.size());
        bytes.insert(bytes.end(), length, static_cast<std::uint8_t>(run * 37 % 250 + 1));
    }
    return bytes;
}

// A zero run first makes room, so that packing pays; then literals end at
// every offset within a block (and at every place within a piece) at a
// token or a short run, which more literals follow up to the end.
TEST(RlePacker, LiteralsEndAtEveryOffset) {
    const Bytes room = repeated(256, 0);
    const Bytes packed_room = {0, 255, 0};
    struct Stop {
        Bytes bytes;
        Bytes packed;
    };
    const std::uint8_t v = 255; // no literal has this value
    const Stop stops[] = {
        {{0}, {0, 0}},          {{0, 0}, {0, 1, 0}},       {{0, 0, 0}, {0, 2, 0}},      {{v, v}, {v, v}},
        {{v, v, v}, {v, v, v}}, {{v, v, v, v}, {0, 3, v}}, {repeated(9, v), {0, 8, v}},
    };
    for (const Stop &stop : stops) {
        for (std::size_t before = 0; before <= 40; ++before) {
            const Bytes first = literals(before, 1);
            const Bytes then = literals(23, 2);
            const Bytes input = concat({room, first, stop.bytes, then});
            const std::size_t size = input.size();
            const Bytes header = {static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8), 0,
                                  0};
            SCOPED_TRACE(testing::Message() << before << " literals, then " << stop.bytes.size() << " of "
                                            << int{stop.bytes[0]});
            expect_packs_to(input, concat({header, packed_room, first, stop.packed, then}));
        }
    }
}

// Literals reach the input size as many bytes before its end as the packed
// bytes are ahead of the input when they start; packing pays only if the last
// run starts earlier. What comes first sets how far ahead: the header alone
// is 4 bytes ahead, z zeros (packed in 3 bytes) take it to 7 - z, each single
// zero adds one.
TEST(RlePacker, SizeGuardFallsWithinLiterals) {
    struct Start {
        Bytes bytes;
        Bytes packed;
        std::size_t ahead;
    };
    const Start starts[] = {
        {repeated(7, 0), {0, 6, 0}, 0},
        {repeated(6, 0), {0, 5, 0}, 1},
        {repeated(5, 0), {0, 4, 0}, 2},
        {repeated(4, 0), {0, 3, 0}, 3},
        {{}, {}, 4},
        {concat({{0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}, {0, 9}}),
         concat({{0, 0, 9}, {0, 0, 9}, {0, 0, 9}, {0, 0, 9}, {0, 0, 9}, {0, 0, 9}, {0, 0, 9}, {0, 0, 9}}),
         12},
    };
    for (const Start &start : starts) {
        for (std::size_t last_run = 1; last_run <= 3; ++last_run) {
            for (std::size_t count = last_run; count <= 48; ++count) {
                const Bytes stretch = concat({literals(count - last_run, 1), repeated(last_run, 255)});
                const Bytes input = concat({start.bytes, stretch});
                const Bytes header = {static_cast<std::uint8_t>(input.size()), 0, 0, 0};
                SCOPED_TRACE(testing::Message() << start.ahead << " ahead, " << count
                                                << " literals, the last run " << last_run << " long");
                expect_packs_to(input, last_run > start.ahead
                                           ? std::optional(concat({header, start.packed, stretch}))
                                           : std::nullopt);
            }
        }
    }
}

// Each kind of block finds the first byte that starts a token, copies its
// bytes and counts equal bytes as the portable one does: one test per kind.
template <typename Kind>
class PackBlocks : public testing::Test {};

struct Portable {
    static constexpr const char *kName = "Portable";
    static constexpr std::size_t kSize = run_length::blocks::portable::kSize;
    static std::size_t copy_literals(const std::uint8_t *in, std::uint8_t *out) {
        return run_length::blocks::portable::copy_literals(in, out);
    }
    static std::size_t count_equal(const std::uint8_t *in, std::uint8_t value) {
        return run_length::blocks::portable::count_equal(in, value);
    }
};
struct Native {
    static constexpr const char *kName = "Native";
    static constexpr std::size_t kSize = run_length::blocks::native::kSize;
    static std::size_t copy_literals(const std::uint8_t *in, std::uint8_t *out) {
        return run_length::blocks::native::copy_literals(in, out);
    }
    static std::size_t count_equal(const std::uint8_t *in, std::uint8_t value) {
        return run_length::blocks::native::count_equal(in, value);
    }
};
using BlockKinds = testing::Types<Portable, Native>;
struct BlockKindName {
    template <typename Kind>
    static std::string GetName(int /*index*/) {
        return Kind::kName;
    }
};
TYPED_TEST_SUITE(PackBlocks, BlockKinds, BlockKindName);

TYPED_TEST(PackBlocks, FindTheFirstTokenStart) {
    constexpr std::size_t kSize = TypeParam::kSize;
    // Literal bytes with runs of two and three, and at every offset up to the
    // looked-at bytes past the block a run of 1 to 4 zeros or of another
    // value, after a 1.
    for (std::size_t at = 0; at <= kSize; ++at) {
        for (std::size_t run = 1; run <= 4; ++run) {
            for (const std::uint8_t value : {std::uint8_t{0}, std::uint8_t{255}}) {
                Bytes in = literals(kSize + 3, 3);
                if (at > 0) {
                    in[at - 1] = 1; // one less than zero would borrow from it
                }
                std::fill_n(in.begin() + static_cast<long>(at), std::min(run, in.size() - at), value);
                const bool starts_token = at < kSize && (value == 0 || run == 4);
                const std::size_t expected = starts_token ? at : kSize;
                Bytes out(kSize);
                EXPECT_EQ(expected, TypeParam::copy_literals(in.data(), out.data()))
                    << "a run of " << run << " of " << int{value} << " at " << at;
                EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin()));
            }
        }
    }
}

TYPED_TEST(PackBlocks, CountEqualBytes) {
    constexpr std::size_t kSize = TypeParam::kSize;
    for (const int value : {0, 1, 128, 255}) {
        for (std::size_t differs = 0; differs <= kSize; ++differs) {
            Bytes in(kSize + 1, static_cast<std::uint8_t>(value));
            in[differs] = static_cast<std::uint8_t>(value ^ 0x80);
            EXPECT_EQ(differs, TypeParam::count_equal(in.data(), static_cast<std::uint8_t>(value)))
                << value << " differs at " << differs;
        }
    }
}

TEST(RlePacker, PiecesPackAsTheWhole) {
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round) {
        Bytes input;
        while (input.size() < 3000) {
            input.insert(input.end(), random() % 4 + 1, static_cast<std::uint8_t>(random() % 8));
        }
        Bytes output(run_length::packed_capacity(input.size()));
        run_length::RlePacker packer(input.size(), output);
        bool pays = true;
        for (std::size_t at = 0; at < input.size() && pays;) {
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
        const std::size_t size = random() % (round < 2000 ? 40 : 3000);
        while (input.size() < size) {
            input.insert(input.end(), random() % 4 + 1, static_cast<std::uint8_t>(random() % 8));
        }
        input.resize(size);
        const std::size_t announced = size + 1 + random() % 5000;
        Bytes output(run_length::packed_capacity(announced));
        run_length::RlePacker packer(announced, output);
        const bool pays = packer.feed(input) && packer.end_early(size);
        const std::optional<Bytes> whole = pack(input);
        ASSERT_EQ(whole.has_value(), pays) << "round " << round;
        if (pays) {
            ++paid;
            output.resize(packer.finish());
            ASSERT_EQ(*whole, output) << "round " << round;
        }
    }
    EXPECT_GT(paid, 500);
    EXPECT_LT(paid, 2500);
}

// The packer against the rule written from the format's description
// (tests/format/pack_model.h): each family of inputs packs, or gives up, as the
// rule says, at once and in pieces, and what it packs decodes to the input.
struct ModelCase {
    const char *name;
    std::function<std::vector<Bytes>()> inputs;
};
void PrintTo(const ModelCase &model_case, std::ostream *out) { *out << model_case.name; }

class PacksByTheRule : public testing::TestWithParam<ModelCase> {};

TEST_P(PacksByTheRule, AsTheModelSays) {
    std::mt19937 random(5);
    int paid = 0;
    const std::vector<Bytes> inputs = GetParam().inputs();
    for (const Bytes &input : inputs) {
        const std::optional<Bytes> expected = testing_support::pack_by_the_rule(input);
        const std::optional<Bytes> packed = pack(input);
        ASSERT_EQ(expected, packed) << "input of " << input.size() << " bytes";
        if (packed) {
            ++paid;
            ASSERT_EQ(input, testing_support::unpack_plainly(*packed));
        }
        Bytes output(run_length::packed_capacity(input.size()));
        run_length::RlePacker packer(input.size(), output);
        bool pays = true;
        for (std::size_t at = 0; at < input.size() && pays;) {
            const std::size_t piece = std::min<std::size_t>(input.size() - at, random() % 40);
            pays = packer.feed(std::span(input).subspan(at, piece));
            at += piece;
        }
        if (pays) {
            output.resize(packer.finish());
        }
        ASSERT_EQ(expected, pays ? std::optional(output) : std::nullopt)
            << "input of " << input.size() << " bytes in random pieces";
    }
    // Each family holds inputs that pack and inputs that give up.
    EXPECT_GT(paid, 0);
    EXPECT_LT(paid, static_cast<int>(inputs.size()));
}

// Every input of up to 7 bytes made of the values 0, 1 and 2.
std::vector<Bytes> all_short_inputs() {
    std::vector<Bytes> inputs = {{}};
    for (std::size_t begin = 0; inputs.back().size() < 7;) {
        const std::size_t end = inputs.size();
        for (std::size_t i = begin; i < end; ++i) {
            for (std::uint8_t value = 0; value < 3; ++value) {
                Bytes longer = inputs[i];
                longer.push_back(value);
                inputs.push_back(longer);
            }
        }
        begin = end;
    }
    return inputs;
}

// Runs of 1 to 520 zeros and of another value, alone, after room made by
// zeros, and followed by a different byte: the cut at 256 and the choice
// between literals and a token.
std::vector<Bytes> runs_of_every_length() {
    std::vector<Bytes> inputs;
    for (std::size_t length = 1; length <= 520; ++length) {
        for (const std::uint8_t value : {std::uint8_t{0}, std::uint8_t{7}}) {
            inputs.push_back(repeated(length, value));
            inputs.push_back(concat({repeated(40, 0), repeated(length, value), {9}}));
        }
    }
    return inputs;
}

// Room of 5 to 40 zeros, then 0 to 70 literals: the size guard fires at every
// place within the literals and within the blocks the packer reads them in,
// or just does not.
std::vector<Bytes> guard_at_every_place() {
    std::vector<Bytes> inputs;
    for (std::size_t room = 5; room <= 40; ++room) {
        for (std::size_t count = 0; count <= 70; ++count) {
            inputs.push_back(concat({repeated(room, 0), literals(count, static_cast<unsigned>(room))}));
            inputs.push_back(concat({literals(count, 2), repeated(room, 0)}));
        }
    }
    return inputs;
}

// Every byte value in runs of 1 to 5 among others, after room.
std::vector<Bytes> every_value() {
    std::vector<Bytes> inputs;
    for (int value = 0; value < 256; ++value) {
        for (std::size_t length = 1; length <= 5; ++length) {
            inputs.push_back(concat({repeated(30, 0),
                                     {1, 2},
                                     repeated(length, static_cast<std::uint8_t>(value)),
                                     {255, 0, 254}}));
        }
    }
    inputs.push_back({1, 2, 3, 4, 5, 6});
    return inputs;
}

// Random inputs: runs of 1 to 600 bytes of few or many values, up to 20000
// bytes, and random bytes with a zero run somewhere.
std::vector<Bytes> random_inputs() {
    std::mt19937 random(2026);
    std::vector<Bytes> inputs;
    for (int round = 0; round < 1500; ++round) {
        Bytes input;
        const unsigned values = round % 3 == 0 ? 256 : round % 3 + 2;
        const std::size_t longest = round % 4 == 0 ? 600 : 6;
        const std::size_t size = random() % (round % 5 == 0 ? 20000 : 300);
        while (input.size() < size) {
            input.insert(input.end(), random() % longest + 1, static_cast<std::uint8_t>(random() % values));
        }
        input.resize(size);
        if (round % 7 == 0 && size > 0) {
            const std::size_t at = random() % size;
            std::fill_n(input.begin() + static_cast<long>(at), std::min<std::size_t>(size - at, 50), 0);
        }
        inputs.push_back(input);
    }
    return inputs;
}

INSTANTIATE_TEST_SUITE_P(Inputs, PacksByTheRule,
                         testing::Values(ModelCase{"AllShortInputs", all_short_inputs},
                                         ModelCase{"RunsOfEveryLength", runs_of_every_length},
                                         ModelCase{"GuardAtEveryPlace", guard_at_every_place},
                                         ModelCase{"EveryValue", every_value},
                                         ModelCase{"Random", random_inputs}),
                         [](const testing::TestParamInfo<ModelCase> &info) { return info.param.name; });

TEST(RlePack, RandomInputsUnpackToThemselves) {
    std::mt19937 random(42);
    int packed_count = 0;
    for (int round = 0; round < 2000; ++round) {
        // Long runs of a few values, so that most inputs pack.
        Bytes input;
        const std::size_t runs = random() % 40;
        for (std::size_t r = 0; r < runs; ++r) {
            const std::uint8_t value = (random() % 3 == 0) ? 0 : static_cast<std::uint8_t>(random());
            input.insert(input.end(), random() % 600 + 1, value);
        }
        const std::optional<Bytes> packed = pack(input);
        if (!packed) {
            continue;
        }
        ++packed_count;
        ASSERT_LE(packed->size(), std::max(input.size() + 2, run_length::kHeaderSize));
        const std::uint32_t length = packed->at(0) | packed->at(1) << 8 | packed->at(2) << 16 |
                                     static_cast<std::uint32_t>(packed->at(3)) << 24;
        ASSERT_EQ(input.size(), length);
        ASSERT_EQ(input, testing_support::unpack_plainly(*packed));
    }
    EXPECT_GT(packed_count, 1500);
}

} // namespace
