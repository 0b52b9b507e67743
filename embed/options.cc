#include "options.h"

#include <algorithm>
#include <array>
#include <optional>

namespace embed {
namespace {

using converter::Failure;
using converter::Result;

struct Token {
    std::string_view option;
    std::optional<std::string> value;
};

// The options that take a value.
constexpr std::array<std::string_view, 5> kValued = {"--output-dir", "--form", "--align", "--section",
                                                     "--depfile"};
constexpr std::array<std::string_view, 6> kFlags = {"--packed", "--raw",  "--auto",
                                                    "--nul",    "--help", "--version"};

bool is_valued(std::string_view option) {
    return std::find(kValued.begin(), kValued.end(), option) != kValued.end();
}
bool is_flag(std::string_view option) {
    return std::find(kFlags.begin(), kFlags.end(), option) != kFlags.end();
}

std::optional<unsigned> parse_align(const std::string &text) {
    if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), [](char character) {
            return character >= '0' && character <= '9';
        })) {
        return std::nullopt;
    }
    const unsigned value = static_cast<unsigned>(std::stoul(text));
    if (value == 0 || value > 4096 || (value & (value - 1)) != 0 || text[0] == '0') {
        return std::nullopt;
    }
    return value;
}

bool is_section_name(const std::string &text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char character) {
        return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
               (character >= '0' && character <= '9') || character == '_' || character == '.' ||
               character == '$';
    });
}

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
    }
    return std::nullopt;
}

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

Failure failure(std::string_view what) { return Failure{"rlearray-embed: " + std::string(what) + "\n"}; }

Result<Options> parse_options(const std::vector<std::string> &args) {
    Options options;
    std::vector<std::string> operands;
    bool options_ended = false;
    for (std::size_t at = 0; at < args.size(); ++at) {
        const std::string &arg = args[at];
        if (options_ended || arg == "-" || !arg.starts_with('-')) {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        std::string option = arg;
        std::optional<std::string> value;
        if (arg.starts_with("--")) {
            if (const std::size_t equals = arg.find('='); equals != std::string::npos) {
                option = arg.substr(0, equals);
                value = arg.substr(equals + 1);
            }
        } else if (arg.starts_with("-o")) {
            option = "--output-dir";
            if (arg.size() > 2) {
                value = arg.substr(2);
            }
        } else if (arg == "-h") {
            option = "--help";
        } else {
            return failure("unknown option '" + arg + "' (see --help)");
        }
        if (is_flag(option)) {
            if (value) {
                return failure("option '" + option + "' takes no value");
            }
            if (option == "--help" || option == "--version") {
                // Answered before the line is parsed (asked_at_once).
                continue;
            }
            if (option == "--nul") {
                options.nul = true;
                continue;
            }
            options.storage = option == "--raw"    ? Storage::raw
                              : option == "--auto" ? Storage::automatic
                                                   : Storage::packed;
            continue;
        }
        if (!is_valued(option)) {
            return failure("unknown option '" + option + "' (see --help)");
        }
        if (!value) {
            if (at + 1 == args.size()) {
                return failure("option '" + arg + "' needs a value");
            }
            value = args[++at];
        }
        if (std::optional<Failure> problem = apply(options, option, *value)) {
            return *problem;
        }
    }
    if (operands.size() != 2) {
        return failure("expected INPUT and NAME, got " + std::to_string(operands.size()) +
                       (operands.size() == 1 ? " argument" : " arguments") + " (see --help)");
    }
    options.input = operands[0];
    options.name = operands[1];
    return options;
}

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

std::optional<Failure> name_problem(std::string_view name, std::span<const std::string_view> reserved) {
    std::string quoted = "'";
    quoted += name;
    quoted += '\'';
    if (!is_identifier(name)) {
        return failure(quoted + " cannot name the array: it is not a C identifier");
    }
    if (name.starts_with("__") || (name.size() > 1 && name[0] == '_' && name[1] >= 'A' && name[1] <= 'Z')) {
        return failure(quoted +
                       " cannot name the array: names that begin with __ or _ and a capital are reserved");
    }
    if (is_listed(name, reserved)) {
        return failure(quoted + " cannot name the array: it is reserved in C or C++");
    }
    const std::string upper = upper_name(name);
    for (const char *suffix : {"_SIZE", "_UNPACKED_SIZE", "_PACKED"}) {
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

std::span<const std::string_view> reserved_names() {
    static constexpr std::string_view kNames[] = {
#include "reserved_names.inc"
    };
    return kNames;
}

} // namespace embed
