// rlearray-embed --bundle as a user runs it: bundles of many generated files
// compiled with gcc and clang in strict C99 and checked byte for byte, the
// depfile of a scanned folder, and the inputs that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::built_program;
using testing_support::expect_one_error;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

// Finds every file given as name and path on the command line through
// assets_find, unpacks it and compares it with the file; checks the table's
// order, its count, names it must not find and, with NUL_TERMINATED, the 0
// after each raw entry.
constexpr const char *kCheckProgram = R"(#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "assets.h"

static int same_as_file(const unsigned char *bytes, long length, const char *path) {
    FILE *file = fopen(path, "rb");
    long at = 0;
    int c;
    if (file == NULL) {
        return 0;
    }
    while ((c = getc(file)) != EOF) {
        if (at >= length || bytes[at++] != (unsigned char)c) {
            fclose(file);
            return 0;
        }
    }
    fclose(file);
    return at == length;
}

int main(int argc, char **argv) {
    unsigned char *out = malloc(ASSETS_LARGEST_UNPACKED_SIZE + 1);
    int i;
    if (out == NULL || (argc - 1) / 2 != ASSETS_COUNT) {
        printf("count %d\n", ASSETS_COUNT);
        return 1;
    }
    for (i = 1; i < ASSETS_COUNT; ++i) {
        if (strcmp(assets[i - 1].name, assets[i].name) >= 0) {
            printf("order at %d\n", i);
            return 1;
        }
    }
    for (i = 1; i + 1 < argc; i += 2) {
        const rle_asset *found = assets_find(argv[i]);
        long length;
        if (found == NULL || strcmp(found->name, argv[i]) != 0) {
            printf("not found: %s\n", argv[i]);
            return 1;
        }
        length = rle_asset_unpack(found, out, ASSETS_LARGEST_UNPACKED_SIZE);
        if (length != found->unpacked_size || !same_as_file(out, length, argv[i + 1])) {
            printf("differs: %s\n", argv[i]);
            return 1;
        }
        if (NUL_TERMINATED && !found->packed && found->data[found->size] != 0) {
            printf("no 0 after %s\n", argv[i]);
            return 1;
        }
    }
    if (assets_find("") != NULL || assets_find("absent") != NULL || assets_find("SUB/A.TXT") != NULL) {
        printf("found what is not there\n");
        return 1;
    }
    free(out);
    printf("same\n");
    return 0;
}
)";

// name is both the key the generated program looks the file up by and, joined to the bundle's
// folder, the place the file is written.
struct Asset {
    std::string name; // relative to the bundle's folder
    std::string bytes;
};

// Files in folders, with spaces and non-ASCII names, empty ones, files that
// pack and files that do not, names that differ only in case.
std::vector<Asset> many_assets() {
    // The fixed seed gives every Bundle the same 66 files: the six listed here and 60 generated.
    std::mt19937 random(7);
    std::vector<Asset> assets = {
        {"empty", ""},  {"sub/empty too", ""}, {"a.txt", "x"},
        {"A.txt", "y"}, {"sub/a.txt", "text"}, {"sp ace/\xc3\xa4\xc3\xb6.bin", std::string(3000, 'q')}};
    for (int i = 0; i < 60; ++i) {
        std::string bytes;
        const std::size_t length = random() % 5000;
        for (std::size_t at = 0; at < length;) {
            // Even-numbered files are runs of 1 to 300 equal bytes, which tend to pack;
            // odd-numbered ones draw a new byte each time, which tends not to pack. min clips the
            // last run to the length.
            const std::size_t run = i % 2 == 0 ? random() % 300 + 1 : 1;
            bytes.append(std::min(run, length - at), static_cast<char>(random()));
            at += run;
        }
        // Spreads the files over dir0 to dir3, each with a deeper subfolder and names that hold a
        // space.
        assets.push_back({"dir" + std::to_string(i % 4) + "/deeper/file " + std::to_string(i), bytes});
    }
    return assets;
}

// dir is declared first, so it exists before folder and out are built from dir.path(); members are
// initialised in declaration order.
struct Bundle {
    TempDir dir;
    const fs::path folder = dir.path() / "assets";
    const fs::path out = dir.path() / "out";
    std::vector<Asset> assets = many_assets();

    // Parent folders are made before each write. u8path reads the name as UTF-8, so the non-ASCII
    // names reach the filesystem as written.
    Bundle() {
        fs::create_directories(out);
        for (const Asset &asset : assets) {
            const fs::path path = folder / fs::u8path(asset.name);
            fs::create_directories(path.parent_path());
            write_file(path.string(), asset.bytes);
        }
    }

    RunResult run(std::vector<std::string> arguments) const {
        // Every run is given the bundle name assets and the out folder ahead of the caller's own
        // arguments.
        arguments.insert(arguments.begin(), {"--bundle=assets", "--output-dir=" + out.string()});
        return run_program(built_program(RLEARRAY_EMBED_PATH, arguments));
    }

    // Compiles the bundle with the checking program and runs it: "same\n" when every file is found as it is.
    std::string compile_and_check(const std::string &compiler, bool nul_terminated,
                                  const std::string &extra_flag = "-Wpedantic") const {
        write_file((out / "check.c").string(), kCheckProgram);
        const std::string binary = (out / "check").string();
        const std::string unpack = UNPACK_DIR;
        // The check program is compiled with the bundle definition and the three unpack sources in
        // strict C99. NUL_TERMINATED follows --nul so that the 0 after raw entries is checked. A
        // compile error is returned as it is, instead of a run's output.
        std::string failed = testing_support::compile_strictly(
            compiler, "c99",
            {extra_flag, nul_terminated ? "-DNUL_TERMINATED=1" : "-DNUL_TERMINATED=0", "-I", out.string(),
             "-I", unpack, "-o", binary, (out / "check.c").string(), (out / "assets.array.c").string(),
             unpack + "/rle_unpack.c", unpack + "/rle_lz4_unpack.c", unpack + "/rle_asset.c"});
        if (!failed.empty()) {
            return failed;
        }
        std::vector<std::string> arguments;
        // Each asset goes in as a name followed by its path; the check program takes them two at a
        // time, and half their count must equal ASSETS_COUNT.
        for (const Asset &asset : assets) {
            arguments.push_back(asset.name);
            arguments.push_back((folder / fs::u8path(asset.name)).string());
        }
        return run_program(testing_support::Command(binary, arguments)).out;
    }
};

TEST(Bundle, EveryFileOfAScannedFolderIsFoundAndUnpacksToItselfWithGccAndClang) {
    struct Case {
        std::vector<std::string> options;
        bool nul_terminated;
    };
    // Each option set is paired with whether raw entries carry a 0 after them, which only --nul
    // gives.
    const Case cases[] = {
        {{"--auto"}, false},
        {{"--raw", "--nul"}, true},
        {{"--auto", "--nul", "--align=64", "--section=.rodata.assets"}, true},
        {{"--auto", "--nul", "--form=incbin", "--align=16"}, true},
        {{"--smallest"}, false},
        {{"--smallest", "--nul", "--form=incbin"}, true},
    };
    for (const Case &c : cases) {
        for (const std::string compiler : {GCC_PATH, CLANG_PATH}) {
            // A new Bundle for each case and compiler starts from an empty out folder.
            const Bundle bundle;
            std::vector<std::string> arguments = c.options;
            arguments.push_back("--directory=" + bundle.folder.string());
            const RunResult result = bundle.run(arguments);
            ASSERT_EQ(0, result.exit_status) << result.err;
            // A run that works prints nothing on either stream.
            EXPECT_EQ("", result.out + result.err);
            EXPECT_EQ("same\n", bundle.compile_and_check(compiler, c.nul_terminated)) << c.options[0];
        }
    }
}

// --smallest chooses file by file: this folder's bundle holds entries of
// every codec, and only the LZ4 ones name the LZ4 decoder; --lz4 packs
// every file but an empty one, which is stored as it is.
TEST(Bundle, EachFileTakesItsOwnCodec) {
    const Bundle bundle;
    ASSERT_EQ(0, bundle.run({"--smallest", "--directory=" + bundle.folder.string()}).exit_status);
    const std::string definition = read_file((bundle.out / "assets.array.c").string());
    // Table entries whose last field is 0, 1 or 2 must each appear, one for each codec that
    // --smallest can choose.
    for (const char *entry : {"L, 0),\n", "L, 1),\n", "L, 2),\n"}) {
        EXPECT_NE(std::string::npos, definition.find(entry)) << entry;
    }
    EXPECT_NE(std::string::npos, definition.find("RLEARRAY_BUNDLE_LZ4_FIELDS(assets_name_"));

    const TempDir dir;
    write_file(dir.file("empty"), "");
    // 500 equal bytes give LZ4 something to pack, so the text file gets the LZ4 macro while the
    // empty one does not.
    write_file(dir.file("text"), std::string(500, 't') + "ext");
    const RunResult lz4 = run_program(
        built_program(RLEARRAY_EMBED_PATH, {"--bundle=assets", "--lz4", "-o", dir.path().string(), "--base",
                                            dir.path().string(), dir.file("empty"), dir.file("text")}));
    ASSERT_EQ(0, lz4.exit_status) << lz4.err;
    const std::string both = read_file(dir.file("assets.array.c"));
    // The empty file keeps the plain macro, with size 0 and codec 0, even under --lz4.
    EXPECT_NE(std::string::npos,
              both.find("RLEARRAY_BUNDLE_FIELDS(assets_name_0, assets_data_0, 0UL, 0L, 0),"));
    EXPECT_NE(std::string::npos, both.find("RLEARRAY_BUNDLE_LZ4_FIELDS(assets_name_1, assets_data_1, "));
    // A bundle without LZ4 entries does not name the decoder.
    const Bundle packed;
    ASSERT_EQ(0, packed.run({"--auto", "--directory=" + packed.folder.string()}).exit_status);
    EXPECT_EQ(std::string::npos, read_file((packed.out / "assets.array.c").string()).find("lz4"));
}

TEST(Bundle, TheEmbedFormTakesInItsBinaryInCAndCxxAndStopsAtOneErrorWithoutEmbed) {
    // EMBED_CC_PATH is empty when no compiler that takes #embed is set up.
    if (*EMBED_CC_PATH == '\0') {
        GTEST_SKIP() << "no C compiler that takes #embed (RLEARRAY_TEST_EMBED_CC)";
    }
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"--auto", "--nul", "--align=16"}, {"--raw", "--section=.rodata.assets"}}) {
        const Bundle bundle;
        std::vector<std::string> arguments = options;
        arguments.insert(arguments.end(), {"--form=embed", "--directory=" + bundle.folder.string()});
        const RunResult result = bundle.run(arguments);
        ASSERT_EQ(0, result.exit_status) << result.err;
        EXPECT_TRUE(fs::exists(bundle.out / "assets.bin"));
        // options[1] is "--nul" only in the first set, which is the one whose raw entries carry a
        // 0.
        EXPECT_EQ("same\n", bundle.compile_and_check(EMBED_CC_PATH, options[1] == "--nul")) << options[0];
        if (*EMBED_CXX_PATH != '\0') {
            const RunResult compiled = run_program(
                testing_support::Command(EMBED_CXX_PATH,
                                         {"-x", "c++", "-std=c++17", "-pedantic-errors", "-Wall", "-Wextra",
                                          "-Werror", "-I", bundle.out.string(), "-I", UNPACK_DIR, "-c", "-o",
                                          (bundle.out / "assets.o").string(),
                                          (bundle.out / "assets.array.c").string()}));
            EXPECT_EQ(0, compiled.exit_status) << compiled.err;
        }
        // The same embed-form output compiled with gcc in C99 must stop with exactly one error
        // that names the need for #embed.
        expect_one_error(bundle.compile_and_check(GCC_PATH, false),
                         "the embed form of the bundle assets needs a compiler that takes C23's #embed");
    }
}

TEST(Bundle, ABundleTooLargeForASixteenBitTargetStopsAtOneErrorNamingItsLargestArray) {
    if (*AVR_GCC_PATH == '\0') {
        GTEST_SKIP() << "no avr-gcc";
    }
    TempDir dir;
    write_file(dir.file("small"), std::string(100, 's'));
    // At 70000 bytes the random file is over the 32767 limit on its own. The two 20000-byte halves
    // each fit, but the embed form puts them in one array of 40000.
    write_file(dir.file("big \"one\""), testing_support::random_bytes(70000, 3));
    write_file(dir.file("half"), testing_support::random_bytes(20000, 4));
    write_file(dir.file("other half"), testing_support::random_bytes(20000, 5));
    struct Case {
        std::vector<std::string> files;
        std::string form;
        std::string message;
    };
    const Case cases[] = {
        {{"small", "big \"one\""},
         "list",
         "assets: the array of big \\\"one\\\" is 70000 bytes, more than the 32767 an array can hold"},
        // The string form's literal brings its own 0.
        {{"small", "big \"one\""},
         "string",
         "assets: the array of big \\\"one\\\" is 70001 bytes, more than the 32767 an array can hold"},
        {{"small", "big \"one\""},
         "incbin",
         "assets: the array of big \\\"one\\\" is 70000 bytes, more than the 32767 an array can hold"},
        // In the embed form every file is in the one array of NAME.bin.
        {{"half", "other half"},
         "embed",
         "assets: the array of all its files is 40000 bytes, more than the 32767"},
    };
    // --raw keeps each array the size of its file, which the expected numbers rely on.
    for (const Case &c : cases) {
        std::vector<std::string> arguments = {"--bundle=assets",   "--raw",  "--form=" + c.form, "-o",
                                              dir.path().string(), "--base", dir.path().string()};
        for (const std::string &file : c.files) {
            arguments.push_back(dir.file(file));
        }
        // The generator itself must work; only avr-gcc, compiling for atmega328p, meets the size
        // limit.
        ASSERT_EQ(0, run_program(built_program(RLEARRAY_EMBED_PATH, arguments)).exit_status);
        const RunResult compiled = run_program(
            testing_support::Command(AVR_GCC_PATH,
                                     {"-mmcu=atmega328p", "-Os", "-I", dir.path().string(), "-I", UNPACK_DIR,
                                      "-c", "-o", dir.file("assets.o"), dir.file("assets.array.c")}));
        // The compile must fail, and its output, both streams together, must hold the one expected
        // error.
        EXPECT_NE(0, compiled.exit_status);
        expect_one_error(compiled.out + compiled.err, c.message);
    }
}

TEST(Bundle, FilesGivenByNameOrInAnArgumentFileAreNamedFromTheBase) {
    const Bundle bundle;
    std::string list;
    std::vector<std::string> arguments = {"--auto", "--form=string", "--base", bundle.folder.string()};
    for (std::size_t i = 0; i < bundle.assets.size(); ++i) {
        // Every other file through a path with dot parts, half of them from the list.
        const fs::path path =
            bundle.folder / (i % 2 == 0 ? "." : "sub/..") / fs::u8path(bundle.assets[i].name);
        if (i % 3 == 0) {
            list += path.string() + "\n";
        } else {
            arguments.push_back(path.string());
        }
    }
    write_file(bundle.dir.file("list"), list);
    // An argument starting with @ names a file of further arguments, one per line here.
    arguments.push_back("@" + bundle.dir.file("list"));
    const RunResult result = bundle.run(arguments);
    ASSERT_EQ(0, result.exit_status) << result.err;
    EXPECT_EQ("same\n", bundle.compile_and_check(GCC_PATH, false));
    // A project without C compiles the definition as C++, where a literal needs room for its 0.
    EXPECT_EQ("", testing_support::compile_strictly(GXX_PATH, "c++17",
                                                    {"-x", "c++", "-I", bundle.out.string(), "-I", UNPACK_DIR,
                                                     "-c", "-o", (bundle.out / "assets.o").string(),
                                                     (bundle.out / "assets.array.c").string()}));
}

// A shell line run in folder; its exit status.
int shell(const fs::path &folder, const std::string &line) {
    // The line runs through /bin/sh -c in folder, and only its exit status is kept.
    testing_support::Command command("/bin/sh", {"-c", line});
    command.working_directory = folder.string();
    return run_program(command).exit_status;
}

TEST(Bundle, TheDepfileOfAScannedFolderNamesEveryFileAndFolderAndAnEmptyRuleForEach) {
    TempDir dir;
    const fs::path folder = dir.path() / "in";
    fs::create_directories(folder / "sub dir" / "deep");
    fs::create_directories(folder / ".hidden");
    for (const char *name :
         {"a", "sub dir/b$", "sub dir/deep/c#", "sub dir/deep/d;e", ".hidden/x", ".dotfile", "skip.tmp"}) {
        write_file((folder / name).string(), "1");
    }
    const std::string depfile = dir.file("assets.d");
    testing_support::Command command =
        built_program(RLEARRAY_EMBED_PATH, {"--bundle=assets", "--raw", "-o", dir.path().string(),
                                            "--depfile=" + depfile, "--directory", "in", "--exclude=*.tmp"});
    command.working_directory = dir.path().string();
    const RunResult result = run_program(command);
    ASSERT_EQ(0, result.exit_status) << result.err;
    const std::string out = dir.path().string();
    // d;e is no word of a make rule: its folder stands for it.
    EXPECT_EQ(out + "/assets.h " + out + "/assets.array.c: \\\n  in/a \\\n  in/sub\\ dir/b$$ \\\n" +
                  "  in/sub\\ dir/deep/c\\# \\\n  in \\\n  in/sub\\ dir \\\n  in/sub\\ dir/deep\n" +
                  "\nin/a:\n\nin/sub\\ dir/b$$:\n\nin/sub\\ dir/deep/c\\#:\n\nin:\n\nin/sub\\ dir:\n" +
                  "\nin/sub\\ dir/deep:\n",
              read_file(depfile));

    // Run again over a killed run's temporary: it goes, and outputs that would not change keep their time.
    const fs::path header = dir.path() / "assets.h";
    // The header's time is moved 10 s back, so any rewrite would show as a later time.
    const fs::file_time_type written = fs::last_write_time(header) - std::chrono::seconds(10);
    fs::last_write_time(header, written);
    // A temporary named the way a killed run leaves it; the second run must remove it.
    write_file(dir.file(".assets.h.rlearray-embed-tmp"), "left by a killed run");
    ASSERT_EQ(0, run_program(command).exit_status);
    // An unchanged time shows that the header, whose content would be the same, was not written
    // again.
    EXPECT_EQ(written, fs::last_write_time(header));
    EXPECT_FALSE(fs::exists(dir.path() / ".assets.h.rlearray-embed-tmp"));
    std::vector<std::string> left;
    // Afterwards only the three outputs and the input folder may be left in dir.
    for (const fs::directory_entry &entry : fs::directory_iterator(dir.path())) {
        left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::string>{"assets.array.c", "assets.d", "assets.h", "in"}), left);
}

// Every build after a complete one has nothing to do, under make and Ninja,
// after a subfolder is removed too; names a make rule cannot hold are named
// through their folder and the bundle still builds.
TEST(Bundle, ADepfileOfOddNamesSettlesUnderMakeAndNinja) {
    if (!testing_support::emulator_prefix().empty()) {
        GTEST_SKIP() << "the build tools run the program without its emulator";
    }
    for (const std::string tool : {"make", "ninja"}) {
        SCOPED_TRACE(tool);
        // A tool that is not installed is skipped on its own; the other tool is still tried.
        if (shell(".", "command -v " + tool + " >/dev/null") != 0) {
            continue;
        }
        TempDir dir;
        fs::create_directories(dir.path() / "out");
        fs::create_directories(dir.path() / "in" / "sub");
        for (const char *name :
             {"a[1].png", "b%", "c=d", "e:f", "g?", "h*", "i;j", "k|l", "m n", "o#", "p$", "sub/q", "r]"}) {
            write_file(dir.file("in/" + std::string(name)), name);
        }
        // The program path is single-quoted for the shell, and the other paths are relative to
        // dir, where make and Ninja run.
        const std::string run = std::string("'") + RLEARRAY_EMBED_PATH +
                                "' --bundle=assets --raw -o out --depfile=assets.d --directory=in";
        // make's -include reads assets.d when it exists and goes on quietly before the first build
        // has written it.
        write_file(dir.file("Makefile"), "out/assets.h:\n\t" + run + "\n-include assets.d\n");
        // With deps = gcc, Ninja reads the depfile after each build and keeps its dependencies in
        // its own log.
        write_file(dir.file("build.ninja"), "rule bundle\n  command = " + run +
                                                "\n  depfile = assets.d\n  deps = gcc\n"
                                                "build out/assets.h out/assets.array.c: bundle\n");
        const std::string build = tool == "make" ? "make -s >/dev/null" : "ninja >/dev/null";
        // make -q exits 0 only when the target is up to date; ninja -n prints "no work to do" when
        // nothing is stale.
        const std::string idle = tool == "make" ? "make -q" : "ninja -n | grep -q 'no work to do'";
        ASSERT_EQ(0, shell(dir.path(), build));
        EXPECT_EQ(0, shell(dir.path(), idle));
        // Removing a folder the depfile names must not break the next build; each name's empty
        // rule lets make go on when the file is gone.
        fs::remove_all(dir.path() / "in" / "sub");
        ASSERT_EQ(0, shell(dir.path(), build));
        EXPECT_EQ(0, shell(dir.path(), idle));
        // An edit of a file it names is seen.
        write_file(dir.file("in/m n"), "changed");
        // The edit's time is set 2 s past the header's, so the change is seen even where file
        // times are coarse.
        fs::last_write_time(dir.path() / "in" / "m n",
                            fs::last_write_time(dir.path() / "out" / "assets.h") + std::chrono::seconds(2));
        EXPECT_NE(0, shell(dir.path(), idle));
    }
}

TEST(Bundle, BadInputIsOneLineNamingItAndNothingIsWritten) {
    TempDir dir;
    write_file(dir.file("a"), "abc");
    write_file(dir.file("runs"), std::string(100, 'r'));
    fs::create_directories(dir.path() / "folder");
    const std::string d = dir.path().string();
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"--bundle=b", d + "/missing"},
         "rlearray-embed: cannot open input '" + d + "/missing': No such file or directory\n"},
        {{"--bundle=b", d + "/folder"}, "rlearray-embed: input '" + d + "/folder' is a folder\n"},
        {{"--bundle=b", d + "/a", d + "/./a"}, "rlearray-embed: " + d + "/a: given twice\n"},
        {{"--bundle=b", "--packed", d + "/runs", d + "/a"},
         "rlearray-embed: packing '" + d +
             "/a' does not pay (the packed bytes would not be fewer): use --raw or --auto\n"},
        {{"--bundle=b", "--lz4", d + "/runs", d + "/a"},
         "rlearray-embed: packing '" + d +
             "/a' as LZ4 does not pay (the array would not be smaller): use --smallest or --raw\n"},
        {{"--bundle=b", "--base=" + d + "/folder", d + "/a"},
         "rlearray-embed: " + d + "/a: outside the base folder " + d + "/folder\n"},
        {{"--bundle=2b", d + "/a"}, "rlearray-embed: '2b' cannot name the array: it is not a C identifier\n"},
        {{"--bundle=int", d + "/a"},
         "rlearray-embed: 'int' cannot name the array: it is reserved in C or C++\n"},
        {{"--bundle=b", "@" + d + "/no-list"},
         "rlearray-embed: " + d + "/no-list: cannot read the list of arguments\n"},
        {{"--bundle=b", "--align=3", d + "/a"},
         "rlearray-embed: --align takes a power of two from 1 to 4096, not '3'\n"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // -o and --depfile point into folder, so any output or depfile written despite the error
        // would show up in the check at the end. Case arguments come after --base d, and the
        // --base case expects its later --base to be the one used.
        arguments.insert(arguments.begin(),
                         {"-o", d + "/folder", "--depfile", d + "/folder/b.d", "--base", d});
        const RunResult result = run_program(built_program(RLEARRAY_EMBED_PATH, arguments));
        EXPECT_EQ(1, result.exit_status) << c.message;
        EXPECT_EQ(c.message, result.err);
        // Even errors found after the inputs are read, such as packing that does not pay, must
        // leave folder empty.
        EXPECT_TRUE(fs::is_empty(dir.path() / "folder")) << c.message;
    }
}

TEST(Bundle, AnEmptyFileAloneAndAnEmptyFolderMakeBundlesThatCompile) {
    TempDir dir;
    write_file(dir.file("empty"), "");
    fs::create_directories(dir.path() / "nothing");
    // For the empty file, find succeeds and unpacking gives length 0. For the empty folder, find
    // gives NULL and ASSETS_COUNT must be 0. Either way the program exits 0.
    write_file(dir.file("use.c"),
               "#include \"assets.h\"\nint main(void) { return assets_find(\"empty\") == "
               "NULL ? ASSETS_COUNT : rle_asset_unpack(assets_find(\"empty\"), NULL, 0); }\n");
    // The list form, and the embed form, whose one array is then its padding byte.
    std::vector<std::pair<std::string, std::string>> forms = {{"--form=list", GCC_PATH}};
    if (*EMBED_CC_PATH != '\0') {
        forms.emplace_back("--form=embed", EMBED_CC_PATH);
    }
    for (const auto &[form, compiler] : forms) {
        for (const std::string &input : {std::string("empty"), "--directory=" + dir.file("nothing")}) {
            SCOPED_TRACE(form);
            SCOPED_TRACE(input);
            const RunResult result =
                run_program(built_program(RLEARRAY_EMBED_PATH,
                                          {"--bundle=assets", form, "-o", dir.path().string(), "--base",
                                           dir.path().string(), input[0] == '-' ? input : dir.file(input)}));
            ASSERT_EQ(0, result.exit_status) << result.err;
            // The LZ4 decoder source is not linked, so none of these bundles may need it.
            ASSERT_EQ("", testing_support::compile_strictly(compiler, "c99",
                                                            {"-I", dir.path().string(), "-I", UNPACK_DIR,
                                                             "-o", dir.file("use"), dir.file("use.c"),
                                                             dir.file("assets.array.c"),
                                                             std::string(UNPACK_DIR) + "/rle_unpack.c",
                                                             std::string(UNPACK_DIR) + "/rle_asset.c"}));
            EXPECT_EQ(0, run_program(testing_support::Command(dir.file("use"), {})).exit_status);
        }
    }
}

} // namespace

namespace {

// --nul for one file: raw bytes in every form get a 0 after them, counted in
// neither NAME_SIZE nor the text; packed ones get none.
TEST(TextAsset, ARawArrayEndsInAZeroThatItsSizeDoesNotCount) {
    struct Case {
        std::string bytes;
        std::vector<std::string> options;
        bool nul_terminated;
    };
    const Case cases[] = {
        {"hello", {"--raw", "--form=list"}, true},
        {"hello", {"--raw", "--form=string"}, true},
        {"hello", {"--raw", "--form=incbin"}, true},
        {"", {"--raw", "--form=list"}, true},
        {"", {"--raw", "--form=incbin"}, true},
        {std::string(300, 'z'), {"--auto", "--form=list"}, false},
    };
    for (const Case &c : cases) {
        TempDir dir;
        write_file(dir.file("in.txt"), c.bytes);
        std::vector<std::string> arguments = c.options;
        // The input path is followed by the array name text, so the program includes text.h and
        // links text.array.c, and reads the TEXT_ macros.
        arguments.insert(arguments.end(), {"--nul", "-o", dir.path().string(), dir.file("in.txt"), "text"});
        const RunResult result = run_program(built_program(RLEARRAY_EMBED_PATH, arguments));
        ASSERT_EQ(0, result.exit_status) << result.err;
        // With TEXT_NUL_TERMINATED defined, the program returns 0 only when the array is one byte
        // longer than TEXT_SIZE, ends in 0, has that strlen and starts with up to five of the
        // input's bytes. Otherwise it returns 2 for a packed array whose size is exactly
        // TEXT_SIZE, and 1 for anything else.
        write_file(
            dir.file("use.c"),
            "#include <string.h>\n#include \"text.h\"\n"
            "int main(void) {\n"
            "#if defined(TEXT_NUL_TERMINATED)\n"
            "    return !(TEXT_NUL_TERMINATED == 1 && sizeof text == TEXT_SIZE + 1 && text[TEXT_SIZE] == 0 "
            "&&\n"
            "             strlen((const char *)text) == TEXT_SIZE && memcmp(text, \"" +
                c.bytes.substr(0, 5) +
                "\", TEXT_SIZE < 5 ? TEXT_SIZE : 5) == 0);\n"
                "#else\n    return TEXT_PACKED == 1 && sizeof text == TEXT_SIZE ? 2 : 1;\n#endif\n}\n");
        ASSERT_EQ("", testing_support::compile_strictly(GCC_PATH, "c99",
                                                        {"-I", dir.path().string(), "-o", dir.file("use"),
                                                         dir.file("use.c"), dir.file("text.array.c")}));
        // Raw cases must exit 0, and the 300-byte run, which --auto packs, must exit 2.
        EXPECT_EQ(c.nul_terminated ? 0 : 2,
                  run_program(testing_support::Command(dir.file("use"), {})).exit_status)
            << c.options[0] << " " << c.options[1] << " '" << c.bytes.substr(0, 5) << "'";
    }
}

} // namespace
