/*
 * Checks asset naming, name sorting, C literal escaping and exclude matching against tables of
 * cases, each pairing an input with its expected result. Paths are built from UTF-8 bytes so the
 * cases mean the same on every system. A failed naming is reduced to the string FAIL so that one
 * table can hold both outcomes.
 */
#include "asset_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The path whose UTF-8 text is given, on every system (a narrow string is
// the system's code page on Windows).
fs::path from_utf8(const char *text) {
    const std::string bytes(text);
    // Going through std::u8string makes the bytes be read as UTF-8 rather than in the narrow code
    // page.
    return fs::path(std::u8string(bytes.begin(), bytes.end()));
}

std::string name_or_failure(const char *base, const char *file) {
    converter::Result<std::string> name = embed::asset_name(from_utf8(base), from_utf8(file));
    return name ? name.value() : "FAIL";
}

TEST(AssetName, IsThePathFromTheBaseWithoutDotPartsOrOutsideTheBaseFails) {
    struct Case {
        const char *base;
        const char *file;
        const char *expected;
    };
    // /x/../b normalizes to /b. /bb/a.txt fails because bb is a folder of its own, not a longer
    // spelling of b. /b/sub/.. comes to the base itself.
    const Case cases[] = {
        {"/b", "/b/a.txt", "a.txt"},
        {"/b/", "/b/a.txt", "a.txt"},
        {"/b/.", "/b/sub/a.txt", "sub/a.txt"},
        {"/b", "/b/./sub//deeper/../a.txt", "sub/a.txt"},
        {"/x/../b", "/b/sub/a", "sub/a"},
        {"/b", "/b/sp ace/\xc3\xa4.txt", "sp ace/\xc3\xa4.txt"},
        {"/b", "/b/.hidden", ".hidden"},
        {"/b", "/b/a/", "a"},
        {"/", "/etc/x", "etc/x"},
        {"/b", "/c/a.txt", "FAIL"},
        {"/b", "/b/../c/a.txt", "FAIL"},
        {"/b", "/bb/a.txt", "FAIL"},
        {"/b/sub", "/b/a.txt", "FAIL"},
        {"/b", "/b", "FAIL"},
        {"/b", "/b/sub/..", "FAIL"},
    };
    for (const Case &c : cases) {
        // The base and the file are streamed so a failure names its case.
        EXPECT_EQ(c.expected, name_or_failure(c.base, c.file)) << c.base << " " << c.file;
    }
}

TEST(AssetName, NamesAreSortedAsStrcmpOrdersThemAndOneNameTwiceFails) {
    std::vector<embed::NamedFile> files = {
        {"b", "/x/b"},     {"\xc3\xa4", "/x/\xc3\xa4"}, {"B", "/x/B"},
        {"a/b", "/x/a/b"}, {"a.b", "/x/a.b"},           {"", "/x"},
    };
    ASSERT_TRUE(embed::sort_by_name(files));
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const embed::NamedFile &file : files) {
        names.push_back(file.name);
    }
    // Bytes compare as unsigned: B (0x42) sorts before lowercase, '.' (0x2E) before '/' (0x2F),
    // and the first byte of ä (0xC3) after every ASCII byte.
    EXPECT_EQ((std::vector<std::string>{"", "B", "a.b", "a/b", "b", "\xc3\xa4"}), names);

    // /x/a and /x/./a normalize to one path, so this is one file given twice. The stable sort
    // keeps /x/a first, and that is the path the message names.
    std::vector<embed::NamedFile> same_file = {{"a", "/x/a"}, {"b", "/x/b"}, {"a", "/x/./a"}};
    const converter::Status twice = embed::sort_by_name(same_file);
    ASSERT_FALSE(twice);
    EXPECT_EQ("rlearray-embed: /x/a: given twice\n", twice.failure().message);

    // The same name from different folders is a clash, and the message names both paths.
    std::vector<embed::NamedFile> one_name = {{"a", "/x/a"}, {"a", "/y/a"}};
    const converter::Status clash = embed::sort_by_name(one_name);
    ASSERT_FALSE(clash);
    EXPECT_EQ("rlearray-embed: /x/a and /y/a both come to the name a\n", clash.failure().message);
}

TEST(CStringLiteral, EscapesWhatCannotStandInALiteral) {
    struct Case {
        std::string name;
        const char *expected;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"a/b c.txt", "\"a/b c.txt\""},
        {"q\"b\\", "\"q\\\"b\\\\\""},
        {"?\?=", "\"\\?\\?=\""},
        {"\xc3\xa4"
         "1",
         "\"\\303\\2441\""},
        {std::string("\n\t\x7f\x01", 4), "\"\\012\\011\\177\\001\""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, embed::c_string_literal(c.name));
    }
}

} // namespace

namespace {

TEST(Exclude, GlobsMatchWithinOneFolderOrTheWholeName) {
    struct Case {
        const char *glob;
        const char *name;
        bool matches;
    };
    // ** cannot match a/b because neither star crosses the '/'. [ab] and a\b match only themselves
    // because brackets and backslashes are plain bytes.
    const Case cases[] = {
        {"*.o", "a.o", true},     {"*.o", "a.oo", false},    {"*", "", true},
        {"a*b*c", "aXbYc", true}, {"a*b*c", "aXbY", false},  {"*.o", "d/a.o", false},
        {"?", "a", true},         {"?", "/", false},         {"?", "", false},
        {"d/*.o", "d/a.o", true}, {"d/*", "d/e/a.o", false}, {"[ab]", "[ab]", true},
        {"**", "a/b", false},     {"a\\b", "a\\b", true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.matches, embed::glob_matches(c.glob, c.name)) << c.glob << " " << c.name;
    }
    // Without '/', a glob leaves out a file when any part of its name matches.
    EXPECT_TRUE(embed::excluded({"build"}, "build/a.png"));
    EXPECT_TRUE(embed::excluded({"*.tmp"}, "x/y/z.tmp"));
    EXPECT_TRUE(embed::excluded({"*.tmp"}, "x.tmp/y"));
    // A glob must cover a whole part, so x.tm does not match the part x.tmp.
    EXPECT_FALSE(embed::excluded({"x.tm"}, "x.tmp/y"));
    // A glob with '/' is matched against the whole name from its start, so it does not match
    // deeper folders.
    EXPECT_FALSE(embed::excluded({"x/*.png"}, "y/x/a.png"));
    EXPECT_FALSE(embed::excluded({}, "a"));
}

} // namespace
