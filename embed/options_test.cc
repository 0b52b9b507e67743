/*
 * Checks the command line parser, the bundle and help detection, and the name rules through
 * GoogleTest. Two helpers flatten a parse into one '|'-joined line, or into the failure's message,
 * so each case is a single string comparison. The name tests use the compiled reserved list,
 * except where a small list of their own pins down the derived macros. The last test checks the
 * compiled list's shape rather than its contents.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using embed::Options;
using embed::Storage;

// The options as one line, or the failure's message.
std::string parsed(const std::vector<std::string> &args) {
    // Fields in order: input, name, output_dir, storage, form, align, section and depfile. An
    // empty field shows as nothing between two bars.
    converter::Result<Options> options = embed::parse_options(args);
    if (!options) {
        return options.failure().message;
    }
    const Options &o = options.value();
    // Storage::automatic reaches the final branch and prints as "auto".
    const char *storage = o.storage == Storage::packed     ? "packed"
                          : o.storage == Storage::raw      ? "raw"
                          : o.storage == Storage::lz4      ? "lz4"
                          : o.storage == Storage::smallest ? "smallest"
                                                           : "auto";
    const char *form = o.form == embed::Form::list     ? "list"
                       : o.form == embed::Form::string ? "string"
                                                       : "incbin";
    return o.input + "|" + o.name + "|" + o.output_dir + "|" + storage + "|" + form + "|" +
           std::to_string(o.align) + "|" + o.section + "|" + o.depfile;
}

TEST(EmbedOptions, TakesGnuStyleOptions) {
    // Defaults: packed storage, list form, align 0, and empty output_dir, section and depfile.
    EXPECT_EQ("in|n||packed|list|0||", parsed({"in", "n"}));
    EXPECT_EQ("in|n|d|packed|list|0||", parsed({"-o", "d", "in", "n"}));
    // The folder is attached to -o with no space.
    EXPECT_EQ("in|n|d|packed|list|0||", parsed({"-od", "in", "n"}));
    // Options may follow operands.
    EXPECT_EQ("in|n|d|packed|list|0||", parsed({"in", "--output-dir=d", "n"}));
    EXPECT_EQ("in|n|d|packed|list|0||", parsed({"--output-dir", "d", "in", "n"}));
    EXPECT_EQ("in|n||raw|string|0||", parsed({"--raw", "--form", "string", "in", "n"}));
    // --auto given after --packed wins. A section may hold '.' and '$'.
    EXPECT_EQ("in|n||auto|incbin|16|.data.x$1|", parsed({"--form=incbin", "--align=16", "--section=.data.x$1",
                                                         "--packed", "--auto", "in", "n"}));
    // The last storage option wins.
    EXPECT_EQ("in|n||lz4|list|0||", parsed({"--smallest", "--auto", "--lz4", "in", "n"}));
    EXPECT_EQ("in|n||smallest|list|0||", parsed({"--lz4", "--raw", "--smallest", "in", "n"}));
    EXPECT_EQ("in|n||packed|list|0||", parsed({"--lz4", "--packed", "in", "n"}));
    // A flag spelled with '=' is refused even when the value looks like a number.
    EXPECT_EQ("rlearray-embed: option '--lz4' takes no value\n", parsed({"--lz4=9", "in", "n"}));
    // 4096 is the largest alignment accepted.
    EXPECT_EQ("in|n||packed|list|4096||in.d", parsed({"--align", "4096", "--depfile", "in.d", "in", "n"}));
    // After --, and a lone -, operands only.
    EXPECT_EQ("-|raw||packed|list|0||", parsed({"--", "-", "raw"}));
    EXPECT_EQ("--raw|n||packed|list|0||", parsed({"--", "--raw", "n"}));
    // Only the first '=' ends an option's name: the rest is its value.
    EXPECT_EQ("rlearray-embed: unknown form 'list=x' for --form (list, string, incbin or embed)\n",
              parsed({"--form=list=x", "in", "n"}));
    // A lone "-" is an operand even without a preceding "--".
    EXPECT_EQ("-|n||packed|list|0||", parsed({"-", "n"}));
}

// A bundle's line: its name, its files and the options it shares with a
// single file, under the same rules.
std::string bundle_parsed(const std::vector<std::string> &args) {
    converter::Result<Options> options = embed::parse_options(args);
    if (!options) {
        return options.failure().message;
    }
    const Options &o = options.value();
    std::string files;
    for (const std::string &file : o.files) {
        files += file + ",";
    }
    return o.name + "|" + files + "|" + o.directory.value_or("-") + "|" + o.base + "|" + o.output_dir + "|" +
           std::to_string(o.align) + "|" + o.depfile;
}

TEST(EmbedOptions, ABundleTakesTheSameOptionsUnderTheSameRules) {
    EXPECT_EQ("b|x,y,|-|.||0|", bundle_parsed({"--bundle=b", "x", "y"}));
    // --bundle takes its value from the next argument, and -od works for bundles too.
    EXPECT_EQ("b|x,|-|.|d|16|b.d",
              bundle_parsed({"-od", "--bundle", "b", "--align=16", "--depfile=b.d", "x"}));
    // With --directory the list of files stays empty.
    EXPECT_EQ("b||src|base||0|", bundle_parsed({"--bundle=b", "--directory", "src", "--base=base"}));
    // --bundle after an operand still asks for a bundle, but not once it follows "--".
    EXPECT_TRUE(embed::asks_for_bundle(std::vector<std::string>{"x", "--bundle=b"}));
    EXPECT_FALSE(embed::asks_for_bundle(std::vector<std::string>{"--", "--bundle=b"}));
    const std::string p = "rlearray-embed: ";
    // Each case pairs a line with the message expected after the prefix. The bundle-only options
    // are refused on a single-file line.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"--bundle=b", "--align=016", "x"}, "--align takes a power of two from 1 to 4096, not '016'\n"},
        {{"--bundle=b", "--depfile=", "x"}, "--depfile needs a file name\n"},
        {{"--bundle=b", "--section=a b", "x"},
         "--section takes letters, digits, '_', '.' and '$', not 'a b'\n"},
        {{"--bundle=b", "--directory=d", "x"}, "--directory scans a folder and takes no files besides\n"},
        {{"--bundle=b", "--exclude=*.o", "x"}, "--exclude is only for --directory\n"},
        {{"--bundle=rand", "x"}, "'rand' cannot name the array: it is reserved in C or C++\n"},
        {{"--base=d", "in", "n"}, "option '--base' is for a bundle (--bundle=NAME)\n"},
        {{"--directory=d", "in", "n"}, "option '--directory' is for a bundle (--bundle=NAME)\n"},
    };
    for (const auto &[args, message] : refused) {
        // args.back() is streamed so that a failing case can be told apart.
        EXPECT_EQ(p + message, bundle_parsed(args)) << args.back();
    }
}

TEST(EmbedOptions, HelpAndVersionAreAnsweredWhateverElseTheLineHolds) {
    // Wraps the call so that a braced list becomes a vector, which then converts to the span.
    const auto asked = [](const std::vector<std::string> &args) { return embed::asked_at_once(args); };
    // Help is found even when an unknown option follows it.
    EXPECT_EQ(embed::Asked::help, asked({"in", "--help", "--bad"}));
    EXPECT_EQ(embed::Asked::help, asked({"--bad", "-h"}));
    EXPECT_EQ(embed::Asked::version, asked({"--version", "in"}));
    EXPECT_EQ(embed::Asked::help, asked({"--bundle=b", "--help"}));
    // After "--", "--help" is an operand, so nothing is asked.
    EXPECT_EQ(embed::Asked::nothing, asked({"--", "--help"}));
    EXPECT_EQ(embed::Asked::nothing, asked({"in", "n"}));
}

TEST(EmbedOptions, RefusesWhatItDoesNotKnowInOneLine) {
    const std::string p = "rlearray-embed: ";
    // "-x" is neither -o nor -h, so spelled gives nothing and the raw argument is quoted.
    EXPECT_EQ(p + "unknown option '-x' (see --help)\n", parsed({"-x", "in", "n"}));
    EXPECT_EQ(p + "unknown option '--rawer' (see --help)\n", parsed({"--rawer", "in", "n"}));
    EXPECT_EQ(p + "option '--raw' takes no value\n", parsed({"--raw=1", "in", "n"}));
    // A valued option at the end of the line has no next argument to take.
    EXPECT_EQ(p + "option '--form' needs a value\n", parsed({"in", "n", "--form"}));
    EXPECT_EQ(p + "option '-o' needs a value\n", parsed({"in", "n", "-o"}));
    EXPECT_EQ(p + "unknown form 'lists' for --form (list, string, incbin or embed)\n",
              parsed({"--form=lists", "in", "n"}));
    EXPECT_EQ(p + "unknown form '' for --form (list, string, incbin or embed)\n",
              parsed({"--form=", "in", "n"}));
    // Each is refused by a different test in parse_align: zero, not a power of two, above 4096,
    // leading zero, non-digits, empty, and too long.
    for (const char *align : {"0", "3", "8192", "016", "-4", "4k", "", "99999999999"}) {
        EXPECT_EQ(p + "--align takes a power of two from 1 to 4096, not '" + align + "'\n",
                  parsed({std::string("--align=") + align, "in", "n"}));
    }
    // Empty, space, comma and quote, newline, and semicolon each fail the character test.
    for (const char *section : {"", "a b", "a,\"x\"", "a\nb", "s;"}) {
        EXPECT_EQ(p + "--section takes letters, digits, '_', '.' and '$', not '" + section + "'\n",
                  parsed({std::string("--section=") + section, "in", "n"}));
    }
    EXPECT_EQ(p + "--depfile needs a file name\n", parsed({"--depfile=", "in", "n"}));
    // The count wording is plural for 0 and 3 and singular for 1.
    EXPECT_EQ(p + "expected INPUT and NAME, got 0 arguments (see --help)\n", parsed({}));
    EXPECT_EQ(p + "expected INPUT and NAME, got 1 argument (see --help)\n", parsed({"in"}));
    EXPECT_EQ(p + "expected INPUT and NAME, got 3 arguments (see --help)\n", parsed({"in", "n", "m"}));
}

// Gives "fine" when the compiled list raises nothing.
std::string problem(std::string_view name) {
    const std::optional<converter::Failure> found = embed::name_problem(name, embed::reserved_names());
    return found ? found->message : "fine";
}

TEST(EmbedNames, TakesIdentifiersThatNothingReserves) {
    // "_tiles" and "_x" pass because only '_' followed by a capital is reserved. The others pass
    // because the compiled list does not hold them.
    for (const char *name : {"tiles", "_tiles", "_", "a1", "Tiles_2", "_x", "sizes", "STDIN", "NULLS"}) {
        EXPECT_EQ("fine", problem(name)) << name;
    }
    const std::string p = "rlearray-embed: '";
    EXPECT_EQ(p + "1a' cannot name the array: it is not a C identifier\n", problem("1a"));
    // The empty name and names with '-', ' ', '.', '$' or bytes outside ASCII all fail the
    // identifier test.
    for (const char *name : {"", "a-b", "a b", "a.b", "\xC3\xA9t\xC3\xA9", "a$"}) {
        EXPECT_EQ(p + name + "' cannot name the array: it is not a C identifier\n", problem(name));
    }
    // "__" is a valid identifier, so it is the prefix rule that refuses it.
    for (const char *name : {"__x", "_X", "__"}) {
        EXPECT_EQ(p + name +
                      "' cannot name the array: names that begin with __ or _ and a capital are reserved\n",
                  problem(name));
    }
    // Each of these must be found in the compiled list.
    for (const char *name :
         {"int", "class", "asm", "typeof", "NULL", "EOF", "errno", "stdin", "stdout", "stderr", "bool",
          "true", "false", "offsetof", "assert", "PROGMEM", "size_t", "main"}) {
        EXPECT_EQ(p + name + "' cannot name the array: it is reserved in C or C++\n", problem(name));
    }
    // The macros named after the array: SIZE_MAX is <stdint.h>'s.
    EXPECT_EQ(p + "size' cannot name the array: its macro SIZE_SIZE is reserved in C or C++\n",
              embed::name_problem("size", std::vector<std::string_view>{"SIZE_SIZE"})->message);
    // "Int" is uppercased to INT before the suffix is added, so the given list's INT_PACKED
    // refuses it.
    EXPECT_EQ(p + "Int' cannot name the array: its macro INT_PACKED is reserved in C or C++\n",
              embed::name_problem("Int", std::vector<std::string_view>{"INT_PACKED"})->message);
}

// Names must be distinct, non-empty and free of spaces, tabs and '#', and there must be more than
// 200 of them.
TEST(EmbedNames, ReservedListHoldsEachNameOnceAndOnlyIdentifiers) {
    const std::span<const std::string_view> names = embed::reserved_names();
    const std::set<std::string_view> distinct(names.begin(), names.end());
    EXPECT_EQ(names.size(), distinct.size());
    EXPECT_GT(names.size(), 200U);
    for (const std::string_view name : names) {
        EXPECT_TRUE(!name.empty() && name.find_first_of(" \t#") == std::string_view::npos) << name;
    }
}

} // namespace
