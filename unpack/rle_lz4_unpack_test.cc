// rle_lz4_unpack against liblz4, the reference reader of the block format:
// the blocks liblz4 makes of the sample files, blocks written sequence by
// sequence at the format's edges, and the shared table of damaged arrays.
// Every array and buffer is a heap copy of its exact size, so that
// AddressSanitizer catches any read or write past it.
#include "rle_unpack.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "damaged_lz4_arrays.h"
#include "exact_buffers.h"
#include "sample_files.h"

namespace {

using testing_support::Bytes;
using testing_support::exact_copy;
using testing_support::Unpacked;

Unpacked unpack(const Bytes &packed, std::size_t capacity) {
    return testing_support::unpack_with(rle_lz4_unpack, packed, capacity);
}

// What liblz4 makes of the block for an unpacked length, or nothing.
std::optional<Bytes> oracle(const Bytes &block, std::size_t length) {
    const auto in = exact_copy(block);
    auto out = std::make_unique<unsigned char[]>(std::max<std::size_t>(length, 1));
    const int result =
        LZ4_decompress_safe(reinterpret_cast<const char *>(in.get()), reinterpret_cast<char *>(out.get()),
                            static_cast<int>(block.size()), static_cast<int>(length));
    if (result != static_cast<int>(length)) {
        return std::nullopt;
    }
    return Bytes(out.get(), out.get() + length);
}

Bytes lz4_array(std::size_t length, const Bytes &block) {
    Bytes packed = {static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                    static_cast<unsigned char>(length >> 16),
                    static_cast<unsigned char>((length >> 24) | 0x80)};
    packed.insert(packed.end(), block.begin(), block.end());
    return packed;
}

enum class Packer { kLevel12, kDefault };

Bytes liblz4_block(const Bytes &input, Packer packer) {
    Bytes block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(input.size()))));
    // liblz4 reads through its source pointer even for no bytes.
    const char *from = input.empty() ? "" : reinterpret_cast<const char *>(input.data());
    char *to = reinterpret_cast<char *>(block.data());
    const int size = static_cast<int>(input.size());
    const int capacity = static_cast<int>(block.size());
    const int written = packer == Packer::kLevel12
                            ? LZ4_compress_HC(from, to, size, capacity, LZ4HC_CLEVEL_MAX)
                            : LZ4_compress_default(from, to, size, capacity);
    block.resize(static_cast<std::size_t>(written));
    return block;
}

// The array must unpack to input at its length and at a larger capacity, and
// be refused a byte short of either.
void expect_unpacks_to(const Bytes &packed, const Bytes &input, const std::string &what) {
    SCOPED_TRACE(what);
    const Unpacked exact = unpack(packed, input.size());
    ASSERT_EQ(static_cast<long>(input.size()), exact.result);
    ASSERT_EQ(input, exact.out);
    EXPECT_EQ(static_cast<long>(input.size()), unpack(packed, input.size() + 100).result);
    if (!input.empty()) {
        EXPECT_EQ(-1, unpack(packed, input.size() - 1).result);
    }
    EXPECT_EQ(-1, unpack(Bytes(packed.begin(), packed.end() - 1), input.size()).result);
}

TEST(RleLz4Unpack, UnpacksLiblz4BlocksOfTheSampleFiles) {
    for (const testing_support::SampleFile &file : testing_support::sample_files()) {
        const Bytes input(file.bytes.begin(), file.bytes.end());
        for (const Packer packer : {Packer::kLevel12, Packer::kDefault}) {
            const Bytes block = liblz4_block(input, packer);
            ASSERT_FALSE(block.empty());
            expect_unpacks_to(lz4_array(input.size(), block), input,
                              file.name + (packer == Packer::kLevel12 ? ", level 12" : ", default"));
        }
    }
}

TEST(RleLz4Unpack, UnpacksLiblz4BlocksOfEveryShortLength) {
    std::mt19937 random(4);
    for (std::size_t length = 0; length <= 20; ++length) {
        for (const bool repeating : {false, true}) {
            Bytes input(length);
            for (unsigned char &byte : input) {
                byte = static_cast<unsigned char>(repeating ? 'a' + random() % 2 : random());
            }
            for (const Packer packer : {Packer::kLevel12, Packer::kDefault}) {
                expect_unpacks_to(lz4_array(length, liblz4_block(input, packer)), input,
                                  "length " + std::to_string(length));
            }
        }
    }
}

// Blocks written a sequence at a time, with the bytes they stand for.
class BlockWriter {
public:
    // A sequence: literals, then a match unless the block ends with them.
    void literals_then_match(const Bytes &literals, std::size_t offset, std::size_t length) {
        block_.push_back(static_cast<unsigned char>(std::min<std::size_t>(literals.size(), 15) << 4 |
                                                    std::min<std::size_t>(length - 4, 15)));
        literals_of(literals);
        block_.insert(block_.end(),
                      {static_cast<unsigned char>(offset), static_cast<unsigned char>(offset >> 8)});
        going_on(length - 4);
        for (std::size_t i = 0; i < length; ++i) {
            unpacked_.push_back(unpacked_[unpacked_.size() - offset]);
        }
    }

    Bytes last_literals(const Bytes &literals) {
        block_.push_back(static_cast<unsigned char>(std::min<std::size_t>(literals.size(), 15) << 4));
        literals_of(literals);
        return block_;
    }

    const Bytes &unpacked() const { return unpacked_; }

private:
    void literals_of(const Bytes &literals) {
        going_on(literals.size());
        block_.insert(block_.end(), literals.begin(), literals.end());
        unpacked_.insert(unpacked_.end(), literals.begin(), literals.end());
    }

    // The bytes that follow a nibble of 15.
    void going_on(std::size_t length) {
        if (length < 15) {
            return;
        }
        for (length -= 15; length >= 255; length -= 255) {
            block_.push_back(255);
        }
        block_.push_back(static_cast<unsigned char>(length));
    }

    Bytes block_;
    Bytes unpacked_;
};

Bytes random_literals(std::mt19937 &random, std::size_t count) {
    Bytes bytes(count);
    for (unsigned char &byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    return bytes;
}

// A sequence at an edge of the format, then literals that keep the
// end-of-block rules: liblz4 and rle_lz4_unpack must both give the bytes.
struct Edge {
    std::size_t literals;
    std::size_t offset;
    std::size_t match;
};

TEST(RleLz4Unpack, UnpacksSequencesAtTheEdgesOfTheFormat) {
    const Edge edges[] = {{14, 0, 0},        {15, 0, 0},          {270, 0, 0},       {271, 0, 0},
                          {14, 5, 4},        {15, 5, 4},          {270, 7, 4},       {271, 7, 4},
                          {1, 1, 18},        {1, 1, 19},          {1, 1, 273},       {1, 1, 274},
                          {20, 20, 18},      {20, 3, 19},         {20, 16, 273},     {3, 1, 600},
                          {65535, 65535, 4}, {65535, 65535, 300}, {65536, 65535, 19}};
    std::mt19937 random(19);
    for (const Edge &edge : edges) {
        SCOPED_TRACE("literals " + std::to_string(edge.literals) + ", offset " + std::to_string(edge.offset) +
                     ", match " + std::to_string(edge.match));
        BlockWriter writer;
        if (edge.match != 0) {
            writer.literals_then_match(random_literals(random, edge.literals), edge.offset, edge.match);
        }
        const Bytes block =
            writer.last_literals(random_literals(random, edge.match != 0 ? 12 : edge.literals));
        const Bytes &unpacked = writer.unpacked();
        ASSERT_EQ(oracle(block, unpacked.size()), unpacked);
        expect_unpacks_to(lz4_array(unpacked.size(), block), unpacked, "edge");
    }
}

// Matches of every short offset and length after a few literals, ending at
// every distance from the end of the output and far from it: the wide copies
// must stop at the room's end, whatever the end-of-block rules say.
TEST(RleLz4Unpack, CopiesEveryShortMatchAndLiteralsUpToTheEnd) {
    std::mt19937 random(7);
    for (std::size_t offset = 1; offset <= 40; ++offset) {
        for (std::size_t length = 4; length <= 70; ++length) {
            for (const std::size_t last : {0, 4, 8, 12, 16, 20, 64}) {
                BlockWriter writer;
                writer.literals_then_match(random_literals(random, 40), 40, 4);
                writer.literals_then_match(random_literals(random, offset % 5), offset, length);
                const Bytes block = writer.last_literals(random_literals(random, last + offset % 3));
                const Bytes &unpacked = writer.unpacked();
                if (last >= 12) {
                    ASSERT_EQ(oracle(block, unpacked.size()), unpacked);
                }
                expect_unpacks_to(lz4_array(unpacked.size(), block), unpacked,
                                  "offset " + std::to_string(offset) + ", match " + std::to_string(length));
            }
        }
    }
}

// Offsets of 0 and offsets before the start, in short sequences far from the
// ends as well as near them.
TEST(RleLz4Unpack, RefusesOffsetsBeforeTheStartWhereverTheyAre) {
    std::mt19937 random(3);
    for (const std::size_t literals : {3, 14, 15, 40}) {
        for (const std::size_t last : {5, 100}) {
            for (const std::size_t offset : {std::size_t{0}, literals + 1, std::size_t{65535}}) {
                BlockWriter writer;
                writer.literals_then_match(random_literals(random, literals), literals, 4);
                const Bytes first = writer.unpacked();
                Bytes block = writer.last_literals(random_literals(random, last));
                // The match's offset, after the token and the literals.
                const std::size_t at = 1 + (literals >= 15 ? 1 : 0) + literals;
                block[at] = static_cast<unsigned char>(offset);
                block[at + 1] = static_cast<unsigned char>(offset >> 8);
                SCOPED_TRACE("literals " + std::to_string(literals) + ", offset " + std::to_string(offset));
                EXPECT_EQ(-1, unpack(lz4_array(writer.unpacked().size(), block), 1000).result);
            }
        }
    }
}

// The choice for blocks that break the end-of-block rules: they are unpacked
// as their sequences say, so a last match may end the bytes but for an empty
// last sequence.
TEST(RleLz4Unpack, UnpacksBlocksThatBreakTheEndOfBlockRulesAsTheySay) {
    BlockWriter writer;
    writer.literals_then_match({'a', 'b'}, 2, 6);
    const Bytes block = writer.last_literals({});
    EXPECT_EQ(std::nullopt, oracle(block, writer.unpacked().size()));
    expect_unpacks_to(lz4_array(writer.unpacked().size(), block),
                      Bytes{'a', 'b', 'a', 'b', 'a', 'b', 'a', 'b'}, "a match at the end");
}

TEST(RleLz4Unpack, RefusesDamagedArraysWithoutWritingOutOfBounds) {
    for (const damaged_lz4_array &c : damaged_lz4_arrays) {
        SCOPED_TRACE(c.what);
        const Bytes packed(c.bytes, c.bytes + c.size);
        EXPECT_EQ(-1, unpack(packed, c.capacity).result);
    }
}

TEST(RleLz4Unpack, WithoutABufferOnlyTheEmptyArrayUnpacks) {
    const unsigned char empty[] = {0, 0, 0, 0x80, 0};
    const unsigned char one[] = {1, 0, 0, 0x80, 0x10, 'a'};
    EXPECT_EQ(0, rle_lz4_unpack(empty, sizeof empty, nullptr, 0));
    EXPECT_EQ(0, rle_lz4_unpack(empty, sizeof empty, nullptr, 100));
    EXPECT_EQ(-1, rle_lz4_unpack(one, sizeof one, nullptr, 100));
    EXPECT_EQ(-1, rle_lz4_unpack(nullptr, 5, nullptr, 0));
}

// Each unpacker refuses the other's arrays, so mixing them up never gives
// wrong bytes.
TEST(RleLz4Unpack, RunLengthAndLz4ArraysAreEachRefusedByTheOtherUnpacker) {
    const Bytes lz4 = lz4_array(3, {0x30, 'a', 'b', 'c'});
    const Bytes run_length = {3, 0, 0, 0, 'a', 'b', 'c'};
    unsigned char out[16];
    EXPECT_EQ(3, rle_lz4_unpack(lz4.data(), lz4.size(), out, sizeof out));
    EXPECT_EQ(-1, rle_unpack(lz4.data(), lz4.size(), out, sizeof out));
    EXPECT_EQ(-1, rle_lz4_unpack(run_length.data(), run_length.size(), out, sizeof out));
}

} // namespace
