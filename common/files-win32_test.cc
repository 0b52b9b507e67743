// What lies behind the Windows platform layer and wine cannot show from
// outside: names that no Linux file system holds, and paths that wine
// opens at any length while Windows stops at MAX_PATH.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console.h"
#include "win32.h"

namespace converter {
namespace {

TEST(Win32Names, EveryNameOfTheSystemComesBackUnchanged) {
    // One name a line, the two literals of one name on one line.
    // clang-format off
    const std::vector<std::wstring> names = {
        L"plain.bin",
        L"donn\u00e9es-\u65e5\u672c.c",
        L"emoji-\U0001F600.c", // a surrogate pair
        L"out\xDC00.c",        // a lone trail surrogate
        L"\xD800",             // a lone lead surrogate, at the very end
        // Two literals, so that the escape ends before the b.
        L"a\xD800\xD800" L"b", // NOLINT(bugprone-suspicious-missing-comma): two leads
        L"\xDC00\xD800",       // a trail before a lead: no pair
    };
    // clang-format on
    for (const std::wstring &name : names) {
        EXPECT_EQ(name, widen(narrow(name.c_str()))) << narrow(name.c_str());
    }
    // A pair is one character of four bytes; an unpaired surrogate keeps its own three.
    EXPECT_EQ("\xF0\x9F\x98\x80", narrow(L"\U0001F600"));
    EXPECT_EQ("out\xED\xB0\x80.c", narrow(L"out\xDC00.c"));
}

std::string printable(std::string_view message) {
    std::string shown;
    for_each_shown_piece(message, [&shown](std::string_view piece) { shown += piece; });
    return shown;
}

TEST(Win32Names, MessagesShowAnUnpairedSurrogateAsReplacementCharacter) {
    EXPECT_EQ("Input file (in\xEF\xBF\xBD.bin) doesn't exist.\n",
              printable("Input file (" + narrow(L"in\xDC00.bin") + ") doesn't exist.\n"));
    EXPECT_EQ("\xEF\xBF\xBD\xEF\xBF\xBD", printable(narrow(L"\xDC00\xD800")));
    // Everything else as it is: characters of every length, and a message's end.
    const std::string text = narrow(L"\u00e9\u65e5\U0001F600\xED") + "\xED\x9F\xBF";
    EXPECT_EQ(text, printable(text));
}

TEST(Win32Names, BytesThatSpellNoCharacterBecomeReplacementCharacters) {
    // Two literals each, so that the escapes end before the b.
    // clang-format off
    EXPECT_EQ(L"a\xFFFD" L"b\xFFFD", widen("a\x80" "b\xC3"));
    // clang-format on
    EXPECT_EQ(L"\xFFFD\xFFFD", widen("\xFF\xF8"));
}

std::wstring current_folder() {
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data()));
    return folder;
}

TEST(Win32Paths, ShortPathsAreGivenAsTheyAre) {
    for (const char *path : {"in.bin", "..\\x\\.\\out.c", "Z:/tmp/a.c", "NUL", "\\\\server\\share\\a.c"}) {
        EXPECT_EQ(widen(path), system_path(path)) << path;
    }
}

TEST(Win32Paths, LongPathsGetTheirFullFormBehindThePrefix) {
    const std::string folder(150, 'f');
    const std::string name = folder + "\\" + folder + ".c";
    const std::wstring wide_folder = widen(folder);
    const std::wstring here = current_folder();
    const std::wstring base = here.back() == L'\\' ? here : here + L"\\";
    EXPECT_EQ(L"\\\\?\\" + base + widen(name), system_path(name));
    // . and .. mean what they mean without the prefix, which would keep them.
    EXPECT_EQ(L"\\\\?\\" + base + widen(name), system_path("sub\\..\\.\\" + name));
    // Forward slashes, which the prefix would not take, become backslashes.
    EXPECT_EQ(L"\\\\?\\" + base + widen(name), system_path(folder + "/" + folder + ".c"));
    EXPECT_EQ(L"\\\\?\\UNC\\server\\share\\" + widen(name), system_path("\\\\server\\share\\" + name));
    EXPECT_EQ(L"\\\\?\\Z:\\" + widen(name), system_path("Z:\\" + name));
    // Already in the system's own form: as it is.
    EXPECT_EQ(L"\\\\?\\Z:\\" + wide_folder, system_path("\\\\?\\Z:\\" + folder));
    // A name with an unpaired surrogate stays exactly that name.
    EXPECT_EQ(L"\\\\?\\Z:\\" + widen(name) + L"\xDC00", system_path("Z:\\" + name + narrow(L"\xDC00")));
}

} // namespace
} // namespace converter
