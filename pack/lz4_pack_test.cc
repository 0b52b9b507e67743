// The LZ4 packer against liblz4: its arrays decode with LZ4_decompress_safe
// to the input, keep the end-of-block rules, and are no more than 0.1 % (at
// least a byte) larger than LZ4_compress_HC's at its highest level.
#include "lz4_pack.h"

#include <gtest/gtest.h>
#include <lz4.h>
#include <lz4hc.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "lz4_corpus.h"

namespace {

using lz4_corpus::Bytes;

Bytes pack(const Bytes &input) {
    Bytes array = lz4_corpus::lz4_array(input);
    EXPECT_FALSE(array.empty());
    return array;
}

Bytes decode(const Bytes &array, std::size_t unpacked_size) {
    Bytes out(unpacked_size + 1);
    const int length =
        LZ4_decompress_safe(reinterpret_cast<const char *>(array.data() + lz4::kHeaderSize),
                            reinterpret_cast<char *>(out.data()),
                            static_cast<int>(array.size() - lz4::kHeaderSize), static_cast<int>(out.size()));
    out.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
    return out;
}

std::size_t level_12_array_size(const Bytes &input) {
    std::vector<char> block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(input.size()))));
    const int size =
        LZ4_compress_HC(reinterpret_cast<const char *>(input.data()), block.data(),
                        static_cast<int>(input.size()), static_cast<int>(block.size()), LZ4HC_CLEVEL_MAX);
    EXPECT_GT(size, 0);
    return lz4::kHeaderSize + static_cast<std::size_t>(size);
}

struct Sequence {
    std::size_t literals = 0;
    std::size_t match_length = 0; // 0 for the last sequence
    std::size_t offset = 0;
};

std::size_t read_length(const Bytes &block, std::size_t &at, std::size_t field) {
    std::size_t length = field;
    if (field == 15) {
        for (std::uint8_t byte = 255; byte == 255 && at < block.size(); length += byte) {
            byte = block[at++];
        }
    }
    return length;
}

// The sequences of an array's block, read as the block format lays them out;
// a test failure wherever the block breaks a rule: an offset outside 1 to
// 65,535 or before the start, a last match less than 12 bytes before the end,
// fewer than 5 literals at the end, a header that is not the input's length.
std::vector<Sequence> sequences(const Bytes &array, std::size_t unpacked_size) {
    std::uint32_t header = 0;
    for (std::size_t i = 0; i < lz4::kHeaderSize; ++i) {
        header |= static_cast<std::uint32_t>(array.at(i)) << (8 * i);
    }
    EXPECT_EQ(header, unpacked_size | 0x80000000U);
    const Bytes block(array.begin() + lz4::kHeaderSize, array.end());
    std::vector<Sequence> found;
    std::size_t at = 0;
    std::size_t position = 0;
    while (at < block.size()) {
        const std::uint8_t token = block[at++];
        Sequence sequence;
        sequence.literals = read_length(block, at, token >> 4);
        at += sequence.literals;
        position += sequence.literals;
        if (at < block.size()) {
            sequence.offset = block.at(at) | (block.at(at + 1) << 8);
            at += 2;
            sequence.match_length = read_length(block, at, token & 15) + 4;
            EXPECT_GE(sequence.offset, 1U);
            EXPECT_LE(sequence.offset, position);
            EXPECT_LE(position + 12, unpacked_size) << "a match starts less than 12 bytes before the end";
            position += sequence.match_length;
        }
        found.push_back(sequence);
    }
    EXPECT_EQ(position, unpacked_size);
    EXPECT_FALSE(found.empty());
    if (!found.empty()) {
        EXPECT_EQ(found.back().match_length, 0U) << "the block ends in a match";
        EXPECT_GE(found.back().literals, std::min<std::size_t>(5, unpacked_size));
    }
    return found;
}

// Packs the input, checks the array, and gives its sequences.
std::vector<Sequence> pack_and_check(const Bytes &input) {
    const Bytes array = pack(input);
    EXPECT_EQ(decode(array, input.size()), input);
    return sequences(array, input.size());
}

struct CorpusFile {
    const char *name;
    Bytes bytes;
};

// Runs far longer than a match that is priced length by length.
Bytes long_runs() {
    Bytes bytes(300000, 0);
    for (std::size_t i = 70001; i < bytes.size(); i += 70001) {
        bytes[i] = 1;
    }
    return bytes;
}

std::vector<CorpusFile> corpus() {
    using namespace lz4_corpus;
    return {{"long runs", long_runs()},         {"text", text(35149, 1)},
            {"sprite sheet", sprite_sheet(2)},  {"font", font_table(3)},
            {"code", code(52176, 4)},           {"runs", runs(30000, 5)},
            {"random", random_bytes(16384, 6)}, {"mixed", mixed(400000, 7)}};
}

TEST(Lz4Pack, CorpusDecodesAndComesWithinATenthOfAPercentOfLevel12) {
    for (const CorpusFile &file : corpus()) {
        SCOPED_TRACE(file.name);
        const Bytes array = pack(file.bytes);
        EXPECT_EQ(decode(array, file.bytes.size()), file.bytes);
        sequences(array, file.bytes.size());
        const std::size_t theirs = level_12_array_size(file.bytes);
        EXPECT_LE(array.size(), theirs + std::max<std::size_t>(1, theirs / 1000)) << "level 12: " << theirs;
    }
}

TEST(Lz4Pack, SizeAloneAndRefusalsAgreeWithThePackedArray) {
    for (const CorpusFile &file : corpus()) {
        SCOPED_TRACE(file.name);
        const std::size_t size = pack(file.bytes).size();
        const lz4::PackResult alone = lz4::lz4_packed_size(file.bytes);
        Bytes output(file.bytes.size());
        const lz4::PackResult paying = lz4::lz4_pack(file.bytes, output);
        if (size < file.bytes.size()) {
            ASSERT_TRUE(alone);
            ASSERT_TRUE(paying);
            EXPECT_EQ(alone.size(), size);
            EXPECT_EQ(paying.size(), size);
            EXPECT_EQ(Bytes(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(size)),
                      pack(file.bytes));
        } else {
            EXPECT_EQ(alone.error(), lz4::PackError::does_not_pay);
            EXPECT_EQ(paying.error(), lz4::PackError::does_not_pay);
        }
    }
}

TEST(Lz4Pack, EveryLengthUpTo20KeepsTheEndOfBlockRules) {
    for (std::size_t length = 0; length <= 20; ++length) {
        SCOPED_TRACE(length);
        for (const Bytes &input : {Bytes(length, 'z'), lz4_corpus::random_bytes(length, 9)}) {
            const std::vector<Sequence> found = pack_and_check(input);
            if (length < 13) {
                EXPECT_EQ(found.size(), 1U) << "a block of fewer than 13 bytes is all literals";
            }
        }
        // Equal bytes take a literal, a match of offset 1 and 5 literals, which pays from 15 bytes on.
        const lz4::PackResult paying = lz4::lz4_packed_size(Bytes(length, 'z'));
        EXPECT_EQ(paying ? paying.size() : 0, length >= 15 ? 14U : 0U);
    }
}

// Bytes that repeat nowhere within themselves nor in any other piece made
// with another seed of a different range.
Bytes unique_bytes(std::size_t size, std::uint8_t low) {
    Bytes bytes = lz4_corpus::random_bytes(size, low);
    for (std::uint8_t &byte : bytes) {
        byte = static_cast<std::uint8_t>(low + byte % 100);
    }
    return bytes;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

struct EdgeCase {
    const char *name;
    Bytes input;
    Sequence first; // the first sequence the packer must choose
};

class Lz4PackEdge : public testing::TestWithParam<EdgeCase> {};

TEST_P(Lz4PackEdge, TakesTheCheapestFirstSequence) {
    const std::vector<Sequence> found = pack_and_check(GetParam().input);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].literals, GetParam().first.literals);
    EXPECT_EQ(found[0].match_length, GetParam().first.match_length);
    EXPECT_EQ(found[0].offset, GetParam().first.offset);
}

// A piece of `run` new bytes whose first 8 come back at once: one run of
// literals, then a match of 8.
EdgeCase literal_run(const char *name, std::size_t run) {
    const Bytes fresh = unique_bytes(run, 0);
    return {name,
            concat({fresh, Bytes(fresh.begin(), fresh.begin() + 8), unique_bytes(16, 150)}),
            {run, 8, run}};
}

// `length` new bytes, then the same again: a match of that length.
EdgeCase match_of(const char *name, std::size_t length) {
    const Bytes fresh = unique_bytes(length, 0);
    return {name, concat({fresh, fresh, unique_bytes(16, 150)}), {length, length, length}};
}

INSTANTIATE_TEST_SUITE_P(Edges, Lz4PackEdge,
                         testing::Values(literal_run("literals14", 14), literal_run("literals15", 15),
                                         literal_run("literals270", 270), literal_run("literals271", 271),
                                         match_of("match18", 18), match_of("match19", 19),
                                         match_of("match273", 273),
                                         EdgeCase{"offset1", Bytes(40, 'a'), {1, 34, 1}}),
                         [](const testing::TestParamInfo<EdgeCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(Lz4Pack, UsesARepeatAt65535ButNotAt65536) {
    for (const std::size_t distance : {65535U, 65536U}) {
        SCOPED_TRACE(distance);
        const Bytes fresh = unique_bytes(16, 0);
        const Bytes input = concat({fresh, unique_bytes(distance - 16, 100), fresh, Bytes(16, 255)});
        const std::vector<Sequence> found = pack_and_check(input);
        const bool used = std::any_of(found.begin(), found.end(), [](const Sequence &s) {
            return s.offset == 65535 && s.match_length == 16;
        });
        EXPECT_EQ(used, distance == 65535);
    }
}

TEST(Lz4Pack, RunningOutOfMemoryIsAnOutcome) {
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
#endif
    const Bytes input = lz4_corpus::mixed(1 << 20, 12);
    Bytes output(input.size());
    EXPECT_EXIT(
        {
            // Room for what the process holds now and a little more, less than the search's tables.
            rlimit limit{};
            getrlimit(RLIMIT_AS, &limit);
            long pages = 0;
            if (!(std::ifstream("/proc/self/statm") >> pages)) {
                std::_Exit(2);
            }
            limit.rlim_cur =
                static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (1 << 20);
            setrlimit(RLIMIT_AS, &limit);
            const lz4::PackResult size = lz4::lz4_packed_size(input);
            const lz4::PackResult packed = lz4::lz4_pack(input, output);
            std::_Exit(!size && size.error() == lz4::PackError::out_of_memory && !packed &&
                               packed.error() == lz4::PackError::out_of_memory
                           ? 0
                           : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Lz4Pack, RefusesWhatTheHeaderCannotHold) {
    // Only the size is looked at: the bytes beyond the first are never read.
    const std::uint8_t byte = 0;
    const std::span<const std::uint8_t> huge(&byte, lz4::kMaxInputSize + 1);
    EXPECT_EQ(lz4::lz4_packed_size(huge).error(), lz4::PackError::too_large);
    Bytes output(16);
    EXPECT_EQ(lz4::lz4_pack(huge, output).error(), lz4::PackError::too_large);
}

} // namespace
