/*
 * Tests rle_asset_unpack and rle_asset_find on entries built by entry() in the layout of a bundle
 * table. Each unpack call goes through unpack(), which lends one guard byte past the capacity,
 * checks that it is untouched and trims the output to the result. The same 21 bytes are held as
 * run-length, raw and LZ4 data, so a codec mix-up shows as a refusal. The find test runs the
 * binary search over every sorted prefix of one table.
 */
#include "rle_unpack.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// 20 bytes of 'A', then 'B': packed as rlearray writes them.
const Bytes kPacked = {21, 0, 0, 0, 0, 19, 'A', 'B'};
// 20 'A' and a 'B' make 21 bytes, the length in the first header byte of kPacked and kLz4; kLz4's
// fourth byte 0x80 sets the top bit that marks LZ4.
const Bytes kUnpacked = [] {
    Bytes bytes(20, 'A');
    bytes.push_back('B');
    return bytes;
}();

// The same bytes as an LZ4 array: 'A', a match of 15 at offset 1, then "AAAAB".
const Bytes kLz4 = {21, 0, 0, 0x80, 0x1B, 'A', 1, 0, 0x50, 'A', 'A', 'A', 'A', 'B'};

enum Codec : unsigned char { raw = RLE_CODEC_RAW, rle = RLE_CODEC_RLE, lz4 = RLE_CODEC_LZ4 };

// An entry as a bundle's table has it: the LZ4 decoder named for LZ4 alone.
rle_asset entry(const char *name, const Bytes &data, long unpacked_size, Codec codec) {
    // The braces follow rle_asset's field order: name, data, size, unpacked_size, packed,
    // lz4_unpack. data points into the caller's vector, so the entry is only valid while that
    // vector lives.
    return {name,          data.data(), static_cast<unsigned long>(data.size()),
            unpacked_size, codec,       codec == lz4 ? rle_lz4_unpack : nullptr};
}

struct Unpacked {
    long result;
    Bytes out;
};

Unpacked unpack(const rle_asset &asset, std::size_t capacity) {
    // One byte of room more than asked, to see that nothing is written past capacity.
    Bytes out(capacity + 1, 0xEE);
    const long result = rle_asset_unpack(&asset, out.data(), capacity);
    EXPECT_EQ(0xEE, out[capacity]);
    // A negative result trims to empty, so out compares equal only on success.
    out.resize(result > 0 ? static_cast<std::size_t>(result) : 0);
    return {result, out};
}

TEST(RleAssetUnpack, UnpacksPackedEntriesAndCopiesRawOnes) {
    const Bytes empty;
    const Bytes packed_empty = {0, 0, 0, 0};
    for (const rle_asset &asset :
         {entry("p", kPacked, 21, rle), entry("r", kUnpacked, 21, raw), entry("l", kLz4, 21, lz4)}) {
        // A capacity of exactly 21 is enough, and at 100 the result is still 21.
        EXPECT_EQ(21, unpack(asset, 21).result) << asset.name;
        EXPECT_EQ(kUnpacked, unpack(asset, 100).out) << asset.name;
    }
    EXPECT_EQ(0, unpack(entry("e", empty, 0, raw), 0).result);
    EXPECT_EQ(0, unpack(entry("e", packed_empty, 0, rle), 0).result);
    const rle_asset raw_empty = entry("e", empty, 0, raw);
    // A null out is accepted only because the raw entry's size is 0.
    EXPECT_EQ(0, rle_asset_unpack(&raw_empty, nullptr, 0));
}

TEST(RleAssetUnpack, RefusesTooLittleRoomAndDamagedEntries) {
    Bytes cut = kPacked;
    cut.pop_back();
    rle_asset no_decoder = entry("l", kLz4, 21, lz4);
    no_decoder.lz4_unpack = nullptr;
    rle_asset unknown = entry("r", kUnpacked, 21, raw);
    unknown.packed = 3;
    struct Case {
        const char *what;
        rle_asset asset;
        std::size_t capacity;
    };
    // Trimming one byte of capacity, 21 to 20, fails the capacity check before any decoding. A
    // header of 22 passes that check, but the decoder still returns 21, which is not 22.
    const Case cases[] = {
        {"packed, a byte short", entry("p", kPacked, 21, rle), 20},
        {"raw, a byte short", entry("r", kUnpacked, 21, raw), 20},
        {"LZ4, a byte short", entry("l", kLz4, 21, lz4), 20},
        {"packed, tokens cut", entry("p", cut, 21, rle), 100},
        {"packed, header unlike the entry", entry("p", kPacked, 22, rle), 100},
        {"LZ4, header unlike the entry", entry("l", kLz4, 22, lz4), 100},
        {"LZ4 bytes said to be run-length", entry("l", kLz4, 21, rle), 100},
        {"run-length bytes said to be LZ4", entry("p", kPacked, 21, lz4), 100},
        {"LZ4 without its decoder", no_decoder, 100},
        {"a codec beyond LZ4", unknown, 100},
        {"raw, size unlike the file's length", entry("r", kUnpacked, 20, raw), 100},
        {"negative length", entry("r", kUnpacked, -1, raw), 100},
    };
    for (const Case &c : cases) {
        EXPECT_LT(unpack(c.asset, c.capacity).result, 0) << c.what;
    }
    EXPECT_LT(rle_asset_unpack(nullptr, nullptr, 0), 0);
}

// A table as bundles have it: sorted as strcmp orders bytes, the empty name
// first, names that differ only in case or in a byte above 127.
TEST(RleAssetFind, FindsEveryEntryOfASortedTableAndNothingElse) {
    const std::vector<std::string> names = {"",    "A.txt",      "Z", "a.txt", "a/b",          "a/b/c",
                                            "b",   "dir/sp ace", "z", "\x7f",  "\xc3\xa4.txt", "\xc3\xa5.txt",
                                            "\xff"};
    const Bytes data = {1};
    std::vector<rle_asset> table;
    table.reserve(names.size());
    for (const std::string &name : names) {
        table.push_back(entry(name.c_str(), data, 1, raw));
    }
    // Any prefix of a sorted table is sorted, so names at i < count must be found at exactly
    // &table[i] and all others must give null.
    for (std::size_t count = 0; count <= table.size(); ++count) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            const rle_asset *found = rle_asset_find(table.data(), count, names[i].c_str());
            EXPECT_EQ(i < count ? &table[i] : nullptr, found) << count << " '" << names[i] << "'";
        }
    }
    // Each name falls between entries. For example "a" sorts between "Z" and "a.txt", and "\xc3"
    // is a prefix of "\xc3\xa4.txt". strcmp compares bytes as unsigned char, so "\xfe" lies before
    // "\xff".
    const char *const absent[] = {"a",    "A",    "a.txt ",   "a/",
                                  "a/b/", "\xc3", "\xc3\xa4", "\xc3\xa4.TXT",
                                  "y",    "\xfe", "\xff\xff", "dir/sp"};
    for (const char *name : absent) {
        EXPECT_EQ(nullptr, rle_asset_find(table.data(), table.size(), name)) << name;
    }
    EXPECT_EQ(nullptr, rle_asset_find(table.data(), table.size(), nullptr));
    EXPECT_EQ(nullptr, rle_asset_find(nullptr, 0, "a"));
}

} // namespace
