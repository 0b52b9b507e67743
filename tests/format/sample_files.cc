/*
 * Builds six byte files from one Mersenne Twister with a fixed seed, so every run gets the same
 * bytes. sample_files calls each generator in turn on that one engine, so each file depends on how
 * many numbers the ones before it drew: reordering the calls or changing one generator's draws
 * changes every later file. Each generator gives the packers a different shape of data: skewed
 * words, repeated tiles, sparse rows, recurring pairs, long runs and noise.
 */
#include "sample_files.h"

#include <cstddef>
#include <random>
#include <string_view>

namespace testing_support {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Words drawn unevenly from a small vocabulary, in lines and paragraphs.
Bytes text(std::mt19937 &random) {
    static constexpr std::string_view kWords[] = {
        "the",      "of",    "and",      "to",      "in",        "a",        "is",    "that",   "for",
        "it",       "as",    "with",     "be",      "on",        "not",      "this",  "by",     "are",
        "licence",  "work",  "software", "program", "copyright", "provided", "terms", "source", "distribute",
        "warranty", "under", "without",  "any",     "other",     "may",      "such",  "notice", "conditions"};
    // Geometric with p 0.12 makes low indices likeliest: index 0 in about 12% of draws, index 1 in
    // about 10.6%; draws of 36 or more wrap round through the modulo below.
    std::geometric_distribution<std::size_t> pick(0.12);
    Bytes out;
    std::size_t column = 0;
    // The file stops after the first word that takes it to 40000 bytes or more, so it runs a
    // little past that.
    while (out.size() < 40000) {
        const std::string_view word = kWords[pick(random) % std::size(kWords)];
        out.insert(out.end(), word.begin(), word.end());
        column += word.size() + 1;
        // A word that takes the column past 70 ends the line with a newline, and the column starts
        // again at 0.
        out.push_back(column > 70 ? '\n' : ' ');
        column = column > 70 ? 0 : column;
    }
    return out;
}

// 160 x 128 pixels of 8 bits: a few colours in tiles, some repeated.
Bytes sprite_sheet(std::mt19937 &random) {
    constexpr std::size_t kTile = 16;
    constexpr std::size_t kWidth = 160;
    Bytes tiles[6];
    for (Bytes &tile : tiles) {
        for (std::size_t pixel = 0; pixel < kTile * kTile; ++pixel) {
            // About one pixel in three gets a value 0 to 7, the rest are 0, so roughly 7 pixels in
            // 24 are not 0.
            tile.push_back(static_cast<std::uint8_t>(random() % 3 == 0 ? random() % 8 : 0));
        }
    }
    // 8 rows of 10 tiles, each 16 x 16, fill the 160 x 128 bytes exactly.
    Bytes out(kWidth * 128);
    for (std::size_t tile_row = 0; tile_row < 8; ++tile_row) {
        for (std::size_t tile_column = 0; tile_column < kWidth / kTile; ++tile_column) {
            const Bytes &tile = tiles[random() % 6];
            for (std::size_t y = 0; y < kTile; ++y) {
                for (std::size_t x = 0; x < kTile; ++x) {
                    out[(tile_row * kTile + y) * kWidth + tile_column * kTile + x] = tile[y * kTile + x];
                }
            }
        }
    }
    return out;
}

// 256 glyphs of 8 x 16 bits, strokes built from a few row patterns.
Bytes font_table(std::mt19937 &random) {
    static constexpr std::uint8_t kRows[] = {0x00, 0x18, 0x3c, 0x66, 0x7e, 0xc3, 0x60, 0x06, 0xff, 0x24};
    Bytes out;
    for (int glyph = 0; glyph < 256; ++glyph) {
        // Each glyph is 2 zero rows, 12 drawn rows and 2 zero rows: 16 bytes, 4096 bytes for all
        // 256.
        out.insert(out.end(), {0, 0});
        for (int row = 0; row < 12; ++row) {
            out.push_back(kRows[random() % std::size(kRows)]);
        }
        out.insert(out.end(), {0, 0});
    }
    return out;
}

// Instructions of 2 to 4 bytes: a few opcodes, small immediates, addresses
// that recur.
Bytes code(std::mt19937 &random) {
    static constexpr std::uint8_t kOpcodes[] = {0x8b, 0x89, 0xe8, 0x48, 0x83, 0xc3, 0x0f, 0x74, 0x75, 0xeb};
    // 32 addresses drawn once and reused, so the same two-byte pairs recur through the file.
    std::uint16_t addresses[32];
    for (std::uint16_t &address : addresses) {
        address = static_cast<std::uint16_t>(random());
    }
    Bytes out;
    while (out.size() < 30000) {
        out.push_back(kOpcodes[random() % std::size(kOpcodes)]);
        if (random() % 2 == 0) {
            const std::uint16_t address = addresses[random() % 32];
            // The address goes low byte first.
            out.insert(out.end(),
                       {static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8)});
        } else {
            out.push_back(static_cast<std::uint8_t>(random() % 16));
        }
    }
    return out;
}

// Runs of 1 to 600 bytes of a few values.
Bytes runs(std::mt19937 &random) {
    Bytes out;
    while (out.size() < 30000) {
        // A run of 1 to 600 copies of a value 0 to 3; the last run can take the file past 30000
        // bytes.
        out.insert(out.end(), random() % 600 + 1, static_cast<std::uint8_t>(random() % 4));
    }
    return out;
}

Bytes random_bytes(std::mt19937 &random) {
    Bytes out(20000);
    for (std::uint8_t &byte : out) {
        byte = static_cast<std::uint8_t>(random());
    }
    return out;
}

} // namespace

std::vector<SampleFile> sample_files() {
    std::mt19937 random(35);
    std::vector<SampleFile> files;
    files.push_back({"text", text(random)});
    files.push_back({"sprite sheet", sprite_sheet(random)});
    files.push_back({"font-like table", font_table(random)});
    files.push_back({"code-like bytes", code(random)});
    files.push_back({"runs", runs(random)});
    files.push_back({"random bytes", random_bytes(random)});
    return files;
}

} // namespace testing_support
