/*
 * Turns the program's arguments into an Options value and checks the array's or bundle's name
 * against a compiled list of reserved names. parse_options first settles bundle mode with
 * asks_for_bundle, so that bundle-only options are accepted wherever they stand. It then walks the
 * arguments once, keeping operands aside and sending each option through take_option. take_option
 * splits the spelling with spelled, applies flags with apply_flag and validates values with apply.
 * Only after every option is applied does take_operands check the operands and the name, so a bad
 * option is reported before a wrong operand count. --help and --version are not acted on here;
 * asked_at_once answers them before parsing.
 */
#include "options.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace embed {
namespace {

using converter::Failure;
using converter::Result;

// The options that take a value, and those of a bundle alone.
constexpr std::array<std::string_view, 9> kValued = {"--output-dir", "--form",      "--align",
                                                     "--section",    "--depfile",   "--bundle",
                                                     "--base",       "--directory", "--exclude"};
// These are refused by take_option unless bundle mode was settled before the loop, so --base may
// come before --bundle on the line.
constexpr std::array<std::string_view, 3> kBundleOnly = {"--base", "--directory", "--exclude"};
// A flag spelled with a value, as --raw=1, is refused, since these take nothing.
constexpr std::array<std::string_view, 8> kFlags = {"--packed",   "--raw", "--auto", "--lz4",
                                                    "--smallest", "--nul", "--help", "--version"};
// The storage options, of which the last one given wins.
constexpr std::array<std::pair<std::string_view, Storage>, 5> kStorages = {
    {{"--packed", Storage::packed},
     {"--raw", Storage::raw},
     {"--auto", Storage::automatic},
     {"--lz4", Storage::lz4},
     {"--smallest", Storage::smallest}}};
// Used both by asks_for_bundle, matching "--bundle" or the "--bundle=" prefix, and by
// take_option's bundle gate.
constexpr std::string_view kBundle = "--bundle";

// Linear search, which is enough for lists of a few entries.
template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N> &list, std::string_view option) {
    return std::find(list.begin(), list.end(), option) != list.end();
}

std::optional<unsigned> parse_align(const std::string &text) {
    // The length cap of 4 keeps stoul far from overflow, so "99999999999" is refused here without
    // being converted; any sign, space or letter also fails the digit test.
    if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), [](char character) {
            return character >= '0' && character <= '9';
        })) {
        return std::nullopt;
    }
    const unsigned value = static_cast<unsigned>(std::stoul(text));
    // Leading zeros are refused so that only one spelling is taken: "016" passes the digit test
    // and is a power of two, but fails on text[0]. The bit test clears the lowest set bit: 16 & 15
    // is 0 and passes, while 12 & 11 is 8 and fails.
    if (value == 0 || value > 4096 || (value & (value - 1)) != 0 || text[0] == '0') {
        return std::nullopt;
    }
    return value;
}

} // namespace

// Bytes are compared as ASCII ranges, so any byte outside them, including a space, comma, quote or
// newline, makes the name fail; an empty name fails too.
bool is_section_name(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char character) {
        return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
               (character >= '0' && character <= '9') || character == '_' || character == '.' ||
               character == '$';
    });
}

namespace {

// The match is exact and case-sensitive, so "List" or "lists" fails, and an empty value gives the
// message with ''.
Result<Form> parse_form(const std::string &text) {
    if (text == "list") {
        return Form::list;
    }
    if (text == "string") {
        return Form::string;
    }
    if (text == "incbin") {
        return Form::incbin;
    }
    if (text == "embed") {
        return Form::embed;
    }
    return failure("unknown form '" + text + "' for --form (list, string, incbin or embed)");
}

// Reached only for the bundle options, because take_option lets apply see only names in kValued. A
// repeated --bundle, --base or --directory keeps the last value, while each --exclude adds a glob.
// The bundle's name is not checked here but later, in take_operands.
std::optional<Failure> apply_bundle_option(Options &options, std::string_view option,
                                           const std::string &value) {
    if (option == "--bundle") {
        options.name = value;
    } else if (option == "--base") {
        options.base = value;
    } else if (option == "--directory") {
        options.directory = value;
    } else {
        options.excludes.push_back(value);
    }
    return std::nullopt;
}

// Validates a valued option's text and stores it, giving the first failure found. A repeated
// option overwrites the earlier one.
std::optional<Failure> apply(Options &options, std::string_view option, const std::string &value) {
    if (option == "--output-dir") {
        options.output_dir = value;
    } else if (option == "--form") {
        Result<Form> form = parse_form(value);
        if (!form) {
            return form.failure();
        }
        options.form = form.value();
    } else if (option == "--align") {
        const std::optional<unsigned> align = parse_align(value);
        if (!align) {
            return failure("--align takes a power of two from 1 to 4096, not '" + value + "'");
        }
        options.align = *align;
    } else if (option == "--section") {
        if (!is_section_name(value)) {
            return failure("--section takes letters, digits, '_', '.' and '$', not '" + value + "'");
        }
        options.section = value;
    } else if (option == "--depfile") {
        if (value.empty()) {
            return failure("--depfile needs a file name");
        }
        options.depfile = value;
    } else {
        return apply_bundle_option(options, option, value);
    }
    return std::nullopt;
}

// A flag: what it sets.
void apply_flag(Options &options, std::string_view option) {
    // Flags are applied in line order, so for a repeated storage flag the last one wins: --lz4
    // --raw --smallest gives smallest.
    if (option == "--nul") {
        options.nul = true;
    }
    for (const auto &[spelling, storage] : kStorages) {
        if (option == spelling) {
            options.storage = storage;
        }
    }
    // --help and --version are answered before the line is parsed (asked_at_once).
}

// One argument that begins with '-': the option it names and the value
// written into it (--opt=V, -oDIR), if any.
struct Spelled {
    // Always a long spelling: -o becomes --output-dir and -h becomes --help.
    std::string option;
    // Empty when the value must come from the next argument.
    std::optional<std::string> value;
};

// Only the first '=' splits a long option, so "--form=list=x" gives --form with the value
// "list=x". A bare "-o" has no value, while "-od" carries "d". Any other single-dash spelling,
// such as "-x", yields nothing and is reported as unknown.
std::optional<Spelled> spelled(const std::string &arg) {
    if (arg.starts_with("--")) {
        if (const std::size_t equals = arg.find('='); equals != std::string::npos) {
            return Spelled{arg.substr(0, equals), arg.substr(equals + 1)};
        }
        return Spelled{arg, std::nullopt};
    }
    if (arg.starts_with("-o")) {
        return Spelled{"--output-dir",
                       arg.size() > 2 ? std::optional<std::string>(arg.substr(2)) : std::nullopt};
    }
    if (arg == "-h") {
        return Spelled{"--help", std::nullopt};
    }
    return std::nullopt;
}

// The option at args[at], its value taken from the next argument where it
// needs one; at moves past what was used.
std::optional<Failure> take_option(Options &options, const std::vector<std::string> &args, std::size_t &at) {
    // The caller has already routed "--", "-" and non-dash arguments elsewhere, so arg begins with
    // '-' and is at least two characters long.
    const std::string &arg = args[at];
    std::optional<Spelled> given = spelled(arg);
    if (!given) {
        // The message quotes the argument as typed, since spelled found no option in it.
        return failure("unknown option '" + arg + "' (see --help)");
    }
    if (is_one_of(kFlags, given->option)) {
        if (given->value) {
            return failure("option '" + given->option + "' takes no value");
        }
        apply_flag(options, given->option);
        return std::nullopt;
    }
    if (!is_one_of(kValued, given->option)) {
        return failure("unknown option '" + given->option + "' (see --help)");
    }
    // Depends on options.bundle being set before the loop; checking the bundle options in line
    // order would refuse --base placed before --bundle.
    if ((given->option == kBundle || is_one_of(kBundleOnly, given->option)) && !options.bundle) {
        return failure("option '" + given->option + "' is for a bundle (--bundle=NAME)");
    }
    if (!given->value) {
        // The message quotes arg as typed, so a trailing bare -o is reported as '-o' rather than
        // '--output-dir'.
        if (at + 1 == args.size()) {
            return failure("option '" + arg + "' needs a value");
        }
        // The next argument is taken verbatim even if it begins with '-'. Advancing at makes the
        // caller's loop skip it.
        given->value = args[++at];
    }
    return apply(options, given->option, *given->value);
}

// ASCII letters and '_' first, then letters, digits and '_': "1a", "a$" and "a.b" fail, and so
// does any byte above 127.
bool is_identifier(std::string_view name) {
    const auto letter = [](char character) {
        return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
               character == '_';
    };
    return !name.empty() && letter(name[0]) && std::all_of(name.begin(), name.end(), [&](char character) {
        return letter(character) || (character >= '0' && character <= '9');
    });
}

bool is_listed(std::string_view name, std::span<const std::string_view> reserved) {
    return std::find(reserved.begin(), reserved.end(), name) != reserved.end();
}

} // namespace

// Every message gets the program's prefix and one trailing newline, which the tests compare
// exactly.
Failure failure(std::string_view what) { return Failure{"rlearray-embed: " + std::string(what) + "\n"}; }

bool asks_for_bundle(std::span<const std::string> args) {
    for (const std::string &arg : args) {
        // After "--", a "--bundle" is an operand, so it does not ask for a bundle.
        if (arg == "--") {
            return false;
        }
        // "--bundles" matches neither test, since only the exact word or the word followed by '='
        // counts.
        if (arg == kBundle || arg.starts_with(std::string(kBundle) + "=")) {
            return true;
        }
    }
    return false;
}

namespace {

// What the operands name: INPUT and NAME, or a bundle's files; checked with
// the name, which is why before any file is looked at.
std::optional<Failure> take_operands(Options &options, std::vector<std::string> operands) {
    // --directory and named files exclude each other, and --exclude needs --directory. The name is
    // checked last, under the bundle's stricter rule.
    if (options.bundle) {
        if (options.directory && !operands.empty()) {
            return failure("--directory scans a folder and takes no files besides");
        }
        if (!options.directory && !options.excludes.empty()) {
            return failure("--exclude is only for --directory");
        }
        options.files = std::move(operands);
        return bundle_name_problem(options.name, reserved_names());
    }
    // A single file needs exactly INPUT then NAME. The message gives the count, with "argument"
    // only for one.
    if (operands.size() != 2) {
        return failure("expected INPUT and NAME, got " + std::to_string(operands.size()) +
                       (operands.size() == 1 ? " argument" : " arguments") + " (see --help)");
    }
    options.input = operands[0];
    options.name = operands[1];
    return name_problem(options.name, reserved_names());
}

} // namespace

// Bundle mode is fixed from the whole line before any option is applied, which is what lets
// take_option's gate work whatever the order.
Result<Options> parse_options(const std::vector<std::string> &args) {
    Options options;
    options.bundle = asks_for_bundle(args);
    std::vector<std::string> operands;
    bool options_ended = false;
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string &arg = args[at];
        // A lone "-" is always an operand. After "--", every argument is an operand, even one like
        // "--raw".
        if (options_ended || arg == "-" || !arg.starts_with('-')) {
            operands.push_back(arg);
        } else if (arg == "--") {
            options_ended = true;
        } else if (std::optional<Failure> problem = take_option(options, args, at)) {
            return *problem;
        }
    }
    if (std::optional<Failure> problem = take_operands(options, std::move(operands))) {
        return *problem;
    }
    return options;
}

// Arguments are scanned in order, so the first of --help, -h or --version decides. No argument is
// validated first, so "--bad -h" still asks for help.
Asked asked_at_once(std::span<const std::string> args) {
    for (const std::string &arg : args) {
        if (arg == "--") {
            break;
        }
        if (arg == "--help" || arg == "-h") {
            return Asked::help;
        }
        if (arg == "--version") {
            return Asked::version;
        }
    }
    return Asked::nothing;
}

// Printed as it is. Its claims about outputs and exit status concern code outside this function.
std::string help_text() {
    return "Usage: rlearray-embed [OPTION]... INPUT NAME\n"
           "  or:  rlearray-embed --bundle=NAME [OPTION]... [--base=DIR] FILE...\n"
           "  or:  rlearray-embed --bundle=NAME [OPTION]... --directory=DIR [--exclude=GLOB]...\n"
           "Writes NAME.h and NAME.array.c, which define the array NAME holding the bytes of INPUT,\n"
           "or a bundle NAME of many files in a table sorted by name, found with NAME_find.\n"
           "\n"
           "  -o, --output-dir=DIR  write the files into DIR, which must exist (default: .)\n"
           "      --packed          pack the bytes as rlearray does; fail when packing does not pay\n"
           "                        (the default)\n"
           "      --raw             keep the bytes as they are\n"
           "      --auto            pack when packing pays, else keep the bytes as they are\n"
           "      --lz4             store an LZ4 array (rle_lz4_unpack); fail when it does not pay\n"
           "      --smallest        store whichever of the bytes as they are, packed and LZ4 is\n"
           "                        smallest (on a tie the simpler, in that order)\n"
           "      --nul             put one 0 byte after bytes kept as they are, not counted\n"
           "      --form=FORM       the definition's form: list (decimal values, C and C++; the\n"
           "                        default), string (one string literal, C only), incbin\n"
           "                        (the assembler's .incbin, GNU compilers, ELF and COFF), or\n"
           "                        embed (C23's #embed of NAME.bin, written beside)\n"
           "      --align=N         align the array to N bytes, a power of two up to 4096 (GNU)\n"
           "      --section=NAME    put the array in section NAME (GNU)\n"
           "      --depfile=FILE    also write a make rule naming INPUT as the outputs' prerequisite\n"
           "      --bundle=NAME     write the bundle NAME of the files named (@FILE: read them\n"
           "                        from FILE, one a line); each is stored as the storage asks\n"
           "      --base=DIR        name each file of a bundle by its path from DIR (default: .)\n"
           "      --directory=DIR   take every file under DIR into the bundle, named from DIR;\n"
           "                        names beginning with . are left out\n"
           "      --exclude=GLOB    with --directory, leave out the files GLOB matches\n"
           "  -h, --help            show this help and exit\n"
           "      --version         show the version and exit\n"
           "\n"
           "Outputs whose content does not change are left as they are. Exit status: 0 on success,\n"
           "1 on any failure, when no file is written.\n";
}

// Checks run from the cheapest rule to the list lookups, and only the first failing rule is
// reported.
std::optional<Failure> name_problem(std::string_view name, std::span<const std::string_view> reserved) {
    std::string quoted = "'";
    quoted += name;
    quoted += '\'';
    if (!is_identifier(name)) {
        return failure(quoted + " cannot name the array: it is not a C identifier");
    }
    // Only '_' followed by an ASCII capital is refused, so "_x" and "_" pass while "_X" fails.
    // "__", although a valid identifier, fails here.
    if (name.starts_with("__") || (name.size() > 1 && name[0] == '_' && name[1] >= 'A' && name[1] <= 'Z')) {
        return failure(quoted +
                       " cannot name the array: names that begin with __ or _ and a capital are reserved");
    }
    if (is_listed(name, reserved)) {
        return failure(quoted + " cannot name the array: it is reserved in C or C++");
    }
    // Each macro is the uppercased name joined to a suffix: with the tests' lists, "size" gives
    // SIZE_SIZE and "Int" gives INT_PACKED.
    const std::string upper = upper_name(name);
    for (const char *suffix : {"_SIZE", "_UNPACKED_SIZE", "_PACKED", "_CODEC"}) {
        if (const std::string derived = upper + suffix; is_listed(derived, reserved)) {
            std::string what = quoted;
            what += " cannot name the array: its macro ";
            what += derived;
            what += " is reserved in C or C++";
            return failure(what);
        }
    }
    return std::nullopt;
}

// The array rule runs first, so a reserved bundle name such as "rand" gets the array's message.
// Only then are the bundle's own derived names tried.
std::optional<Failure> bundle_name_problem(std::string_view name,
                                           std::span<const std::string_view> reserved) {
    if (std::optional<Failure> problem = name_problem(name, reserved)) {
        return problem;
    }
    const std::string own(name);
    const std::string upper = upper_name(name);
    // The finder keeps the name's own case, as b gives b_find, while the two macros are built from
    // the uppercased name.
    for (const std::string &derived : {own + "_find", upper + "_COUNT", upper + "_LARGEST_UNPACKED_SIZE"}) {
        if (is_listed(derived, reserved)) {
            std::string message = "'" + own + "' cannot name the bundle: its name ";
            message += derived;
            message += " is reserved in C or C++";
            return failure(message);
        }
    }
    return std::nullopt;
}

// The array is a function-local static, so the returned span stays valid for the whole run. The
// lookup is exact and case-sensitive.
std::span<const std::string_view> reserved_names() {
    static constexpr std::string_view kNames[] = {
#include "reserved_names.inc"
    };
    return kNames;
}

} // namespace embed
