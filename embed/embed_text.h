// The texts rlearray-embed writes: the header, the definition in each form,
// the make rule of the depfile, and the content hash whose token ties a
// header to the definition of the same run. Pure: spans and strings in,
// strings out; the front end owns the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace embed {

enum class Form { list, string, incbin, embed };

// How an array's bytes are stored: the number NAME_CODEC and a bundle
// entry's packed field hold (RLE_CODEC_RAW, RLE_CODEC_RLE, RLE_CODEC_LZ4).
enum class Codec : std::uint8_t { raw = 0, run_length = 1, lz4 = 2 };

// What --smallest stores: the codec of the fewest bytes, the simpler on a tie
// (raw, then run-length). raw counts a 0 byte that --nul puts after the
// bytes; a packed size is missing where that codec makes no array.
Codec smallest_codec(std::uint64_t raw, std::optional<std::uint64_t> run_length,
                     std::optional<std::uint64_t> lz4);

// What the header and the definition say about the array.
struct ArrayFacts {
    std::string name;
    Form form = Form::list;
    // Values in the array (the padding byte of an empty array not counted).
    std::uint64_t size = 0;
    // With any storage but --raw: the input's length.
    std::optional<std::uint64_t> unpacked_size;
    Codec codec = Codec::raw;
    // --nul with bytes kept as they are: one 0 byte after them, not counted in size.
    bool nul_terminated = false;
    // 0 when not given.
    unsigned align = 0;
    std::string section;
    std::uint32_t token = 0;
    // The hash the token comes from, written out in full where the bytes are
    // in a file of their own (incbin, embed), which caches may not see.
    std::uint64_t content_hash = 0;
};

// NAME in capitals, the stem of the macros.
std::string upper_name(std::string_view name);

std::string header_text(const ArrayFacts &facts);

// The definition is written as opening, the formatted values, closing. The
// opening holds the run token at token_offset (kTokenDigits hex digits), so
// that a definition streamed before its token is known can take it last.
inline constexpr std::size_t kTokenDigits = 8;
struct DefinitionFrame {
    std::string opening;
    std::size_t token_offset = 0;
    std::string closing;
};
// For the list and string forms. empty: the input had no byte, and the array
// holds the one padding byte.
DefinitionFrame definition_frame(const ArrayFacts &facts, bool empty);
// The token's digits, to put at token_offset.
std::string token_digits(std::uint32_t token);

// The incbin form's whole definition: the bytes are those of the file at
// bytes_path (absolute), which holds facts.size bytes.
std::string incbin_definition(const ArrayFacts &facts, std::string_view bytes_path);
// The definition without its run check: the array facts.name as the
// assembler's .incbin of the file at bytes_path, a global symbol.
std::string incbin_array(const ArrayFacts &facts, std::string_view bytes_path);

// The embed form's whole definition: the bytes are those of NAME.bin beside
// it, which holds facts.size bytes.
std::string embed_definition(const ArrayFacts &facts);
// The definition of an array whose initializer is #embed of the file
// bin_name beside the definition, given as declaration (its text before
// "="), with the #embed parameters given; what (say, "the embed form of
// NAME") names it in the #error of a compiler that lacks #embed. stand_in
// follows each #error, so that what uses the array says nothing more.
std::string embedded_array(std::string_view what, std::string_view declaration, std::string_view bin_name,
                           std::string_view parameters, std::string_view stand_in = "");

// The macro a header defines when its arrays are too large for the target,
// so that the definition, which includes it, stops at the header's #error.
std::string too_large_macro(std::string_view name);
// The lines that stop the header when an array of length bytes (the value
// of the expression length_text) is more than the target can address:
// one #error naming what and the limit, and too_large_macro(name) defined.
std::string size_guard(std::string_view name, std::string_view what, std::string_view length_text,
                       std::uint64_t length);

// The most text a formatter makes of count bytes.
constexpr std::size_t max_escaped_size(std::size_t count) { return count * 5 + 8; }

// Characters in a line of the string form before the next literal starts:
// long lines, since each literal costs the compiler more than its characters.
inline constexpr std::size_t kStringLineLength = 1000;

// The string form's literal text, fed in pieces: lines of adjacent literals,
// each byte as itself or as an escape.
class StringFormatter {
public:
    // Writes the text of bytes at out (room for max_escaped_size) and
    // returns its length.
    std::size_t format(std::span<const unsigned char> bytes, char *out);
    // The end of the last line; nothing when no byte was formatted.
    std::string_view finish() const;

private:
    std::size_t line_length_ = 0;
    bool after_octal_ = false;
    bool started_ = false;
};

// A byte string as a C string literal's contents: printable ASCII as itself,
// with \ " ? escaped, everything else an octal escape.
std::string c_literal_contents(std::string_view bytes);

// A path as a make rule holds it, read back the same by make and by Ninja:
// a space, '#' and ':' (but a drive's) after a backslash, and the
// backslashes before them doubled; '$' as "$$". Nothing for a path that one
// of them cannot read back: one with a byte outside letters, digits, bytes
// above 127, + , / _ . ~ { } @ ! - ( ) [ ] \ and those escaped; or that ends
// in a backslash, or in ")" after a "(" (an archive's member for make).
std::optional<std::string> make_path(std::string_view path);

// The make rule "targets: prerequisite", escaped for make; nothing when a
// path holds what make cannot express.
std::optional<std::string> make_rule(const std::vector<std::string> &targets,
                                     const std::string &prerequisite);
// The first path make cannot express, if any.
std::optional<std::string> inexpressible_for_make(const std::vector<std::string> &paths);

// A bundle's depfile: the targets (the header first) depend on every file
// and folder, and each of those has an empty rule, so that make goes on when
// one is removed. A file make cannot name is named through its folder
// instead: adding, removing or renaming it still runs the bundle again.
// Nothing when a target cannot be named.
std::optional<std::string> depfile_text(const std::vector<std::string> &targets,
                                        const std::vector<std::string> &files,
                                        std::vector<std::string> folders);

// A 64-bit hash of a byte stream fed in pieces of any size; the same bytes
// give the same hash on every system.
class ContentHash {
public:
    void feed(std::span<const unsigned char> bytes);
    // The hash of everything fed, then of settings.
    std::uint64_t finish(std::string_view settings) const;

private:
    void mix_block(const unsigned char *block);

    static constexpr std::size_t kBlock = 32;
    std::uint64_t lanes_[4] = {0x9E3779B97F4A7C15ULL, 0xC2B2AE3D27D4EB4FULL, 0x165667B19E3779F9ULL,
                               0x27D4EB2F165667C5ULL};
    unsigned char pending_[kBlock] = {};
    std::size_t pending_size_ = 0;
    std::uint64_t total_ = 0;
};

// The run token of a content hash: a positive 32-bit value, never 0.
std::uint32_t run_token(std::uint64_t hash);

} // namespace embed
