#include "embed_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace embed {
namespace {

std::string decimal(std::uint64_t value) {
    std::array<char, 24> text{};
    const int length = std::snprintf(text.data(), text.size(), "%" PRIu64, value);
    return {text.data(), static_cast<std::size_t>(length)};
}

// The guard and the run macro share this stem.
std::string stem(const ArrayFacts &facts) { return "RLEARRAY_EMBEDDED_" + upper_name(facts.name); }

// The first line of every file written, so that nobody edits one by hand.
std::string generated_note(const ArrayFacts &facts) {
    return "/* " + facts.name + ": written by rlearray-embed; edit the input, not this file. */\n";
}

// The array's length as declared: an empty array holds one padding byte.
// With --nul, the 0 after the bytes (which is also an empty array's byte).
std::string dimension(const ArrayFacts &facts, bool empty) {
    if (facts.nul_terminated) {
        return upper_name(facts.name) + "_SIZE + 1";
    }
    return empty ? std::string("1") : upper_name(facts.name) + "_SIZE";
}

bool gnu_only(const ArrayFacts &facts) { return facts.align != 0 || !facts.section.empty(); }

// The run check that opens every definition, with the token's place.
std::string run_check(const ArrayFacts &facts, std::size_t &token_offset) {
    std::string text = generated_note(facts);
    text += "#include \"" + facts.name + ".h\"\n";
    text += "#if " + stem(facts) + "_RUN != 0x";
    token_offset = text.size();
    text += token_digits(facts.token);
    text += "\n#error \"" + facts.name + ".h and " + facts.name +
            ".array.c come from different runs of rlearray-embed: run it again\"\n#endif\n";
    // An array too large for the target stops at the header's #error alone.
    return text + "#ifndef " + too_large_macro(facts.name) + "\n";
}

// Where the definition opened by run_check ends.
constexpr std::string_view kDefinitionEnd = "#endif\n";

constexpr std::string_view kGnuOnlyCheck =
    "#if !defined(__GNUC__)\n#error \"--align and --section need a compiler of the GNU family\"\n#endif\n";

// The array's definition up to its initializer: name, length, and where and
// how it is placed.
std::string array_declaration(const ArrayFacts &facts, bool empty) {
    std::string text = "const unsigned char " + facts.name + "[" + dimension(facts, empty) + "]\n";
    if (facts.section.empty()) {
        text += "#if defined(__AVR__)\nPROGMEM\n#endif\n";
    } else {
        text += "__attribute__((section(\"" + facts.section + "\")))\n";
    }
    if (facts.align != 0) {
        text += "__attribute__((aligned(" + decimal(facts.align) + ")))\n";
    }
    return text;
}

// The compiler and its caches may not see a file taken in: this line changes
// whenever its bytes do.
std::string content_hash_note(const ArrayFacts &facts) {
    std::array<char, 20> hash{};
    static_cast<void>(std::snprintf(hash.data(), hash.size(), "%016" PRIX64, facts.content_hash));
    return "/* content hash of the bytes: " + std::string(hash.data()) + " */\n";
}

// The limits of the targets known to have them, for a plain number in the
// size guard's message; any other limit is named as the compiler's macro.
constexpr std::array<std::uint64_t, 2> kKnownLimits = {32767, 2147483647};

// A byte of a C string literal: itself, a two-character escape, or octal.
struct Escape {
    std::array<char, 4> text;
    std::uint8_t length;
    bool octal;
};

constexpr std::array<Escape, 256> make_escapes() {
    std::array<Escape, 256> escapes{};
    for (unsigned value = 0; value < 256; ++value) {
        Escape &escape = escapes[value];
        if (value == '"' || value == '\\' || value == '?') {
            // ? too: two of them could start a trigraph.
            escape = {{'\\', static_cast<char>(value)}, 2, false};
        } else if (value >= 0x20 && value < 0x7F) {
            escape = {{static_cast<char>(value)}, 1, false};
        } else {
            // The shortest octal escape; a digit after it is escaped in turn.
            std::uint8_t length = 1;
            escape.text[0] = '\\';
            if (value >= 64) {
                escape.text[length++] = static_cast<char>('0' + value / 64);
            }
            if (value >= 8) {
                escape.text[length++] = static_cast<char>('0' + value / 8 % 8);
            }
            escape.text[length++] = static_cast<char>('0' + value % 8);
            escape.length = length;
            escape.octal = true;
        }
    }
    return escapes;
}

constexpr std::array<Escape, 256> kEscapes = make_escapes();

// The escapes after an octal escape: a digit there would lengthen it, so it
// is an octal escape too.
constexpr std::array<Escape, 256> make_escapes_after_octal() {
    std::array<Escape, 256> escapes = make_escapes();
    for (unsigned digit = '0'; digit <= '9'; ++digit) {
        escapes[digit] = {{'\\', static_cast<char>('0' + digit / 8), static_cast<char>('0' + digit % 8)},
                          3,
                          true};
    }
    return escapes;
}

constexpr std::array<std::array<Escape, 256>, 2> kEscapesAfter = {make_escapes(), make_escapes_after_octal()};

// Bit n of a byte's entry: whether the byte is an octal escape after an
// escape that is octal (n = 1) or not (n = 0). Taken from this table, the
// state for the next byte waits on no load of the escape itself.
constexpr std::array<std::uint8_t, 256> make_octal_after() {
    std::array<std::uint8_t, 256> bits{};
    for (unsigned value = 0; value < 256; ++value) {
        bits[value] = static_cast<std::uint8_t>((kEscapesAfter[0][value].octal ? 1 : 0) |
                                                (kEscapesAfter[1][value].octal ? 2 : 0));
    }
    return bits;
}

constexpr std::array<std::uint8_t, 256> kOctalAfter = make_octal_after();

// Strings in the assembler's syntax: \ and " escaped, control bytes in octal.
std::string assembler_string(std::string_view bytes) {
    std::string text;
    for (const char character : bytes) {
        const auto value = static_cast<unsigned char>(character);
        if (value == '\\' || value == '"') {
            text += '\\';
            text += character;
        } else if (value < 0x20 || value == 0x7F) {
            text += {'\\', static_cast<char>('0' + value / 64), static_cast<char>('0' + value / 8 % 8),
                     static_cast<char>('0' + value % 8)};
        } else {
            text += character;
        }
    }
    return text;
}

bool is_drive_colon(std::string_view path, std::size_t at) {
    return at == 1 && std::isalpha(static_cast<unsigned char>(path[0])) != 0 &&
           (path.size() == 2 || path[2] == '/' || path[2] == '\\');
}

// Bytes that make and Ninja's depfile reader both take as they are in a
// path, with those escaped by make_path: the rest ends the path for one of
// them, or means something else (a pattern, a variable, a glob).
bool plain_for_make(unsigned char value) {
    return (value >= 'a' && value <= 'z') || (value >= 'A' && value <= 'Z') ||
           (value >= '0' && value <= '9') || value >= 0x80 ||
           (value != 0 && std::strchr("+,/_.~{}@!-()[]\\ #$:", value) != nullptr);
}

bool expressible_for_make(std::string_view path) {
    if (path.empty()) {
        return false;
    }
    // A word that ends in ")" after a "(" names an archive's member.
    if (path.back() == ')' && path.find('(') != std::string_view::npos) {
        return false;
    }
    // A backslash at the end would escape the space or line end after it.
    if (path.back() == '\\') {
        return false;
    }
    return std::all_of(path.begin(), path.end(),
                       [](char character) { return plain_for_make(static_cast<unsigned char>(character)); });
}

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;

// The bytes as a little-endian word, whatever the machine's order.
inline std::uint64_t load_little(const unsigned char *bytes) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        std::uint64_t swapped = 0;
        for (int i = 0; i < 8; ++i) {
            swapped = (swapped << 8) | ((word >> (8 * i)) & 0xFF);
        }
        word = swapped;
    }
    return word;
}

inline std::uint64_t round(std::uint64_t lane, std::uint64_t word) {
    return std::rotl(lane + word * kPrime2, 31) * kPrime1;
}

std::uint64_t avalanche(std::uint64_t hash) {
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    return hash ^ (hash >> 32);
}

} // namespace

Codec smallest_codec(std::uint64_t raw, std::optional<std::uint64_t> run_length,
                     std::optional<std::uint64_t> lz4) {
    Codec best = Codec::raw;
    std::uint64_t fewest = raw;
    if (run_length && *run_length < fewest) {
        best = Codec::run_length;
        fewest = *run_length;
    }
    return lz4 && *lz4 < fewest ? Codec::lz4 : best;
}

std::string upper_name(std::string_view name) {
    std::string upper(name);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char character) {
        return character >= 'a' && character <= 'z' ? static_cast<char>(character - 'a' + 'A') : character;
    });
    return upper;
}

std::string token_digits(std::uint32_t token) {
    std::array<char, kTokenDigits + 1> text{};
    static_cast<void>(std::snprintf(text.data(), text.size(), "%08" PRIX32, token));
    return text.data();
}

namespace {

// NAME_PACKED: 1 or 0, and for an LZ4 array a value that no program takes
// for either: a string literal stops "#if NAME_PACKED" (its text shown with
// the error), and the identifier it is indexed with stops any other use.
std::string packed_value(const std::string &upper, Codec codec) {
    if (codec != Codec::lz4) {
        return codec == Codec::run_length ? "1" : "0";
    }
    return "(\"" + upper + "_PACKED does not say how an LZ4 array is stored: test " + upper + "_CODEC\"[" +
           upper + "_PACKED_is_replaced_by_" + upper + "_CODEC])";
}

} // namespace

std::string header_text(const ArrayFacts &facts) {
    const std::string upper = upper_name(facts.name);
    const std::string guard = stem(facts) + "_H";
    // On AVR the array lives in flash, unless a section of its own is given.
    const bool flash = facts.section.empty();
    std::string text = generated_note(facts);
    text += "#ifndef " + guard + "\n#define " + guard + "\n";
    text += "#define " + stem(facts) + "_RUN 0x" + token_digits(facts.token) + "\n";
    text += "#define " + upper + "_SIZE " + decimal(facts.size) + "\n";
    if (facts.unpacked_size) {
        text += "#define " + upper + "_UNPACKED_SIZE " + decimal(*facts.unpacked_size) + "\n";
        text += "#define " + upper + "_PACKED " + packed_value(upper, facts.codec) + "\n";
    }
    text += "#define " + upper + "_CODEC " + std::to_string(static_cast<int>(facts.codec)) + "\n";
    if (facts.nul_terminated) {
        text += "#define " + upper + "_NUL_TERMINATED 1\n";
    }
    const std::uint64_t stored = facts.size + (facts.nul_terminated ? 1 : 0);
    text += size_guard(facts.name, "the array " + facts.name,
                       facts.nul_terminated ? upper + "_SIZE + 1" : upper + "_SIZE", stored);
    // An LZ4 array is unpacked whole, so its unpacked length must fit an
    // array too. A run-length array of any unpacked length streams through
    // rle_read, so its unpacked size is never guarded.
    if (facts.codec == Codec::lz4 && facts.unpacked_size) {
        text += "#ifndef " + too_large_macro(facts.name) + "\n" +
                size_guard(facts.name, "the unpacked bytes of " + facts.name, upper + "_UNPACKED_SIZE",
                           *facts.unpacked_size) +
                "#endif\n";
    }
    text += "#ifndef " + too_large_macro(facts.name) + "\n";
    if (flash) {
        text += "#if defined(__AVR__)\n#include <avr/pgmspace.h>\n#endif\n";
    }
    text += "#ifdef __cplusplus\nextern \"C\" {\n#endif\n";
    const std::string declaration =
        "extern const unsigned char " + facts.name + "[" + dimension(facts, facts.size == 0) + "]";
    if (flash) {
        text += "#if defined(__AVR__)\n" + declaration + " PROGMEM;\n#else\n" + declaration + ";\n#endif\n";
    } else {
        text += declaration + ";\n";
    }
    text += "#ifdef __cplusplus\n}\n#endif\n#endif\n#endif\n";
    return text;
}

std::string too_large_macro(std::string_view name) {
    return "RLEARRAY_EMBEDDED_" + upper_name(name) + "_TOO_LARGE";
}

std::string size_guard(std::string_view name, std::string_view what, std::string_view length_text,
                       std::uint64_t length) {
    // __PTRDIFF_MAX__ is the compiler's own: no header is needed for it. It
    // is read only where ptrdiff_t is narrower than 64 bits: a 64-bit
    // Windows compiler writes it as a long long, which strict C90 refuses
    // even in #if.
    std::string text = "#if defined(__SIZEOF_PTRDIFF_T__) && __SIZEOF_PTRDIFF_T__ < 8\n";
    text += "#if defined(__PTRDIFF_MAX__) && " + std::string(length_text) + " > __PTRDIFF_MAX__\n";
    text += "#define " + too_large_macro(name) + " 1\n";
    const std::string message =
        "#error \"" + std::string(what) + " is " + decimal(length) + " bytes, more than ";
    const char *branch = "#if";
    for (const std::uint64_t limit : kKnownLimits) {
        if (length > limit) {
            text += branch + (" __PTRDIFF_MAX__ == " + decimal(limit) + "\n");
            text += message + "the " + decimal(limit) + " an array can hold on this target\"\n";
            branch = "#elif";
        }
    }
    const std::string other = message + "an array can hold on this target (its __PTRDIFF_MAX__)\"\n";
    text += branch == std::string_view("#if") ? other : "#else\n" + other + "#endif\n";
    return text + "#endif\n#endif\n";
}

DefinitionFrame definition_frame(const ArrayFacts &facts, bool empty) {
    DefinitionFrame frame;
    frame.opening = run_check(facts, frame.token_offset);
    const bool string_form = facts.form == Form::string;
    if (string_form) {
        frame.opening += "#ifdef __cplusplus\n#error \"the string form of " + facts.name +
                         " is C only: generate it with --form=list for C++\"\n#endif\n";
    }
    if (gnu_only(facts)) {
        frame.opening += kGnuOnlyCheck;
    }
    if (string_form) {
        // A literal longer than the least that ISO C promises to take is the point here.
        frame.opening +=
            "#if defined(__GNUC__)\n#pragma GCC diagnostic ignored \"-Woverlength-strings\"\n#endif\n";
    }
    frame.opening += array_declaration(facts, empty);
    if (string_form) {
        // The literal fills the array exactly, with no room for a terminating zero.
        frame.opening += "#if defined(__has_attribute)\n#if __has_attribute(nonstring)\n"
                         "__attribute__((nonstring))\n#endif\n#endif\n= ";
        frame.closing = empty ? "\"\";\n" : ";\n";
    } else {
        frame.opening += "= {\n";
        frame.closing = empty || facts.nul_terminated ? "0,\n};\n" : "\n};\n";
    }
    frame.closing += kDefinitionEnd;
    return frame;
}

std::string incbin_definition(const ArrayFacts &facts, std::string_view bytes_path) {
    std::size_t token_offset = 0;
    std::string text = run_check(facts, token_offset) + content_hash_note(facts);
    return text + incbin_array(facts, bytes_path) + std::string(kDefinitionEnd);
}

std::string embed_definition(const ArrayFacts &facts) {
    std::size_t token_offset = 0;
    std::string text = run_check(facts, token_offset) + content_hash_note(facts);
    if (gnu_only(facts)) {
        text += kGnuOnlyCheck;
    }
    const bool empty = facts.size == 0;
    // The 0 of --nul, or an empty array's padding byte, from #embed's own parameters.
    const std::string_view parameters = empty ? "if_empty(0)" : facts.nul_terminated ? "suffix(, 0)" : "";
    text += embedded_array("the embed form of " + facts.name, array_declaration(facts, empty),
                           facts.name + ".bin", parameters);
    return text + std::string(kDefinitionEnd);
}

std::string embedded_array(std::string_view what, std::string_view declaration, std::string_view bin_name,
                           std::string_view parameters, std::string_view stand_in) {
    const std::string file = "\"" + c_literal_contents(bin_name) + "\"" +
                             (parameters.empty() ? "" : " " + std::string(parameters));
    // Two steps: a compiler without __has_embed cannot parse it in a condition
    // even behind defined() && (GCC 12).
    std::string text = "#if defined(__has_embed)\n#if __has_embed(" + file + ")\n";
    // Before C23, and in C++, #embed is the compiler's extension, which is the point here.
    text += "#if defined(__clang__)\n#pragma clang diagnostic push\n"
            "#pragma clang diagnostic ignored \"-Wc23-extensions\"\n"
            // Clang 19 gives C++ each byte as a char, which may be signed:
            // narrowed back to unsigned char it is the byte again.
            "#if defined(__cplusplus)\n#pragma clang diagnostic ignored \"-Wc++11-narrowing\"\n#endif\n"
            "#elif defined(__GNUC__)\n#pragma GCC diagnostic push\n"
            "#pragma GCC diagnostic ignored \"-Wpedantic\"\n#endif\n";
    text += std::string(declaration) + "= {\n#embed " + file + "\n};\n";
    text += "#if defined(__clang__)\n#pragma clang diagnostic pop\n"
            "#elif defined(__GNUC__)\n#pragma GCC diagnostic pop\n#endif\n";
    text += "#else\n#error \"" + c_literal_contents(bin_name) + ", which " + std::string(what) +
            " takes in, is not beside its definition: run rlearray-embed again\"\n" + std::string(stand_in) +
            "#endif\n";
    text += "#else\n#error \"" + std::string(what) +
            " needs a compiler that takes C23's #embed (Clang 19, GCC 15): use --form=list\"\n" +
            std::string(stand_in) + "#endif\n";
    return text;
}

std::string incbin_array(const ArrayFacts &facts, std::string_view bytes_path) {
    std::string text;
    const std::string macro = stem(facts);
    const std::string label = macro + "_LABEL";
    text += "#if !defined(__GNUC__)\n#error \"the incbin form of " + facts.name +
            " needs a compiler of the GNU family\"\n#endif\n";
    // The object formats whose directives are known; any other gets no guess.
    text += "#if defined(__ELF__)\n#define " + macro + "_ELF 1\n";
    text += "#elif defined(_WIN32) || defined(__CYGWIN__)\n#define " + macro + "_ELF 0\n";
    text += "#else\n#error \"the incbin form of " + facts.name +
            " knows ELF and COFF objects only: use --form=list or --form=string\"\n#endif\n";
    // The symbol as the assembler sees it, behind the target's prefix (_ on 32-bit Windows).
    text += "#define " + macro + "_QUOTE(text) #text\n";
    text += "#define " + macro + "_PREFIX(prefix) " + macro + "_QUOTE(prefix)\n";
    text += "#define " + label + " " + macro + "_PREFIX(__USER_LABEL_PREFIX__) \"" + facts.name + "\"\n";

    const std::string align = facts.align != 0 ? "\".balign " + decimal(facts.align) + "\\n\"\n" : "";
    const std::string bytes = facts.size == 0
                                  ? std::string("\".byte 0\\n\"\n")
                                  : "\".incbin \\\"" + c_literal_contents(assembler_string(bytes_path)) +
                                        "\\\"\\n\"\n" + (facts.nul_terminated ? "\".byte 0\\n\"\n" : "");
    const std::string body = "\".globl \" " + label + " \"\\n\"\n" + align;
    const std::string start = label + " \":\\n\"\n" + bytes;

    const std::string elf_section =
        facts.section.empty() ? std::string() : ".pushsection " + facts.section + ",\\\"a\\\",%progbits\\n";
    text += "#if " + macro + "_ELF\n__asm__(";
    if (facts.section.empty()) {
        text += "\n#if defined(__AVR__)\n\".pushsection .progmem.data,\\\"a\\\",%progbits\\n\"\n"
                "#else\n\".pushsection .rodata\\n\"\n#endif\n";
    } else {
        text += "\"" + elf_section + "\"\n";
    }
    text += body + "\".type \" " + label + " \", %object\\n\"\n" + start;
    text += "\".size \" " + label + " \", . - \" " + label + " \"\\n\"\n\".popsection\\n\");\n";
    text += "#else\n__asm__(\".section " + (facts.section.empty() ? std::string(".rdata") : facts.section) +
            ",\\\"dr\\\"\\n\"\n";
    text += body + start + "\".text\\n\");\n#endif\n";
    for (const char *suffix : {"_LABEL", "_PREFIX", "_QUOTE", "_ELF"}) {
        text += "#undef " + macro + suffix + "\n";
    }
    return text;
}

std::size_t StringFormatter::format(std::span<const unsigned char> bytes, char *out) {
    char *const start = out;
    const unsigned char *in = bytes.data();
    const unsigned char *const end = in + bytes.size();
    if (in != end && !started_) {
        *out++ = '"';
        started_ = true;
    }
    std::size_t line_length = line_length_;
    unsigned after_octal = after_octal_ ? 1 : 0;
    while (in != end) {
        if (line_length >= kStringLineLength) {
            *out++ = '"';
            *out++ = '\n';
            *out++ = '"';
            line_length = 0;
            after_octal = 0;
        }
        const unsigned char value = *in++;
        const Escape &escape = kEscapesAfter[after_octal][value];
        std::memcpy(out, escape.text.data(), escape.text.size());
        out += escape.length;
        line_length += escape.length;
        after_octal = (kOctalAfter[value] >> after_octal) & 1U;
    }
    line_length_ = line_length;
    after_octal_ = after_octal != 0;
    return static_cast<std::size_t>(out - start);
}

std::string_view StringFormatter::finish() const { return started_ ? "\"" : ""; }

std::string c_literal_contents(std::string_view bytes) {
    std::string text;
    unsigned after_octal = 0;
    for (const char character : bytes) {
        const Escape &escape = kEscapesAfter[after_octal][static_cast<unsigned char>(character)];
        text.append(escape.text.data(), escape.length);
        after_octal = escape.octal ? 1 : 0;
    }
    return text;
}

std::optional<std::string> make_path(std::string_view path) {
    if (!expressible_for_make(path)) {
        return std::nullopt;
    }
    std::string text;
    std::size_t backslashes = 0;
    for (std::size_t at = 0; at < path.size(); ++at) {
        const char character = path[at];
        if (character == ' ' || character == '#' || (character == ':' && !is_drive_colon(path, at))) {
            // The backslashes before an escape are escaped in turn.
            text.append(backslashes, '\\');
            text += '\\';
        } else if (character == '$') {
            text += '$';
        }
        backslashes = character == '\\' ? backslashes + 1 : 0;
        text += character;
    }
    return text;
}

std::optional<std::string> inexpressible_for_make(const std::vector<std::string> &paths) {
    for (const std::string &path : paths) {
        if (!make_path(path)) {
            return path;
        }
    }
    return std::nullopt;
}

namespace {

// The targets of a rule, each written for make; every one of them can be.
std::string make_targets(const std::vector<std::string> &targets) {
    std::string text;
    for (const std::string &target : targets) {
        if (!text.empty()) {
            text += ' ';
        }
        text += *make_path(target);
    }
    return text;
}

} // namespace

std::optional<std::string> make_rule(const std::vector<std::string> &targets,
                                     const std::string &prerequisite) {
    std::vector<std::string> all = targets;
    all.push_back(prerequisite);
    if (inexpressible_for_make(all)) {
        return std::nullopt;
    }
    return make_targets(targets) + ": " + *make_path(prerequisite) + "\n";
}

namespace {

// The folder of path, '/' between folders: "." for a bare name.
std::string folder_of(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

std::optional<std::string> depfile_text(const std::vector<std::string> &targets,
                                        const std::vector<std::string> &files,
                                        std::vector<std::string> folders) {
    if (targets.empty() || inexpressible_for_make(targets)) {
        return std::nullopt;
    }
    std::string rule = make_targets(targets) + ":";
    std::string empty_rules;
    const auto prerequisite = [&rule, &empty_rules](const std::string &escaped) {
        rule += " \\\n  " + escaped;
        empty_rules += "\n" + escaped + ":\n";
    };
    for (const std::string &file : files) {
        if (const std::optional<std::string> escaped = make_path(file)) {
            prerequisite(*escaped);
        } else if (const std::string folder = folder_of(file);
                   std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            // Named through its folder, which changes as files come and go.
            folders.push_back(folder);
        }
    }
    for (const std::string &folder : folders) {
        if (const std::optional<std::string> escaped = make_path(folder)) {
            prerequisite(*escaped);
        }
    }
    return rule + "\n" + empty_rules;
}

void ContentHash::mix_block(const unsigned char *block) {
    for (std::size_t lane = 0; lane < 4; ++lane) {
        lanes_[lane] = round(lanes_[lane], load_little(block + 8 * lane));
    }
}

void ContentHash::feed(std::span<const unsigned char> bytes) {
    total_ += bytes.size();
    if (pending_size_ != 0) {
        const std::size_t taken = std::min(kBlock - pending_size_, bytes.size());
        if (taken != 0) {
            std::memcpy(pending_ + pending_size_, bytes.data(), taken);
        }
        pending_size_ += taken;
        bytes = bytes.subspan(taken);
        if (pending_size_ < kBlock) {
            return;
        }
        mix_block(pending_);
        pending_size_ = 0;
    }
    while (bytes.size() >= kBlock) {
        mix_block(bytes.data());
        bytes = bytes.subspan(kBlock);
    }
    // An empty span may hold no pointer, which memcpy may not be given.
    if (!bytes.empty()) {
        std::memcpy(pending_, bytes.data(), bytes.size());
    }
    pending_size_ = bytes.size();
}

std::uint64_t ContentHash::finish(std::string_view settings) const {
    std::uint64_t hash = std::rotl(lanes_[0], 1) + std::rotl(lanes_[1], 7) + std::rotl(lanes_[2], 12) +
                         std::rotl(lanes_[3], 18);
    hash = (hash ^ total_) * kPrime1;
    // The bytes left over, then the settings, one at a time.
    const auto mix_byte = [&hash](unsigned char value) {
        hash = std::rotl(hash ^ (value * kPrime3), 11) * kPrime1;
    };
    for (std::size_t at = 0; at < pending_size_; ++at) {
        mix_byte(pending_[at]);
    }
    mix_byte(0xFF);
    for (const char character : settings) {
        mix_byte(static_cast<unsigned char>(character));
    }
    return avalanche(hash);
}

std::uint32_t run_token(std::uint64_t hash) {
    const auto token = static_cast<std::uint32_t>((hash ^ (hash >> 32)) & 0x7FFFFFFF);
    return token == 0 ? 1 : token;
}

} // namespace embed
