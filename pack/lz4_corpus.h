// Generated files like those users pack, for the LZ4 packer's tests and
// benchmark, and their arrays: the same bytes on every system (std::mt19937's raw numbers,
// which the standard fixes; no distribution, whose results it leaves open).
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lz4_pack.h"

namespace lz4_corpus {

using Bytes = std::vector<std::uint8_t>;

inline std::uint32_t below(std::mt19937 &random, std::uint32_t bound) { return random() % bound; }

inline Bytes random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (std::uint8_t &byte : bytes) {
        byte = static_cast<std::uint8_t>(random() >> 24);
    }
    return bytes;
}

// Prose: common words far more often than rare ones, in sentences and lines.
inline Bytes text(std::size_t size, unsigned seed) {
    static const char *const kWords[] = {
        "the",      "of",      "and",       "to",         "in",         "a",          "is",
        "that",     "for",     "it",        "as",         "with",       "be",         "on",
        "not",      "this",    "by",        "are",        "or",         "from",       "at",
        "which",    "an",      "but",       "all",        "any",        "may",        "software",
        "license",  "program", "work",      "source",     "code",       "copy",       "terms",
        "you",      "covered", "rights",    "under",      "conditions", "distribute", "modify",
        "warranty", "holder",  "notice",    "permission", "granted",    "without",    "including",
        "limited",  "damages", "liability", "contract",   "otherwise",  "provided",   "version",
        "public",   "general", "object",    "form",       "recipients", "patent"};
    constexpr std::uint32_t kCount = sizeof kWords / sizeof kWords[0];
    std::mt19937 random(seed);
    std::string out;
    std::size_t line = 0;
    bool sentence_start = true;
    while (out.size() < size) {
        // The square of a uniform number: low indices, the common words, come first.
        const std::uint32_t u = below(random, kCount);
        std::string word = kWords[u * u / kCount];
        if (sentence_start) {
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        }
        sentence_start = below(random, 12) == 0;
        word += sentence_start ? ". " : (below(random, 10) == 0 ? ", " : " ");
        if (line + word.size() > 72) {
            out += '\n';
            line = 0;
        }
        out += word;
        line += word.size();
    }
    out.resize(size);
    return {out.begin(), out.end()};
}

// A 160 x 128 sheet of 16 x 16 sprites, a byte a pixel: a few shapes on a
// plain background, some recoloured or mirrored.
inline Bytes sprite_sheet(unsigned seed) {
    constexpr std::size_t kWidth = 160;
    constexpr std::size_t kHeight = 128;
    constexpr std::size_t kTile = 16;
    std::mt19937 random(seed);
    std::vector<Bytes> shapes;
    for (int s = 0; s < 6; ++s) {
        Bytes shape(kTile * kTile, 0);
        const std::uint32_t radius = 4 + below(random, 4);
        for (std::size_t y = 0; y < kTile; ++y) {
            for (std::size_t x = 0; x < kTile; ++x) {
                const int dx = static_cast<int>(x) - 8;
                const int dy = static_cast<int>(y) - 8;
                const auto d = static_cast<std::uint32_t>(dx * dx + dy * dy);
                if (d < radius * radius) {
                    shape[y * kTile + x] =
                        static_cast<std::uint8_t>(1 + (d * 3) / (radius * radius) + (y % 5 == 0));
                }
            }
        }
        shapes.push_back(shape);
    }
    Bytes sheet(kWidth * kHeight, 0);
    for (std::size_t ty = 0; ty < kHeight / kTile; ++ty) {
        for (std::size_t tx = 0; tx < kWidth / kTile; ++tx) {
            const Bytes &shape = shapes[below(random, 6)];
            const std::uint32_t palette = below(random, 3) * 8;
            const bool mirrored = below(random, 4) == 0;
            for (std::size_t y = 0; y < kTile; ++y) {
                for (std::size_t x = 0; x < kTile; ++x) {
                    const std::uint8_t pixel = shape[y * kTile + (mirrored ? kTile - 1 - x : x)];
                    sheet[(ty * kTile + y) * kWidth + tx * kTile + x] =
                        pixel == 0 ? 0 : static_cast<std::uint8_t>(pixel + palette);
                }
            }
        }
    }
    return sheet;
}

// 256 glyphs of 16 rows of 8 pixels, a bit a pixel: stems, bars and bowls,
// blank rows above and below.
inline Bytes font_table(unsigned seed) {
    static const std::uint8_t kRows[] = {0x18, 0x3C, 0x66, 0x7E, 0x60, 0x06,
                                         0xC3, 0x81, 0x7C, 0x3E, 0x0C, 0x30};
    std::mt19937 random(seed);
    Bytes font;
    for (int glyph = 0; glyph < 256; ++glyph) {
        font.insert(font.end(), 3, 0);
        std::uint8_t row = kRows[below(random, 12)];
        for (int y = 3; y < 13; ++y) {
            if (below(random, 3) == 0) {
                row = kRows[below(random, 12)];
            }
            font.push_back(row);
        }
        font.insert(font.end(), 3, 0);
    }
    return font;
}

// Machine code: functions of a fixed prologue and epilogue around
// instructions from a small set, with registers, small constants and
// addresses that grow.
inline Bytes code(std::size_t size, unsigned seed) {
    static const Bytes kOpcodes[] = {{0x48, 0x89}, {0x48, 0x8B}, {0x8B}, {0x89},      {0x48, 0x83, 0xC4},
                                     {0xE8},       {0x0F, 0x84}, {0x74}, {0x75},      {0x31},
                                     {0x48, 0x8D}, {0x85},       {0x39}, {0xC7, 0x45}};
    static const Bytes kPrologue = {0x55, 0x48, 0x89, 0xE5, 0x48, 0x83, 0xEC};
    static const Bytes kEpilogue = {0xC9, 0xC3, 0x90, 0x90};
    std::mt19937 random(seed);
    Bytes out;
    std::uint32_t address = 0x401000;
    while (out.size() < size) {
        out.insert(out.end(), kPrologue.begin(), kPrologue.end());
        out.push_back(static_cast<std::uint8_t>(8 * (1 + below(random, 8))));
        for (std::uint32_t i = 0, count = 4 + below(random, 30); i < count; ++i) {
            const Bytes &opcode = kOpcodes[below(random, 14)];
            out.insert(out.end(), opcode.begin(), opcode.end());
            if (opcode[0] == 0xE8 || opcode[0] == 0x0F) {
                address += below(random, 64);
                for (int b = 0; b < 4; ++b) {
                    out.push_back(static_cast<std::uint8_t>(address >> (8 * b)));
                }
            } else {
                out.push_back(static_cast<std::uint8_t>(0xC0 + below(random, 3) * 8 + below(random, 4)));
                if (below(random, 3) == 0) {
                    out.push_back(static_cast<std::uint8_t>(below(random, 4) * 8));
                }
            }
        }
        out.insert(out.end(), kEpilogue.begin(), kEpilogue.end());
    }
    out.resize(size);
    return out;
}

// Runs of a few values, of all lengths.
inline Bytes runs(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < size) {
        const std::uint32_t length = below(random, 4) == 0 ? 1 + below(random, 300) : 1 + below(random, 12);
        out.insert(out.end(), length, static_cast<std::uint8_t>(below(random, 5) * 51));
    }
    out.resize(size);
    return out;
}

// Pieces of every kind above, one after another, up to size bytes.
inline Bytes mixed(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < size) {
        const unsigned piece_seed = random();
        Bytes piece;
        switch (below(random, 6)) {
        case 0:
            piece = text(8192 + below(random, 65536), piece_seed);
            break;
        case 1:
            piece = sprite_sheet(piece_seed);
            break;
        case 2:
            piece = font_table(piece_seed);
            break;
        case 3:
            piece = code(4096 + below(random, 65536), piece_seed);
            break;
        case 4:
            piece = runs(1024 + below(random, 16384), piece_seed);
            break;
        default:
            piece = random_bytes(256 + below(random, 8192), piece_seed);
            break;
        }
        out.insert(out.end(), piece.begin(), piece.end());
    }
    out.resize(size);
    return out;
}

// The array of the input, packed whether or not it pays; empty when packing failed.
inline Bytes lz4_array(const Bytes &input) {
    Bytes output(lz4::packed_capacity(input.size()));
    const lz4::PackResult result = lz4::lz4_pack(input, output, lz4::Payoff::not_required);
    output.resize(result ? result.size() : 0);
    return output;
}

} // namespace lz4_corpus
