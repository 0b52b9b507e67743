// The LZ4 packer gives the same bytes on every system, 32 or 64 bits, either
// byte order: a few arrays spelt out, and a checksum of the arrays of
// generated files. Unlike the tests against liblz4, these run everywhere.
#include "lz4_pack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lz4_corpus.h"

namespace {

using lz4_corpus::Bytes;

TEST(Lz4PackGolden, SpeltOut) {
    // A literal, 18 bytes from one back, 5 literals.
    EXPECT_EQ(lz4_corpus::lz4_array(Bytes(24, 'A')),
              (Bytes{0x18, 0, 0, 0x80, 0x1E, 'A', 1, 0, 0x50, 'A', 'A', 'A', 'A', 'A'}));
    // "the cat sat on ", then "the " 15 back; "mat, ", then "the cat sat on the" 24 back; " hat.".
    const std::string sentence = "the cat sat on the mat, the cat sat on the hat.";
    EXPECT_EQ(lz4_corpus::lz4_array(Bytes(sentence.begin(), sentence.end())),
              (Bytes{0x2F, 0,   0,   0x80, 0xF0, 0,    't', 'h', 'e',  ' ', 'c',  'a', 't',
                     ' ',  's', 'a', 't',  ' ',  'o',  'n', ' ', 0x0F, 0,   0x5E, 'm', 'a',
                     't',  ',', ' ', 0x18, 0,    0x50, ' ', 'h', 'a',  't', '.'}));
}

std::uint64_t fnv1a(const Bytes &bytes) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 1099511628211ULL;
    }
    return hash;
}

TEST(Lz4PackGolden, MixedFilesGiveTheSameArrays) {
    // Past a window's end, and every kind of piece.
    const Bytes input = lz4_corpus::mixed(600000, 11);
    const Bytes array = lz4_corpus::lz4_array(input);
    EXPECT_EQ(array, lz4_corpus::lz4_array(input));
    EXPECT_EQ(array.size(), 211758U);
    EXPECT_EQ(fnv1a(array), 14113689708472421729ULL);
}

} // namespace
