/*
 * Checks the generator's output against exact expected text: C string literals split into lines,
 * make rules and depfiles, the header, each form's definition with its size guard, the codec
 * choice, the content hash and the run token. The literal and hash_of helpers feed input through
 * one formatter or hasher in pieces. The tests therefore also require that whatever state is
 * carried between calls makes the piece sizes irrelevant.
 */
#include "embed_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using embed::ArrayFacts;
using embed::Form;

// Runs one StringFormatter over all the bytes. The buffer is sized by max_escaped_size, then cut
// to the count that format returns, and finish appends whatever the formatter still held back.
std::string literal(const std::string &bytes) {
    embed::StringFormatter formatter;
    std::string text(embed::max_escaped_size(bytes.size()), '\0');
    text.resize(
        formatter.format({reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()}, text.data()));
    return text + std::string(formatter.finish());
}

TEST(EmbedStringForm, EscapesWhatCStringsCannotHoldAsItIs) {
    // No bytes give no literal at all, not an empty pair of quotes.
    EXPECT_EQ("", literal(""));
    EXPECT_EQ("\"abc XYZ~\"", literal("abc XYZ~"));
    EXPECT_EQ("\"\\\"\\\\\\?\\?=\"", literal("\"\\?"
                                             "?="));
    // Bytes without a plain form take octal escapes of as few digits as they need: 0 is \0, a
    // newline (10) is \12 and 255 is \377.
    EXPECT_EQ("\"\\0\\1\\12\\177\\200\\377\"", literal(std::string("\0\1\n\x7F\x80\xFF", 6)));
    // A digit after an octal escape would lengthen it: it is escaped too, as
    // are digits after that.
    EXPECT_EQ("\"\\0\\61\\62x3\"", literal(std::string("\0"
                                                       "12x3",
                                                       5)));
    // After \377 even 8 and 9 are escaped, as \70 and \71, although neither could extend an octal
    // escape.
    EXPECT_EQ("\"\\377\\70\\71\"", literal("\xFF"
                                           "89"));
    EXPECT_EQ("\"\\\\1\"", literal("\\1"));
}

// Pieces of 13 bytes through one formatter must give exactly the one-call text. Where the line
// stands, and whether an octal escape came last, must therefore carry over between calls.
TEST(EmbedStringForm, SplitsLinesTheSameWhateverThePieces) {
    std::string bytes;
    for (int i = 0; i < 10000; ++i) {
        // Since 7 and 256 share no factor, i * 7 % 256 runs through all 256 byte values, so
        // escapes, digits and plain characters all occur.
        bytes += static_cast<char>(i * 7 % 256);
    }
    const std::string whole = literal(bytes);
    embed::StringFormatter formatter;
    std::string pieces;
    for (std::size_t at = 0; at < bytes.size(); at += 13) {
        const std::string piece = bytes.substr(at, 13);
        std::string text(embed::max_escaped_size(piece.size()), '\0');
        text.resize(formatter.format({reinterpret_cast<const unsigned char *>(piece.data()), piece.size()},
                                     text.data()));
        // Each piece's text stays within the bound of its own size, so a caller can size one
        // buffer per piece.
        EXPECT_LE(text.size(), embed::max_escaped_size(piece.size()));
        pieces += text;
    }
    EXPECT_EQ(whole, pieces + std::string(formatter.finish()));
    // Lines of one literal each, none much longer than the line length.
    std::size_t start = 0;
    while (start < whole.size()) {
        std::size_t end = whole.find('\n', start);
        end = end == std::string::npos ? whole.size() : end;
        const std::string line = whole.substr(start, end - start);
        EXPECT_EQ('"', line.front());
        EXPECT_EQ('"', line.back());
        // kStringLineLength + 6 leaves room for the two quotes plus a 4-character escape, such as
        // \377, begun just before the limit.
        EXPECT_LE(line.size(), embed::kStringLineLength + 6);
        // A line is cut only once its content reaches kStringLineLength, so every line but the
        // last has at least that many characters between its quotes. start + line.size() ==
        // whole.size() holds only for the last line, which needs no more than its two quotes.
        EXPECT_GE(line.size(), start + line.size() == whole.size() ? 2 : embed::kStringLineLength + 2);
        start = end + 1;
    }
    // Across a line end the escape before cannot take the digit.
    const std::string lead(embed::kStringLineLength - 1, 'a');
    const std::string zero_seven("\0\67", 2);
    // The lead fills the line to one short of the limit and \0 takes it past, so the line ends
    // after \0 and the 7 opens the next literal unescaped. C reads escapes before joining adjacent
    // literals, so \0 stays one byte.
    EXPECT_EQ("\"" + lead + "\\0\"\n\"7\"", literal(lead + zero_seven));
}

TEST(EmbedMake, EscapesWhatMakeAndNinjaBothReadBackAndRefusesTheRest) {
    // Each character as the rule writes it: make and Ninja both read it back.
    const std::pair<const char *, const char *> escaped[] = {
        {"a b", "a\\ b"},
        {"a#b", "a\\#b"},
        {"a$b", "a$$b"},
        {"a:b", "a\\:b"},
        {"C:/in.bin", "C:/in.bin"},
        {"C:\\x\\a.h", "C:\\x\\a.h"},
        {"a\\ b", "a\\\\\\ b"},
        {"a\\b", "a\\b"},
        {"a[1]", "a[1]"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a (1).h", "a\\ (1).h"},
        {"x+y,z~{w}@!-_.", "x+y,z~{w}@!-_."},
    };
    for (const auto &[path, text] : escaped) {
        EXPECT_EQ(text, embed::make_path(path).value_or("REFUSED")) << path;
    }
    // These characters are refused, and so are lib(x), a path ending in a backslash, and the empty
    // path. make_rule then refuses the whole rule, and inexpressible_for_make picks that path out
    // of the list.
    for (const char *path : {"a;b", "a\nb", "a\rb", "a\tb", "a%b", "a*b", "a?b", "a|b", "a=b", "a&b", "a'b",
                             "a\"b", "a`b", "a^b", "a<b", "a>b", "lib(x)", "a\\", ""}) {
        EXPECT_EQ(std::nullopt, embed::make_path(path)) << path;
        EXPECT_EQ(std::nullopt, embed::make_rule({"a.h"}, path)) << path;
        EXPECT_EQ(path, embed::inexpressible_for_make({"a.h", path, "b"}).value_or("-"));
    }
    // Targets are joined by spaces before the colon, and targets and prerequisite are escaped
    // alike.
    EXPECT_EQ("out\\ dir/a.h a.array.c: my\\ $$file\\#1.png\n",
              embed::make_rule({"out dir/a.h", "a.array.c"}, "my $file#1.png"));
}

// Each prerequisite gets its own continued line and then an empty rule of its own, so make does
// not stop when a listed file or folder is later deleted.
TEST(EmbedMake, ABundlesRuleHasAnEmptyRuleForEachFileAndFolderAndNamesTheRestThroughTheirFolder) {
    EXPECT_EQ("b.h b.array.c: \\\n  d/a\\ 1 \\\n  d \\\n  d/e\n"
              "\nd/a\\ 1:\n\nd:\n\nd/e:\n",
              embed::depfile_text({"b.h", "b.array.c"}, {"d/a 1"}, {"d", "d/e"}));
    // A file make cannot name: its folder stands in, once, whoever names it.
    EXPECT_EQ("b.h: \\\n  d/ok \\\n  d/e\n\nd/ok:\n\nd/e:\n",
              embed::depfile_text({"b.h"}, {"d/e/a;b", "d/ok", "d/e/c*d"}, {}));
    EXPECT_EQ("b.h: \\\n  d \\\n  .\n\nd:\n\n.:\n", embed::depfile_text({"b.h"}, {"x=y"}, {"d"}));
    // A target it cannot name is no rule at all.
    EXPECT_EQ(std::nullopt, embed::depfile_text({"b;c.h"}, {"d/a"}, {}));
}

// Every array built here has the run token 0x1234ABCD, which the text spells as the eight digits
// 1234ABCD.
ArrayFacts facts(const std::string &name, std::uint64_t size) {
    ArrayFacts facts;
    facts.name = name;
    facts.size = size;
    facts.token = 0x1234ABCD;
    return facts;
}

TEST(EmbedHeader, DeclaresTheArrayAndItsMacros) {
    ArrayFacts packed = facts("tiles", 27);
    packed.unpacked_size = 31;
    packed.codec = embed::Codec::run_length;
    // Run-length makes TILES_CODEC 1 and TILES_PACKED 1. The guard runs only where ptrdiff_t is
    // under 8 bytes, and the TOO_LARGE macro it defines skips the declaration. On AVR the array is
    // placed with PROGMEM, and extern "C" keeps the C name for C++.
    EXPECT_EQ("/* tiles: written by rlearray-embed; edit the input, not this file. */\n"
              "#ifndef RLEARRAY_EMBEDDED_TILES_H\n"
              "#define RLEARRAY_EMBEDDED_TILES_H\n"
              "#define RLEARRAY_EMBEDDED_TILES_RUN 0x1234ABCD\n"
              "#define TILES_SIZE 27\n"
              "#define TILES_UNPACKED_SIZE 31\n"
              "#define TILES_PACKED 1\n"
              "#define TILES_CODEC 1\n"
              "#if defined(__SIZEOF_PTRDIFF_T__) && __SIZEOF_PTRDIFF_T__ < 8\n"
              "#if defined(__PTRDIFF_MAX__) && TILES_SIZE > __PTRDIFF_MAX__\n"
              "#define RLEARRAY_EMBEDDED_TILES_TOO_LARGE 1\n"
              "#error \"the array tiles is 27 bytes, more than an array can hold on this target (its "
              "__PTRDIFF_MAX__)\"\n"
              "#endif\n#endif\n"
              "#ifndef RLEARRAY_EMBEDDED_TILES_TOO_LARGE\n"
              "#if defined(__AVR__)\n#include <avr/pgmspace.h>\n#endif\n"
              "#ifdef __cplusplus\nextern \"C\" {\n#endif\n"
              "#if defined(__AVR__)\n"
              "extern const unsigned char tiles[TILES_SIZE] PROGMEM;\n"
              "#else\n"
              "extern const unsigned char tiles[TILES_SIZE];\n"
              "#endif\n"
              "#ifdef __cplusplus\n}\n#endif\n"
              "#endif\n"
              "#endif\n",
              embed::header_text(packed));
    // Empty and raw: one padding byte, no packing macros.
    const std::string empty = embed::header_text(facts("e", 0));
    // C allows no zero-length array, hence e[1] while E_SIZE stays 0; the codec macro is still
    // written, as 0.
    EXPECT_NE(std::string::npos, empty.find("#define E_SIZE 0\n"));
    EXPECT_NE(std::string::npos, empty.find("extern const unsigned char e[1];\n"));
    EXPECT_EQ(std::string::npos, empty.find("PACKED"));
    EXPECT_NE(std::string::npos, empty.find("#define E_CODEC 0\n"));
    // LZ4: NAME_PACKED is no number, and names NAME_CODEC (the compiled tests show it stops a build).
    ArrayFacts lz4 = facts("t", 20);
    lz4.unpacked_size = 90;
    lz4.codec = embed::Codec::lz4;
    const std::string lz4_header = embed::header_text(lz4);
    // T_PACKED expands to a string literal indexed by an undeclared name, so any use of it fails
    // to compile, and both the message and the name point to T_CODEC, which is 2 for LZ4.
    EXPECT_NE(std::string::npos,
              lz4_header.find("#define T_UNPACKED_SIZE 90\n#define T_PACKED (\"T_PACKED does "
                              "not say how an LZ4 array is stored: test T_CODEC\"["
                              "T_PACKED_is_replaced_by_T_CODEC])\n#define T_CODEC 2\n"));
    // A section of its own: not in flash on AVR.
    ArrayFacts sectioned = facts("s", 3);
    sectioned.section = ".x";
    // Not even the pgmspace.h include or the PROGMEM branch is written then.
    EXPECT_EQ(std::string::npos, embed::header_text(sectioned).find("AVR"));
}

TEST(SmallestCodec, TakesTheFewestBytesAndTheSimplerOnATie) {
    using embed::Codec;
    constexpr std::optional<std::uint64_t> none;
    struct Case {
        std::uint64_t raw;
        std::optional<std::uint64_t> run_length, lz4;
        Codec chosen;
    };
    // {100, none, 100} stays raw on the tie, but {101, none, 100} picks LZ4 because the nul byte
    // makes the raw array 101 bytes. With 0 or 1 raw bytes, raw beats a 5-byte LZ4 array.
    const Case cases[] = {
        {100, 60, 40, Codec::lz4},     {100, 40, 60, Codec::run_length}, {100, none, 99, Codec::lz4},
        {100, none, 100, Codec::raw},  {100, 100, 100, Codec::raw},      {100, 50, 50, Codec::run_length},
        {100, none, none, Codec::raw}, {101, none, 100, Codec::lz4}, // --nul: the raw array's 0 byte counts
        {0, none, 5, Codec::raw},      {1, none, 5, Codec::raw},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.chosen, embed::smallest_codec(c.raw, c.run_length, c.lz4))
            << c.raw << " " << c.run_length.value_or(0) << " " << c.lz4.value_or(0);
    }
}

TEST(EmbedDefinition, LeavesTheTokenAtItsPlaceAndFramesEachForm) {
    ArrayFacts list = facts("d", 5);
    const embed::DefinitionFrame frame = embed::definition_frame(list, false);
    // token_offset indexes the kTokenDigits hex digits of the run token inside opening, right
    // after the 0x of the check and right before its #error.
    EXPECT_EQ("1234ABCD", frame.opening.substr(frame.token_offset, embed::kTokenDigits));
    EXPECT_EQ("0x1234ABCD\n#error", frame.opening.substr(frame.token_offset - 2, embed::kTokenDigits + 9));
    // The definition includes its own header and stops with #error if that header carries another
    // run token, so a header and a definition from different runs cannot compile together.
    EXPECT_NE(std::string::npos, frame.opening.find("#include \"d.h\"\n#if RLEARRAY_EMBEDDED_D_RUN != 0x"));
    // PROGMEM sits between the declarator and = {, and opening ends just where the data begins.
    EXPECT_TRUE(frame.opening.ends_with(
        "const unsigned char d[D_SIZE]\n#if defined(__AVR__)\nPROGMEM\n#endif\n= {\n"));
    EXPECT_NE(std::string::npos, frame.opening.find("#endif\n#ifndef RLEARRAY_EMBEDDED_D_TOO_LARGE\n"));
    EXPECT_EQ("\n};\n#endif\n", frame.closing);
    // With the terminating zero, the list form writes 0, after the last data byte.
    EXPECT_EQ("0,\n};\n#endif\n", embed::definition_frame(list, true).closing);
    EXPECT_NE(std::string::npos, embed::definition_frame(list, true).opening.find("d[1]"));

    ArrayFacts string = facts("s", 5);
    string.form = Form::string;
    string.align = 64;
    string.section = ".data.s";
    const embed::DefinitionFrame strings = embed::definition_frame(string, false);
    // What each option brings, and only with it: the C++ refusal with the
    // string form, the GNU check with a section or an alignment.
    const std::string lists = embed::definition_frame(list, false).opening;
    EXPECT_NE(std::string::npos, strings.opening.find("__cplusplus"));
    EXPECT_EQ(std::string::npos, lists.find("__cplusplus"));
    EXPECT_NE(std::string::npos, strings.opening.find("__GNUC__"));
    EXPECT_EQ(std::string::npos, lists.find("__GNUC__"));
    EXPECT_NE(std::string::npos, strings.opening.find("section(\".data.s\")"));
    EXPECT_NE(std::string::npos, strings.opening.find("aligned(64)"));
    EXPECT_EQ(std::string::npos, strings.opening.find("PROGMEM"));
    // With the terminating zero, the string form closes with an empty literal before the
    // semicolon.
    EXPECT_EQ("\"\";\n#endif\n", embed::definition_frame(string, true).closing);
}

TEST(EmbedIncbin, EscapesThePathTwiceAndKnowsItsObjectFormats) {
    ArrayFacts bytes = facts("b", 3);
    bytes.form = Form::incbin;
    bytes.content_hash = 0x0123456789ABCDEFULL;
    // The path holds a space, quotes, a backslash, two UTF-8 bytes and a newline, so every
    // escaping rule is exercised at once.
    const std::string text = embed::incbin_definition(bytes, "/in dir/\"q\"\\caf\xC3\xA9\n.bin");
    // For the assembler: \" \\ and \012; then each of those for C.
    EXPECT_NE(std::string::npos,
              text.find("\".incbin \\\"/in dir/\\\\\\\"q\\\\\\\"\\\\\\\\caf\\303\\251\\\\012.bin\\\"\\n\"\n"))
        << text;
    // Without an alignment or a terminating zero, neither .balign nor a trailing .byte 0 is
    // written.
    EXPECT_EQ(std::string::npos, text.find(".balign"));
    EXPECT_EQ(std::string::npos, text.find(".byte 0"));
    ArrayFacts empty = facts("e", 0);
    empty.align = 8;
    empty.section = "assets";
    const std::string padded = embed::incbin_definition(empty, "/x");
    // An empty input gets its padding byte from .byte 0, and .incbin is left out entirely.
    EXPECT_NE(std::string::npos, padded.find("\".byte 0\\n\""));
    EXPECT_EQ(std::string::npos, padded.find(".incbin"));
    EXPECT_NE(std::string::npos, padded.find("\".balign 8\\n\""));
    // Both section directives are written: .pushsection with the ELF type %progbits, and .section
    // with "dr" flags.
    EXPECT_NE(std::string::npos, padded.find("\".pushsection assets,\\\"a\\\",%progbits\\n\""));
    EXPECT_NE(std::string::npos, padded.find("\".section assets,\\\"dr\\\"\\n\""));
}

TEST(EmbedEmbedForm, TakesInTheBinaryBesideItBehindTwoStepsOfChecks) {
    ArrayFacts bytes = facts("b", 3);
    bytes.form = Form::embed;
    bytes.content_hash = 0x0123456789ABCDEFULL;
    const std::string text = embed::embed_definition(bytes);
    // defined() alone on its line, __has_embed on the next; then the definition, silenced for clang.
    EXPECT_NE(std::string::npos, text.find("#ifndef RLEARRAY_EMBEDDED_B_TOO_LARGE\n"
                                           "/* content hash of the bytes: 0123456789ABCDEF */\n"
                                           "#if defined(__has_embed)\n#if __has_embed(\"b.bin\")\n"
                                           "#if defined(__clang__)\n#pragma clang diagnostic push\n"
                                           "#pragma clang diagnostic ignored \"-Wc23-extensions\"\n"))
        << text;
    // The #embed directive gives the initializer, and the array keeps the header's B_SIZE bound
    // and the AVR PROGMEM.
    EXPECT_NE(std::string::npos, text.find("const unsigned char b[B_SIZE]\n#if defined(__AVR__)\nPROGMEM\n"
                                           "#endif\n= {\n#embed \"b.bin\"\n};\n"));
    // A compiler without #embed meets this #error, which names --form=list.
    EXPECT_NE(std::string::npos, text.find("#else\n#error \"the embed form of b needs a compiler that takes "
                                           "C23's #embed (Clang 19, GCC 15): use --form=list\"\n#endif\n"
                                           "#endif\n"));
    // --nul puts its 0 after the bytes; an empty file gives the padding byte.
    bytes.nul_terminated = true;
    // The zero is added twice: in the bound, as B_SIZE + 1, and in the data, through the suffix
    // parameter of #embed.
    EXPECT_NE(std::string::npos, embed::embed_definition(bytes).find("b[B_SIZE + 1]"));
    EXPECT_NE(std::string::npos, embed::embed_definition(bytes).find("#embed \"b.bin\" suffix(, 0)\n"));
    ArrayFacts empty = facts("e", 0);
    empty.align = 8;
    empty.section = "assets";
    const std::string padded = embed::embed_definition(empty);
    // if_empty(0) makes an empty file yield a single 0, which matches the e[1] bound.
    EXPECT_NE(std::string::npos, padded.find("#if __has_embed(\"e.bin\" if_empty(0))\n"));
    EXPECT_NE(std::string::npos,
              padded.find("e[1]\n__attribute__((section(\"assets\")))\n"
                          "__attribute__((aligned(8)))\n= {\n#embed \"e.bin\" if_empty(0)\n"));
    // A section or an alignment comes through __attribute__, so it brings the check that the
    // compiler is GNU-compatible.
    EXPECT_NE(std::string::npos, padded.find("#if !defined(__GNUC__)\n#error"));
}

TEST(EmbedSizeGuard, NamesTheArrayItsSizeAndTheLimitsBelowIt) {
    struct Case {
        std::uint64_t length;
        std::vector<std::string> limits; // the plain numbers the message can give
    };
    const Case cases[] = {
        {100, {}},
        {32767, {}},
        {32768, {"32767"}},
        {70000, {"32767"}},
        {3000000000ULL, {"32767", "2147483647"}},
    };
    for (const Case &c : cases) {
        const std::string length = std::to_string(c.length);
        const std::string guard = embed::size_guard("x", "the array x", "X_SIZE", c.length);
        SCOPED_TRACE(guard);
        EXPECT_TRUE(guard.starts_with("#if defined(__SIZEOF_PTRDIFF_T__) && __SIZEOF_PTRDIFF_T__ < 8\n"
                                      "#if defined(__PTRDIFF_MAX__) && X_SIZE > __PTRDIFF_MAX__\n"
                                      "#define RLEARRAY_EMBEDDED_X_TOO_LARGE 1\n"));
        // The general message comes last. It is the fallback for any __PTRDIFF_MAX__ that no
        // branch names, and it adds an #endif for the branch chain only when branches exist.
        EXPECT_TRUE(guard.ends_with("#error \"the array x is " + length +
                                    " bytes, more than an array can hold on this target (its "
                                    "__PTRDIFF_MAX__)\"\n" +
                                    (c.limits.empty() ? "" : "#endif\n") + "#endif\n#endif\n"));
        // Each known limit below the length gets its own branch. 70000 passes only 32767, while
        // 3000000000 passes both 32767 and 2147483647.
        for (const std::string &limit : c.limits) {
            std::string branch = " __PTRDIFF_MAX__ == " + limit;
            branch += "\n#error \"the array x is " + length;
            branch += " bytes, more than the " + limit;
            branch += " an array can hold on this target\"\n";
            EXPECT_NE(std::string::npos, guard.find(branch));
        }
    }
}

// Feeds pieces of piece bytes, the last one possibly shorter, and brings settings in only at
// finish.
std::uint64_t hash_of(const std::string &bytes, std::size_t piece, std::string_view settings = "") {
    embed::ContentHash hash;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::string part = bytes.substr(at, piece);
        hash.feed({reinterpret_cast<const unsigned char *>(part.data()), part.size()});
    }
    return hash.finish(settings);
}

TEST(EmbedHash, DependsOnEveryByteAndNotOnThePieces) {
    std::string bytes(1000, 'x');
    const std::uint64_t whole = hash_of(bytes, 1000);
    // Piece sizes on both sides of 32, and sizes that do not divide 1000, must all give the
    // whole-input hash.
    for (const std::size_t piece : {1, 7, 31, 32, 33, 999}) {
        EXPECT_EQ(whole, hash_of(bytes, piece)) << piece;
    }
    // The settings are part of the hash, and so is the length: a trailing zero byte changes the
    // value.
    EXPECT_NE(whole, hash_of(bytes, 1000, "other"));
    EXPECT_NE(whole, hash_of(bytes + '\0', 1000));
    for (const std::size_t at : {0, 31, 32, 500, 990, 999}) {
        std::string changed = bytes;
        changed[at] = 'y';
        EXPECT_NE(whole, hash_of(changed, 64)) << at;
    }
    // The same on every system: a value fixed once.
    EXPECT_EQ(hash_of("rlearray", 3), hash_of("rlearray", 8));
    // A pinned value, so any change to how the hash is computed fails here.
    EXPECT_EQ(4001622085383099668ULL, hash_of(bytes + "rlearray", 5, "s"));
    // run_token maps every 64-bit value, including 0 and all ones, into 1 to 0x7FFFFFFF, so a
    // token is never 0.
    for (const std::uint64_t value : {0ULL, 1ULL, 0xFFFFFFFF00000000ULL, 0x80000000ULL, ~0ULL}) {
        const std::uint32_t token = embed::run_token(value);
        EXPECT_GT(token, 0U);
        EXPECT_LE(token, 0x7FFFFFFFU);
    }
    // The digits are upper-case hex, zero-padded to eight: 42 is 0x2A, written 0000002A.
    EXPECT_EQ("0000002A", embed::token_digits(42));
}

} // namespace
