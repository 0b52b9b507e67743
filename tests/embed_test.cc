// rlearray-embed as a user and a build run it: the outputs of each form and
// storage compiled strictly by each C compiler and checked byte for byte,
// the refusals, the depfile, and what killed and concurrent runs leave.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "program_runner.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Command;
using testing_support::expect_one_error;
using testing_support::random_bytes;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::write_file;

// Runs of zeros and of other bytes between stretches of noise and digits
// (a digit after an octal escape), which packs to well under its size.
std::string mixed_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes;
    while (bytes.size() < size) {
        const std::size_t length = 1 + random() % 3000;
        switch (random() % 4) {
        case 0:
            bytes += random_bytes(length / 4, random());
            break;
        case 1:
            bytes += std::string(length, static_cast<char>(random() % 3));
            break;
        case 2:
            for (std::size_t i = 0; i < length / 8; ++i) {
                bytes += std::string("\0"
                                     "7?\"\\\x80"
                                     "9?",
                                     8);
            }
            break;
        default:
            bytes += std::string(length, static_cast<char>(random()));
        }
    }
    bytes.resize(size);
    return bytes;
}

Command embed(std::vector<std::string> args) {
    return testing_support::built_program(EMBED_PATH, std::move(args));
}

// The names in a folder, hidden ones too.
std::set<std::string> names_in(const fs::path &folder) {
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A C99 program that checks the array "data" against the file it is given,
// unpacking it first as the header's codec says.
constexpr const char *kCheckProgram = R"(#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "data.h"
#include "rle_unpack.h"

int main(int argc, char **argv) {
    static unsigned char expected[1 << 23];
    const unsigned char *got = data;
    size_t got_size = DATA_SIZE;
    size_t size;
    FILE *file = fopen(argv[argc - 1], "rb");
    if (file == NULL) {
        return 2;
    }
    size = fread(expected, 1, sizeof expected, file);
    fclose(file);
#if DATA_CODEC == RLE_CODEC_RLE
#if DATA_PACKED != 1
#error "run-length but not packed"
#endif
#endif
#if defined(DATA_UNPACKED_SIZE)
    if (DATA_UNPACKED_SIZE != size) {
        puts("unpacked size differs");
        return 1;
    }
#endif
#if DATA_CODEC != RLE_CODEC_RAW
    {
        static unsigned char unpacked[1 << 23];
        const long length = DATA_CODEC == RLE_CODEC_LZ4 ? rle_lz4_unpack(data, DATA_SIZE, unpacked, sizeof unpacked)
                                                        : rle_unpack(data, DATA_SIZE, unpacked, sizeof unpacked);
        if (length < 0) {
            puts("does not unpack");
            return 1;
        }
        got = unpacked;
        got_size = (size_t)length;
    }
#elif defined(DATA_UNPACKED_SIZE)
    if (DATA_UNPACKED_SIZE != DATA_SIZE || DATA_PACKED != 0) {
        puts("raw but sizes differ");
        return 1;
    }
#endif
    if (sizeof data != (DATA_SIZE == 0 ? 1 : DATA_SIZE)) {
        puts("declared size differs");
        return 1;
    }
    puts(got_size == size && memcmp(got, expected, size) == 0 ? "same" : "differs");
    return 0;
}
)";

// The unpackers of both codecs compiled once per compiler, in a folder of their own.
const std::vector<std::string> &unpacker_objects(const std::string &compiler) {
    static std::map<std::string, std::vector<std::string>> objects;
    static TempDir folder;
    std::vector<std::string> &compiled = objects[compiler];
    if (compiled.empty()) {
        for (const char *source : {"rle_unpack", "rle_lz4_unpack"}) {
            compiled.push_back(folder.file(source + std::to_string(objects.size()) + ".o"));
            Command compile(compiler, {"-c", "-O1", "-o", compiled.back(),
                                       std::string(UNPACK_DIR) + "/" + source + ".c"});
            EXPECT_EQ(0, run_program(compile).exit_status);
        }
    }
    return compiled;
}

// Compiles data.array.c of folder with compiler (or as C++ with
// cxx_compiler, when given) and links it into the check program; its
// verdict on expected, or the compiler's complaint.
std::string compile_and_check(const std::string &compiler, const fs::path &folder,
                              const std::string &expected, const std::string &cxx_compiler = "") {
    write_file((folder / "check.c").string(), kCheckProgram);
    const std::string binary = (folder / "check").string();
    std::string definition = (folder / "data.array.c").string();
    if (!cxx_compiler.empty()) {
        std::string failed = testing_support::compile_strictly(cxx_compiler, "c++17",
                                                               {"-x", "c++", "-c", "-o",
                                                                (folder / "data.o").string(), definition});
        if (!failed.empty()) {
            return failed;
        }
        definition = (folder / "data.o").string();
    }
    std::vector<std::string> args = {
        "-I", folder.string(), "-I", UNPACK_DIR, "-o", binary, (folder / "check.c").string(), definition};
    const std::vector<std::string> &objects = unpacker_objects(compiler);
    args.insert(args.end(), objects.begin(), objects.end());
    std::string failed = testing_support::compile_strictly(compiler, "c99", args);
    if (!failed.empty()) {
        return failed;
    }
    return run_program(Command(binary, {expected})).out;
}

std::vector<std::string> compilers() {
    std::vector<std::string> found;
    for (const char *compiler : {GCC_PATH, CLANG_PATH, EMBED_CC_PATH}) {
        if (*compiler != '\0') {
            found.emplace_back(compiler);
        }
    }
    return found;
}

// Whether compiler takes #embed, asked of the compiler itself.
bool takes_embed(const std::string &compiler) {
    static std::map<std::string, bool> known;
    if (const auto found = known.find(compiler); found != known.end()) {
        return found->second;
    }
    TempDir folder;
    write_file(folder.file("probe.c"), "#if !defined(__has_embed)\n#error no #embed\n#endif\n");
    return known[compiler] =
               run_program(Command(compiler, {"-fsyntax-only", folder.file("probe.c")})).exit_status == 0;
}

constexpr const char *kNoEmbed = "the embed form of data needs a compiler that takes C23's #embed";

class Embed : public testing::Test {
protected:
    RunResult run(std::vector<std::string> args) const {
        Command command = embed(std::move(args));
        command.working_directory = dir.path().string();
        return run_program(command);
    }
    void check_form(const std::string &form) const;
    void kill_runs(const std::vector<std::string> &options, const std::string &first,
                   const std::string &second) const;

    TempDir dir;
    const std::string input = dir.file("in.bin");
};

// Each storage of one form on inputs from empty to large, compiled by
// each compiler under the strict flags and checked byte for byte.
void Embed::check_form(const std::string &form) const {
    struct Input {
        const char *label;
        std::string bytes;
        // Whether --packed pays: as rlearray's rule has it, an empty input
        // packs (to its header alone); and whether --lz4 does.
        bool packs;
        bool lz4_packs;
    };
    const Input inputs[] = {
        {"empty", "", true, false},
        {"one byte", "7", false, false},
        {"mixed", mixed_bytes(200000, 1), true, true},
        {"noise", random_bytes(5000, 2), false, false},
    };
    for (const Input &in : inputs) {
        write_file(input, in.bytes);
        for (const char *storage : {"--packed", "--raw", "--auto", "--lz4", "--smallest"}) {
            SCOPED_TRACE(std::string(in.label) + " " + form + " " + storage);
            const fs::path out = dir.path() / (std::string(form) + storage);
            fs::create_directory(out);
            const RunResult result =
                run({storage, std::string("--form=") + form, "-o", out.string(), input, "data"});
            if ((!in.packs && std::string(storage) == "--packed") ||
                (!in.lz4_packs && std::string(storage) == "--lz4")) {
                EXPECT_EQ(1, result.exit_status);
                continue;
            }
            ASSERT_EQ(0, result.exit_status) << result.err;
            EXPECT_EQ("", result.out + result.err);
            std::set<std::string> expected_names = {"data.h", "data.array.c"};
            // The incbin and embed forms' bytes are their own copy, whatever the storage.
            if (std::string(form) == "incbin" || std::string(form) == "embed") {
                expected_names.insert("data.bin");
            }
            EXPECT_EQ(expected_names, names_in(out));
            for (const std::string &compiler : compilers()) {
                if (form == "embed" && !takes_embed(compiler)) {
                    expect_one_error(compile_and_check(compiler, out, input), kNoEmbed);
                    continue;
                }
                EXPECT_EQ("same\n", compile_and_check(compiler, out, input)) << compiler;
            }
            // A C++ project compiles the definition as C++, in every form but string.
            if (*EMBED_CXX_PATH != '\0' && form != "string") {
                EXPECT_EQ("same\n", compile_and_check(EMBED_CC_PATH, out, input, EMBED_CXX_PATH)) << "C++";
            }
            fs::remove_all(out);
        }
    }
}

TEST_F(Embed, ListFormOfEachStorageCompilesStrictlyAndHoldsTheBytes) { check_form("list"); }
TEST_F(Embed, StringFormOfEachStorageCompilesStrictlyAndHoldsTheBytes) { check_form("string"); }
TEST_F(Embed, IncbinFormOfEachStorageCompilesStrictlyAndHoldsTheBytes) { check_form("incbin"); }

TEST_F(Embed, EmbedFormOfEachStorageCompilesStrictlyAndHoldsTheBytes) { check_form("embed"); }

TEST_F(Embed, EmbedFormCompilesWithNoWarningInEveryModeAndTheCompilersDepfileNamesItsBinary) {
    if (*EMBED_CC_PATH == '\0') {
        GTEST_SKIP() << "no C compiler that takes #embed (RLEARRAY_TEST_EMBED_CC)";
    }
    struct Mode {
        std::string compiler;
        std::vector<std::string> flags;
    };
    std::vector<Mode> modes = {{EMBED_CC_PATH, {"-Wall", "-Wextra", "-Werror"}},
                               {EMBED_CC_PATH,
                                {"-std=c23", "-pedantic-errors", "-Wall", "-Wextra", "-Werror"}}};
    if (*EMBED_CXX_PATH != '\0') {
        modes.push_back({EMBED_CXX_PATH, {"-x", "c++", "-Wall", "-Wextra", "-Werror"}});
        modes.push_back(
            {EMBED_CXX_PATH, {"-x", "c++", "-std=c++17", "-pedantic-errors", "-Wall", "-Wextra", "-Werror"}});
    }
    const std::vector<std::string> option_sets[] = {{"--raw", "--nul"},
                                                    {"--auto", "--align=64", "--section=.rodata.data"},
                                                    {"--raw", "--depfile=data.d"}};
    write_file(input, "hello " + mixed_bytes(20000, 22));
    for (const std::vector<std::string> &options : option_sets) {
        std::vector<std::string> args = options;
        args.insert(args.end(), {"--form=embed", "in.bin", "data"});
        ASSERT_EQ(0, run(args).exit_status);
        for (const Mode &mode : modes) {
            SCOPED_TRACE(options[1] + " " + mode.compiler + " " + mode.flags.back());
            Command compile(mode.compiler, mode.flags);
            compile.args.insert(compile.args.end(), {"-MD", "-MF", dir.file("compiled.d"), "-c", "-o",
                                                     dir.file("data.o"), dir.file("data.array.c")});
            const RunResult compiled = run_program(compile);
            EXPECT_EQ(0, compiled.exit_status);
            EXPECT_EQ("", compiled.out + compiled.err);
            EXPECT_NE(std::string::npos, read_file(dir.file("compiled.d")).find(dir.file("data.bin")));
        }
    }
    // The 0 of --nul follows the bytes, uncounted.
    ASSERT_EQ(0, run({"--raw", "--nul", "--form=embed", "in.bin", "data"}).exit_status);
    write_file(dir.file("use.c"),
               "#include \"data.h\"\nint main(void) {\n"
               "    return sizeof data == DATA_SIZE + 1 && data[DATA_SIZE] == 0 && data[0] == 'h' "
               "&& data[5] == ' ' ? 0 : 1;\n}\n");
    ASSERT_EQ(0, run_program(Command(EMBED_CC_PATH,
                                     {"-o", dir.file("use"), dir.file("use.c"), dir.file("data.array.c")}))
                     .exit_status);
    EXPECT_EQ(0, run_program(Command(dir.file("use"), {})).exit_status);
}

TEST_F(Embed, AnArrayTooLargeForASixteenBitTargetStopsAtOneErrorInEveryForm) {
    if (*AVR_GCC_PATH == '\0') {
        GTEST_SKIP() << "no avr-gcc";
    }
    // avr-gcc compiles for the board; clang-19's AVR target compiles the guard too (it takes #embed).
    std::vector<std::vector<std::string>> avr_compilers = {{AVR_GCC_PATH, "-mmcu=atmega328p"}};
    if (*EMBED_CC_PATH != '\0') {
        avr_compilers.push_back(
            {EMBED_CC_PATH, "--target=avr", "-mmcu=atmega328p", "-isystem", "/usr/lib/avr/include"});
    }
    // A user's file that includes the header; what it says of the array itself is its own to answer.
    write_file(dir.file("use.c"), "#include \"data.h\"\nint main(void) { return (int)(DATA_SIZE & 1); }\n");
    for (const char *form : {"list", "string", "incbin", "embed"}) {
        for (const std::size_t size : {std::size_t{70000}, std::size_t{30000}}) {
            write_file(input, random_bytes(size, 23));
            ASSERT_EQ(0, run({"--raw", std::string("--form=") + form, "in.bin", "data"}).exit_status);
            for (const std::vector<std::string> &avr : avr_compilers) {
                for (const char *source : {"data.array.c", "use.c"}) {
                    SCOPED_TRACE(std::string(form) + " " + std::to_string(size) + " " + avr[0] + " " +
                                 source);
                    Command compile(avr[0], {avr.begin() + 1, avr.end()});
                    compile.args.insert(compile.args.end(),
                                        {"-Os", "-Wall", "-Wextra", "-I", dir.path().string(), "-c", "-o",
                                         dir.file("out.o"), dir.file(source)});
                    const RunResult compiled = run_program(compile);
                    const bool embed_missing = std::string(form) == "embed" && avr[0] == AVR_GCC_PATH &&
                                               std::string(source) == "data.array.c";
                    if (size == 70000) {
                        EXPECT_NE(0, compiled.exit_status);
                        expect_one_error(
                            compiled.out + compiled.err,
                            "the array data is 70000 bytes, more than the 32767 an array can hold on "
                            "this target");
                    } else if (embed_missing) {
                        expect_one_error(compiled.out + compiled.err, kNoEmbed);
                    } else {
                        EXPECT_EQ(0, compiled.exit_status) << compiled.out << compiled.err;
                    }
                }
            }
        }
    }
}

// An LZ4 array is unpacked whole, so its unpacked length must fit the
// target too; a run-length one streams through rle_read whatever its length.
TEST_F(Embed, AnLz4ArrayThatUnpacksBeyondASixteenBitTargetStopsAtOneError) {
    if (*AVR_GCC_PATH == '\0') {
        GTEST_SKIP() << "no avr-gcc";
    }
    write_file(dir.file("use.c"), "#include \"data.h\"\nint main(void) { return (int)(DATA_SIZE & 1); }\n");
    // Runs, which both codecs pack far below the limit.
    std::string runs;
    while (runs.size() < 70000) {
        runs += std::string(500, static_cast<char>('a' + runs.size() % 26));
    }
    write_file(input, runs.substr(0, 70000));
    for (const char *storage : {"--lz4", "--packed"}) {
        for (const char *form : {"list", "incbin"}) {
            SCOPED_TRACE(std::string(storage) + " " + form);
            ASSERT_EQ(0, run({storage, std::string("--form=") + form, "in.bin", "data"}).exit_status);
            const RunResult compiled =
                run_program(Command(AVR_GCC_PATH,
                                    {"-mmcu=atmega328p", "-Os", "-Wall", "-Wextra", "-I", dir.path().string(),
                                     "-c", "-o", dir.file("out.o"), dir.file("use.c")}));
            if (std::string(storage) == "--lz4") {
                EXPECT_NE(0, compiled.exit_status);
                expect_one_error(compiled.out + compiled.err,
                                 "the unpacked bytes of data is 70000 bytes, more than the 32767");
            } else {
                EXPECT_EQ(0, compiled.exit_status) << compiled.out << compiled.err;
            }
        }
    }
}

TEST_F(Embed, IncbinFindsPathsWithSpacesQuotesBackslashesAndNonAscii) {
    const fs::path odd = dir.path() / "a b \"q\" \\ \xC3\xA9t\xC3\xA9 #$";
    fs::create_directory(odd);
    const std::string odd_input = (odd / "in \\ \"x\".bin").string();
    for (const char *storage : {"--raw", "--packed"}) {
        SCOPED_TRACE(storage);
        write_file(odd_input, mixed_bytes(20000, 17));
        ASSERT_EQ(0, run({storage, "--form=incbin", "-o", odd.string(), odd_input, "data"}).exit_status);
        for (const std::string &compiler : compilers()) {
            EXPECT_EQ("same\n", compile_and_check(compiler, odd, odd_input)) << compiler;
        }
    }
}

// The codec --smallest takes, as the header says it: the fewest bytes, and
// the bytes as they are where nothing is smaller, with or without their 0.
TEST_F(Embed, SmallestTakesTheCodecOfTheFewestBytes) {
    std::string runs;
    for (unsigned i = 0; runs.size() < 20000; ++i) {
        runs.append(i * 7 % 50 + 3, static_cast<char>(i * 37));
    }
    std::string text;
    while (text.size() < 20000) {
        text += "the quick brown fox " + std::to_string(text.size() % 97) + " jumps over the lazy dog; ";
    }
    struct Case {
        const char *label;
        std::string bytes;
        std::vector<std::string> options;
        const char *codec;
    };
    const Case cases[] = {
        {"runs", runs, {}, "1"},
        {"text", text, {}, "2"},
        {"noise", random_bytes(4000, 9), {}, "0"},
        {"empty", "", {}, "0"},
        {"empty, with its 0", "", {"--nul"}, "0"},
        {"text, last option", text, {"--lz4", "--raw"}, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        write_file(input, c.bytes);
        std::vector<std::string> args = {"--smallest"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {input, "data"});
        const RunResult result = run(args);
        ASSERT_EQ(0, result.exit_status) << result.err;
        const std::string header = read_file(dir.file("data.h"));
        EXPECT_NE(std::string::npos, header.find(std::string("#define DATA_CODEC ") + c.codec + "\n"))
            << header;
        for (const std::string &compiler : compilers()) {
            EXPECT_EQ("same\n", compile_and_check(compiler, dir.path(), input)) << compiler;
        }
    }
}

// Under an address-space limit, from too little to read the file to enough
// for every packer: --lz4 works or fails with an out-of-memory line and
// writes nothing; --smallest works, and where the LZ4 packer alone finds no
// memory it says so in one line and stores the smaller of raw and
// run-length.
TEST_F(Embed, OutOfMemoryForLz4FailsLz4AndLeavesSmallestTheOtherCodecs) {
    if (!testing_support::emulator_prefix().empty()) {
        GTEST_SKIP() << "an address-space limit would bind the emulator, not the program";
    }
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
#endif
    std::string text;
    while (text.size() < (std::size_t{1} << 20)) {
        text += "the program of " + std::to_string(text.size() % 1009) + " works under the license\n";
    }
    write_file(input, text);
    const std::string p = "rlearray-embed: ";
    bool fell_back = false;
    for (rlim_t limit = rlim_t{4} << 20; limit <= rlim_t{24} << 20; limit += rlim_t{1} << 20) {
        // A program linked with shared C++ libraries needs more to start at all.
        Command starts = embed({"--version"});
        starts.address_space_limit = limit;
        if (run_program(starts).exit_status != 0) {
            continue;
        }
        for (const char *storage : {"--lz4", "--smallest"}) {
            SCOPED_TRACE(std::string(storage) + " under " + std::to_string(limit >> 20) + " MiB");
            Command command = embed({storage, input, "data"});
            command.working_directory = dir.path().string();
            command.address_space_limit = limit;
            const RunResult result = run_program(command);
            if (result.exit_status != 0) {
                EXPECT_EQ(1, result.exit_status);
                EXPECT_TRUE(result.err.starts_with(p + "Out of memory") ||
                            result.err == p + "out of memory while packing '" + input + "' as LZ4\n")
                    << result.err;
                EXPECT_EQ((std::set<std::string>{"in.bin"}), names_in(dir.path()));
                continue;
            }
            const std::string header = read_file(dir.file("data.h"));
            if (!result.err.empty()) {
                EXPECT_EQ(p + "out of memory while packing '" + input +
                              "' as LZ4: stored as the smaller of raw and run-length\n",
                          result.err);
                EXPECT_EQ(std::string::npos, header.find("DATA_CODEC 2"));
                fell_back = true;
            }
            fs::remove(dir.file("data.h"));
            fs::remove(dir.file("data.array.c"));
        }
    }
    EXPECT_TRUE(fell_back) << "no limit left --smallest without memory for LZ4 alone";
}

// A program that tests NAME_PACKED of an LZ4 array does not build, and the
// compiler's message names NAME_CODEC; NAME_CODEC itself is a plain number.
TEST_F(Embed, PackedOfAnLz4ArrayStopsTheBuildNamingTheCodec) {
    std::string text;
    while (text.size() < 5000) {
        text += "an LZ4 array of text, " + std::to_string(text.size() % 13) + " ";
    }
    write_file(input, text);
    ASSERT_EQ(0, run({"--lz4", input, "data"}).exit_status);
    const std::string uses[] = {"#if DATA_PACKED\n#endif\n", "int packed(void) { return DATA_PACKED; }\n"};
    for (const std::string &compiler : compilers()) {
        for (const std::string &use : uses) {
            write_file(dir.file("use.c"), "#include \"data.h\"\n" + use);
            const RunResult compiled = run_program(Command(compiler, {"-c", "-I", dir.path().string(), "-o",
                                                                      dir.file("use.o"), dir.file("use.c")}));
            EXPECT_NE(0, compiled.exit_status) << compiler << " " << use;
            EXPECT_NE(std::string::npos, compiled.err.find("DATA_CODEC")) << compiler << " " << compiled.err;
        }
        write_file(dir.file("use.c"), "#include \"data.h\"\n#if DATA_CODEC != 2\n#error\n#endif\nint x;\n");
        EXPECT_EQ("", testing_support::compile_strictly(compiler, "c99",
                                                        {"-c", "-I", dir.path().string(), "-o",
                                                         dir.file("use.o"), dir.file("use.c")}));
    }
}

TEST_F(Embed, PackedBytesAreThoseRlearrayWrites) {
    write_file(input, mixed_bytes(200000, 3));
    ASSERT_EQ(0, run({input, "data"}).exit_status);
    Command rlearray = testing_support::built_program(RLEARRAY_PATH, {input, dir.file("rlearray.c"), "data"});
    ASSERT_EQ(0, run_program(rlearray).exit_status);
    const std::string definition = read_file(dir.file("data.array.c"));
    const std::string theirs = read_file(dir.file("rlearray.c"));
    // The values, less the end of the size guard's #ifndef after them.
    const std::string values = definition.substr(definition.find("= {\n") + 4,
                                                 definition.rfind("#endif\n") - definition.find("= {\n") - 4);
    EXPECT_EQ(theirs.substr(theirs.find("[]={\n") + 5), values);
    // The same for a binary as for the C text.
    ASSERT_EQ(0, run({"--form=incbin", input, "tiles"}).exit_status);
    const std::string header = read_file(dir.file("tiles.h"));
    EXPECT_NE(std::string::npos, header.find("#define TILES_UNPACKED_SIZE 200000\n#define TILES_PACKED 1\n"));
    const std::string bin = read_file(dir.file("tiles.bin"));
    EXPECT_NE(std::string::npos, header.find("#define TILES_SIZE " + std::to_string(bin.size()) + "\n"));
    std::string as_text;
    int column = 0;
    for (const char byte : bin) {
        as_text += std::to_string(static_cast<unsigned char>(byte)) + ",";
        if (++column == 21) {
            as_text += "\n";
            column = 0;
        }
    }
    EXPECT_EQ(as_text + "\n};\n", values);
}

TEST_F(Embed, HeaderCompilesAsStrictCxxAndLinksWithTheListForm) {
    write_file(input, mixed_bytes(10000, 4));
    ASSERT_EQ(0, run({"--auto", input, "data"}).exit_status);
    write_file(dir.file("use.cc"),
               "#include \"data.h\"\n#include \"data.h\"\n"
               "int main() { return DATA_PACKED == 1 && data[0] == (10000 & 0xFF) ? 0 : 1; }\n");
    for (const std::string &compiler : compilers()) {
        SCOPED_TRACE(compiler);
        const std::string cxx = compiler.find("clang") != std::string::npos ? CLANG_CXX_PATH : GXX_PATH;
        if (cxx.empty()) {
            continue;
        }
        ASSERT_EQ("", testing_support::compile_strictly(compiler, "c99",
                                                        {"-c", "-o", dir.file("data.o"),
                                                         dir.file("data.array.c")}));
        ASSERT_EQ("", testing_support::compile_strictly(cxx, "c++17",
                                                        {"-o", dir.file("use"), dir.file("use.cc"),
                                                         dir.file("data.o")}));
        EXPECT_EQ(0, run_program(Command(dir.file("use"), {})).exit_status);
    }
    // The string form refuses C++ with a reason.
    ASSERT_EQ(0, run({"--form=string", input, "text"}).exit_status);
    const RunResult refused = run_program(Command(GXX_PATH, {"-x", "c++", "-fsyntax-only", "-I",
                                                             dir.path().string(), dir.file("text.array.c")}));
    EXPECT_NE(0, refused.exit_status);
    EXPECT_NE(std::string::npos, (refused.out + refused.err).find("generate it with --form=list for C++"));
}

TEST_F(Embed, BadInputIsOneLineAndWritesNothing) {
    write_file(input, random_bytes(3000, 5));
    write_file(dir.file("empty"), "");
    write_file(dir.file("data.h"), "old header");
    fs::create_directory(dir.file("sub"));
    const std::string p = "rlearray-embed: ";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"missing.bin", "data"}, p + "cannot open input 'missing.bin': No such file or directory\n"},
        {{"sub", "data"}, p + "input 'sub' is a folder\n"},
        {{"in.bin", "9lives"}, p + "'9lives' cannot name the array: it is not a C identifier\n"},
        {{"in.bin", "while"}, p + "'while' cannot name the array: it is reserved in C or C++\n"},
        {{"in.bin", "__data"},
         p + "'__data' cannot name the array: names that begin with __ or _ and a capital are reserved\n"},
        {{"--fast", "in.bin", "data"}, p + "unknown option '--fast' (see --help)\n"},
        {{"--form=blob", "in.bin", "data"},
         p + "unknown form 'blob' for --form (list, string, incbin or embed)\n"},
        {{"--align=12", "in.bin", "data"}, p + "--align takes a power of two from 1 to 4096, not '12'\n"},
        {{"--section=a,b", "in.bin", "data"},
         p + "--section takes letters, digits, '_', '.' and '$', not 'a,b'\n"},
        {{"in.bin", "data"},
         p + "packing 'in.bin' does not pay (the packed bytes would not be fewer): use --raw or --auto\n"},
        {{"--lz4", "in.bin", "data"},
         p + "packing 'in.bin' as LZ4 does not pay (the array would not be smaller): use --smallest or "
             "--raw\n"},
        {{"--lz4", "empty", "data"},
         p + "packing 'empty' as LZ4 does not pay (the array would not be smaller): use --smallest or "
             "--raw\n"},
        {{"-o", "nowhere", "--raw", "in.bin", "data"}, p + "output folder 'nowhere' does not exist\n"},
        {{"-o", "in.bin", "--raw", "in.bin", "data"}, p + "output folder 'in.bin' is not a folder\n"},
        {{"--depfile=d.d", "-o", "a;b", "--raw", "in.bin", "data"},
         p + "--depfile cannot name 'a;b/data.h' in a make rule\n"},
        {{"in.bin"}, p + "expected INPUT and NAME, got 1 argument (see --help)\n"},
    };
    for (const Case &c : cases) {
        const RunResult result = run(c.args);
        EXPECT_EQ(1, result.exit_status) << c.message;
        EXPECT_EQ(c.message, result.err);
        EXPECT_EQ("", result.out);
        EXPECT_EQ((std::set<std::string>{"in.bin", "empty", "data.h", "sub"}), names_in(dir.path()));
        EXPECT_EQ("old header", read_file(dir.file("data.h")));
    }
}

// Every file below folder with its bytes, hidden ones too.
std::map<std::string, std::string> files_below(const fs::path &folder) {
    std::map<std::string, std::string> files;
    for (const fs::directory_entry &entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).generic_string();
        files[name] = entry.is_regular_file() ? read_file(entry.path().string()) : "<folder>";
    }
    return files;
}

// Lines refused before anything is written: one line each, and every file
// as it was (the inputs whole, no output, no temporary).
TEST_F(Embed, RefusedLinesSayWhyInOneLineAndWriteNothing) {
    const std::string p = "rlearray-embed: ";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    std::vector<Case> cases = {
        // An output that is an input, or another output.
        {{"--packed", "--form=incbin", "-o", ".", "logo.bin", "logo"},
         p + "the binary './logo.bin' would overwrite the input 'logo.bin'\n"},
        {{"--auto", "--form=incbin", "-o", ".", "logo.bin", "logo"},
         p + "the binary './logo.bin' would overwrite the input 'logo.bin'\n"},
        {{"--raw", "-o", ".", "x.h", "x"}, p + "the header './x.h' would overwrite the input 'x.h'\n"},
        {{"--raw", "--depfile=asset.bin", "asset.bin", "asset"},
         p + "the depfile 'asset.bin' would overwrite the input 'asset.bin'\n"},
        {{"--raw", "--depfile=./linked.h", "in.bin", "data"},
         p + "the depfile './linked.h' would overwrite the input 'in.bin'\n"},
        {{"--raw", "-o", "out", "--depfile=out/x.h", "in.bin", "x"},
         p + "the header 'out/x.h' would overwrite the depfile 'out/x.h'\n"},
        {{"--raw", "-o", "out", "--depfile=out", "in.bin", "x"}, p + "the depfile 'out' is a folder\n"},
        {{"--bundle=b", "--form=incbin", "--directory=d", "-o", "d"},
         p + "the binary 'd/b.bin' would overwrite the input 'd/b.bin'\n"},
        {{"--bundle=c", "--directory=d", "-o", "d"},
         p + "the output 'd/c.array.c' lies in --directory 'd', which would take it in\n"},
        {{"--bundle=b", "--raw", "-o", "out", "in.bin", "in.bin"}, p + "in.bin: given twice\n"},
        // Options refused alike for a file and a bundle.
        {{"--bundle=b", "--raw", "--depfile=", "-o", "out", "in.bin"}, p + "--depfile needs a file name\n"},
        {{"--bundle=b", "--align=016", "-o", "out", "in.bin"},
         p + "--align takes a power of two from 1 to 4096, not '016'\n"},
        // Messages that say what is wrong.
        {{"-o", "in.bin", "--raw", "in.bin", "data"}, p + "output folder 'in.bin' is not a folder\n"},
        {{"--bundle=b", "--directory=nonexist", "-o", "out"},
         p + "the folder 'nonexist' of --directory does not exist\n"},
        {{"--bundle=b", "--directory=in.bin", "-o", "out"}, p + "'in.bin' of --directory is not a folder\n"},
    };
    // Names of the C library, which would link in place of its functions.
    for (const char *name : {"rand", "memcpy", "free", "exit", "sin", "log", "exp", "time", "signal",
                             "printf", "malloc", "strlen"}) {
        cases.push_back({{"--raw", "-o", "out", "in.bin", name},
                         p + "'" + name + "' cannot name the array: it is reserved in C or C++\n"});
    }
    for (const Case &c : cases) {
        TempDir own;
        for (const char *name : {"in.bin", "logo.bin", "x.h", "asset.bin", "d/b.bin"}) {
            fs::create_directories((own.path() / name).parent_path());
            write_file(own.file(name), mixed_bytes(5000, 30) + name);
        }
        fs::create_directory(own.path() / "out");
        fs::create_symlink("in.bin", own.path() / "linked.h");
        const std::map<std::string, std::string> before = files_below(own.path());
        Command command = embed(c.args);
        command.working_directory = own.path().string();
        const RunResult result = run_program(command);
        EXPECT_EQ(1, result.exit_status) << c.message;
        EXPECT_EQ(c.message, result.err);
        EXPECT_EQ(before, files_below(own.path())) << c.message;
    }
}

TEST_F(Embed, ANameAsLongAsTheFolderTakesIsTaken) {
    // NAME.array.c is 247 + 8 bytes, the most a folder's entry holds; the
    // temporaries take shorter names of their own.
    const std::string name = "n" + std::string(246, 'x');
    write_file(input, "abc");
    const RunResult result = run({"--raw", "--form=incbin", input, name});
    ASSERT_EQ(0, result.exit_status) << result.err;
    EXPECT_EQ((std::set<std::string>{"in.bin", name + ".h", name + ".array.c", name + ".bin"}),
              names_in(dir.path()));
}

TEST_F(Embed, ReadsAPipeInEveryStorage) {
    const std::string bytes = mixed_bytes(100000, 6);
    write_file(input, bytes);
    for (const char *storage : {"--packed", "--raw", "--auto", "--lz4", "--smallest"}) {
        SCOPED_TRACE(storage);
        Command piped = embed({storage, "/dev/stdin", "data"});
        piped.working_directory = dir.path().string();
        piped.stdin_bytes = bytes;
        ASSERT_EQ(0, run_program(piped).exit_status);
        EXPECT_EQ("same\n", compile_and_check(compilers().at(0), dir.path(), input));
    }
    // The incbin form copies what it read into its binary.
    Command incbin = embed({"--raw", "--form=incbin", "/dev/stdin", "data"});
    incbin.working_directory = dir.path().string();
    incbin.stdin_bytes = bytes;
    ASSERT_EQ(0, run_program(incbin).exit_status);
    EXPECT_EQ(bytes, read_file(dir.file("data.bin")));
    EXPECT_EQ("same\n", compile_and_check(compilers().at(0), dir.path(), input));
    // Noise does not pack: --auto keeps what it read.
    write_file(input, random_bytes(70000, 7));
    Command piped = embed({"--auto", "/dev/stdin", "data"});
    piped.working_directory = dir.path().string();
    piped.stdin_bytes = read_file(input);
    ASSERT_EQ(0, run_program(piped).exit_status);
    EXPECT_NE(std::string::npos, read_file(dir.file("data.h")).find("#define DATA_PACKED 0\n"));
    EXPECT_EQ("same\n", compile_and_check(compilers().at(0), dir.path(), input));
}

const char *const kForms[] = {"--form=list", "--form=string", "--form=incbin"};
const char *const kStorages[] = {"--packed", "--auto", "--raw"};

// A pipe that never ends, in every form: --packed stops at the packer's
// limit, --auto holds no more than that and then stores the bytes as they
// are, --raw streams them; a full disk stops the last two. Memory stays
// bounded all along, and nothing is left behind.
void endless_pipe(const TempDir &dir, const std::string &storage) {
    if (!testing_support::emulator_prefix().empty()) {
        GTEST_SKIP() << "a pipe of 2 GiB through an emulator takes minutes";
    }
#ifdef SANITIZED_BUILD
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit here";
#endif
    fs::create_directory(dir.path() / "out");
    for (const char *form : kForms) {
        SCOPED_TRACE(form);
        Command command("/bin/sh", {"-c", "cat /dev/zero | \"$0\" \"$@\"", EMBED_PATH, storage, form, "-o",
                                    "out", "/dev/stdin", "zero"});
        command.working_directory = dir.path().string();
        command.address_space_limit = rlim_t{4} << 30;
        command.file_size_limit = rlim_t{8} << 20;
        command.timeout_seconds = 300;
        const RunResult result = run_program(command);
        EXPECT_EQ(1, result.exit_status);
        const std::string written = std::string(form) == "--form=incbin" ? "zero.bin" : "zero.array.c";
        EXPECT_EQ(
            storage == "--packed"
                ? "rlearray-embed: input '/dev/stdin' is too large to pack: the limit is 2147483647 bytes\n"
                : "rlearray-embed: writing 'out/." + written +
                      ".rlearray-embed-tmp' failed: File too large\n",
            result.err);
        EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
    }
}

TEST_F(Embed, AnEndlessPipeStopsAtThePackersLimit) { endless_pipe(dir, "--packed"); }
TEST_F(Embed, AnEndlessPipeIsStoredRawPastThePackersLimit) { endless_pipe(dir, "--auto"); }
TEST_F(Embed, AnEndlessPipeIsStreamedRaw) { endless_pipe(dir, "--raw"); }

// The size the header gives (the input's, packed or not).
std::string size_in_header(const std::string &header) {
    for (const char *macro : {"#define DATA_UNPACKED_SIZE ", "#define DATA_SIZE "}) {
        if (const std::size_t at = header.find(macro); at != std::string::npos) {
            const std::size_t start = at + std::string(macro).size();
            return header.substr(start, header.find('\n', start) - start);
        }
    }
    return "none";
}

// A file cut short while it is read, in every storage and form: the run
// says so and writes nothing, or it read the file whole before or after the
// cut and the array is of that size. Never a torn array with exit status 0.
TEST_F(Embed, AFileCutShortWhileItIsReadIsRefusedOrWhole) {
    std::string whole;
    const std::string block = mixed_bytes(1 << 20, 31);
    while (whole.size() < (std::size_t{96} << 20)) {
        whole += block;
    }
    const std::uintmax_t cut = 1 << 20;
    const std::string prefix = "rlearray-embed: reading input 'in.bin' failed: it ended after ";
    int refused = 0;
    for (const char *form : kForms) {
        for (const char *storage : kStorages) {
            SCOPED_TRACE(std::string(form) + " " + storage);
            const fs::path out = dir.path() / "out";
            fs::remove_all(out);
            fs::create_directory(out);
            write_file(input, whole);
            Command command = embed({storage, form, "-o", "out", "in.bin", "data"});
            command.working_directory = dir.path().string();
            // Cut as soon as the program has read from the file.
            const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            ASSERT_LE(0, ::inotify_add_watch(watch, input.c_str(), IN_ACCESS));
            const std::string path = input;
            command.interrupt = testing_support::Interrupt{SIGKILL, [watch, path, cut](const std::string &) {
                                                               char events[4096];
                                                               if (::read(watch, events, sizeof events) > 0) {
                                                                   fs::resize_file(path, cut);
                                                               }
                                                               return false;
                                                           }};
            const RunResult result = run_program(command);
            ::close(watch);
            if (result.exit_status == 1 && result.err.starts_with(prefix)) {
                ++refused;
                EXPECT_TRUE(result.err.ends_with(" of its " + std::to_string(whole.size()) + " bytes\n"))
                    << result.err;
                EXPECT_TRUE(fs::is_empty(out));
                continue;
            }
            ASSERT_EQ(0, result.exit_status) << result.err;
            const std::string size = size_in_header(read_file((out / "data.h").string()));
            EXPECT_TRUE(size == std::to_string(whole.size()) || size == std::to_string(cut)) << size;
        }
    }
    EXPECT_GT(refused, 4);
}

TEST_F(Embed, DepfileNamesTheOutputsAsGivenEscapedForMake) {
    fs::create_directory(dir.file("out dir"));
    write_file(dir.file("my $file#1.bin"), "abc");
    ASSERT_EQ(0, run({"--raw", "-o", "out dir", "--depfile", "out dir/data.d", "my $file#1.bin", "data"})
                     .exit_status);
    EXPECT_EQ("out\\ dir/data.h out\\ dir/data.array.c: my\\ $$file\\#1.bin\n",
              read_file(dir.file("out dir/data.d")));
    EXPECT_EQ((std::set<std::string>{"data.d", "data.h", "data.array.c"}), names_in(dir.file("out dir")));
    ASSERT_EQ(0, run({"--raw", "--depfile=data.d", "my $file#1.bin", "data"}).exit_status);
    EXPECT_EQ("data.h data.array.c: my\\ $$file\\#1.bin\n", read_file(dir.file("data.d")));
}

TEST_F(Embed, HelpVersionAndAnUnchangedOutputLeftAsItIs) {
    const RunResult version = run({"--version"});
    EXPECT_EQ(0, version.exit_status);
    EXPECT_EQ("rlearray-embed " RLEARRAY_VERSION "\n", version.out);
    const RunResult help = run({"--help"});
    EXPECT_EQ(0, help.exit_status);
    EXPECT_TRUE(help.out.starts_with("Usage: rlearray-embed [OPTION]... INPUT NAME\n")) << help.out;

    write_file(input, mixed_bytes(50000, 8));
    ASSERT_EQ(0, run({input, "data"}).exit_status);
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const char *name : {"data.h", "data.array.c"}) {
        fs::last_write_time(dir.file(name), old_time);
    }
    const std::string header = read_file(dir.file("data.h"));
    ASSERT_EQ(0, run({input, "data"}).exit_status);
    for (const char *name : {"data.h", "data.array.c"}) {
        EXPECT_EQ(old_time, fs::last_write_time(dir.file(name))) << name;
    }
    // Another input: both files and the run token change.
    write_file(input, mixed_bytes(50000, 9));
    ASSERT_EQ(0, run({input, "data"}).exit_status);
    EXPECT_NE(old_time, fs::last_write_time(dir.file("data.h")));
    EXPECT_NE(header, read_file(dir.file("data.h")));
    EXPECT_EQ((std::set<std::string>{"in.bin", "data.h", "data.array.c"}), names_in(dir.path()));
}

TEST_F(Embed, AFullDiskWritesNothingAndKeepsTheOldOutputs) {
    write_file(input, mixed_bytes(400000, 10));
    ASSERT_EQ(0, run({"--raw", input, "data"}).exit_status);
    const std::string header = read_file(dir.file("data.h"));
    const std::string definition = read_file(dir.file("data.array.c"));
    write_file(input, mixed_bytes(400000, 11));
    for (const rlim_t limit : {rlim_t{10}, rlim_t{600000}}) {
        Command limited = embed({"--raw", input, "data"});
        limited.working_directory = dir.path().string();
        limited.file_size_limit = limit;
        const RunResult result = run_program(limited);
        EXPECT_EQ(1, result.exit_status);
        EXPECT_EQ("rlearray-embed: writing '.data.array.c.rlearray-embed-tmp' failed: File too large\n",
                  result.err);
        EXPECT_EQ(header, read_file(dir.file("data.h")));
        EXPECT_EQ(definition, read_file(dir.file("data.array.c")));
        EXPECT_EQ((std::set<std::string>{"in.bin", "data.h", "data.array.c"}), names_in(dir.path()));
    }
}

// The outputs of one run on bytes (header, definition, binary if any),
// made in a folder of their own, as they read in folder (where the
// definition names its binary).
std::vector<std::string> outputs_for(const std::string &bytes, const std::vector<std::string> &options,
                                     const fs::path &folder) {
    TempDir own;
    write_file(own.file("in.bin"), bytes);
    Command command = embed(options);
    command.args.insert(command.args.end(), {"in.bin", "data"});
    command.working_directory = own.path().string();
    EXPECT_EQ(0, run_program(command).exit_status);
    std::string definition = read_file(own.file("data.array.c"));
    for (std::size_t at = 0; (at = definition.find(own.path().string(), at)) != std::string::npos;) {
        definition.replace(at, own.path().string().size(), folder.string());
    }
    std::vector<std::string> outputs = {read_file(own.file("data.h")), definition};
    if (fs::exists(own.file("data.bin"))) {
        outputs.push_back(read_file(own.file("data.bin")));
    }
    return outputs;
}

// Which of two runs' outputs each file in folder is (-1: neither), in the
// order of names.
std::vector<int> runs_of(const fs::path &folder, const std::vector<std::string> &names,
                         const std::vector<std::string> (&outputs)[2]) {
    std::vector<int> run_of;
    for (std::size_t file = 0; file < outputs[0].size(); ++file) {
        const std::string text = read_file((folder / names[file]).string());
        run_of.push_back(text == outputs[0][file] ? 0 : text == outputs[1][file] ? 1 : -1);
    }
    return run_of;
}

// What a killed run may leave, with the header first, the definition second
// and the binary third: each file whole, of one run or the other; and where
// the header and the definition are of one run (so that the build goes on
// rather than stop with the run token's #error), the binary is theirs. Any
// number of runs killed in a row leave no other state.
void expect_whole_and_unmixed(const std::vector<int> &run_of, int round) {
    for (std::size_t file = 0; file < run_of.size(); ++file) {
        EXPECT_NE(-1, run_of[file]) << "round " << round << ", file " << file;
    }
    if (run_of.size() == 3 && run_of[0] == run_of[1]) {
        EXPECT_EQ(run_of[1], run_of[2]) << "round " << round << ": a definition reads another run's binary";
    }
}

// A SIGKILL due at a random moment of the first 30 ms.
testing_support::Interrupt kill_at_random(std::mt19937 &random) {
    const auto start = std::chrono::steady_clock::now();
    const auto delay = std::chrono::microseconds(random() % 30000);
    return testing_support::Interrupt{SIGKILL, [start, delay](const std::string &) {
                                          return std::chrono::steady_clock::now() - start >= delay;
                                      }};
}

// Runs killed at random moments, alternating between two inputs: each
// output is always one run's whole file, never mixed, and the next whole run
// leaves nothing else behind.
void Embed::kill_runs(const std::vector<std::string> &options, const std::string &first,
                      const std::string &second) const {
    std::vector<std::string> outputs[2] = {outputs_for(first, options, dir.path()),
                                           outputs_for(second, options, dir.path())};
    const std::vector<std::string> names = {"data.h", "data.array.c", "data.bin"};
    std::vector<std::string> args = options;
    args.insert(args.end(), {"in.bin", "data"});
    write_file(input, first);
    ASSERT_EQ(0, run(args).exit_status);
    std::mt19937 random(14);
    int killed = 0;
    for (int round = 0; round < 24; ++round) {
        write_file(input, round % 2 == 0 ? second : first);
        Command command = embed(args);
        command.working_directory = dir.path().string();
        command.interrupt = kill_at_random(random);
        killed += run_program(command).signal == SIGKILL ? 1 : 0;
        expect_whole_and_unmixed(runs_of(dir.path(), names, outputs), round);
        for (const std::string &name : names_in(dir.path())) {
            EXPECT_TRUE(name == "in.bin" || std::find(names.begin(), names.end(), name) != names.end() ||
                        name.ends_with(".rlearray-embed-tmp"))
                << name;
        }
    }
    EXPECT_GT(killed, 5);
    ASSERT_EQ(0, run(args).exit_status);
    for (const std::string &name : names_in(dir.path())) {
        EXPECT_FALSE(name.ends_with(".rlearray-embed-tmp")) << name;
    }
    EXPECT_EQ("same\n", compile_and_check(compilers().at(0), dir.path(), input));
}

TEST_F(Embed, AKilledRunLeavesEachOutputWholeAndTheNextRunClearsUp) {
    kill_runs({"--raw"}, random_bytes(2 << 20, 12), random_bytes(2 << 20, 13));
}

TEST_F(Embed, AKilledIncbinRunLeavesEachOutputAndItsBinaryWhole) {
    kill_runs({"--form=incbin"}, mixed_bytes(6 << 20, 20), mixed_bytes(6 << 20, 21));
}

// A bundle's runs killed at random moments, in each form, alternating
// between two states of its folder: as a single file's.
TEST_F(Embed, AKilledBundleRunLeavesEachOutputWholeAndNeverMixed) {
    const fs::path folder = dir.path() / "assets";
    const auto fill = [&folder](unsigned seed) {
        fs::remove_all(folder);
        for (const char *name : {"a.bin", "b/c.bin", "d.bin"}) {
            fs::create_directories((folder / name).parent_path());
            write_file((folder / name).string(), mixed_bytes(2 << 20, seed++));
        }
    };
    const std::vector<std::string> names = {"b.h", "b.array.c", "b.bin"};
    std::mt19937 random(15);
    for (const char *form : {"list", "string", "incbin"}) {
        SCOPED_TRACE(form);
        const std::vector<std::string> args = {"--bundle=b", "--auto", std::string("--form=") + form,
                                               "--directory=assets"};
        std::vector<std::string> outputs[2];
        for (int state = 0; state < 2; ++state) {
            fill(40 + 10 * state);
            ASSERT_EQ(0, run(args).exit_status);
            for (std::size_t file = 0; file < (std::string(form) == "incbin" ? 3U : 2U); ++file) {
                outputs[state].push_back(read_file(dir.file(names[file])));
            }
        }
        int killed = 0;
        for (int round = 0; round < 16; ++round) {
            fill(40 + 10 * (round % 2));
            Command command = embed(args);
            command.working_directory = dir.path().string();
            command.interrupt = kill_at_random(random);
            killed += run_program(command).signal == SIGKILL ? 1 : 0;
            expect_whole_and_unmixed(runs_of(dir.path(), names, outputs), round);
        }
        EXPECT_GT(killed, 3);
        for (const char *name : {"b.h", "b.array.c", "b.bin"}) {
            fs::remove(dir.file(name));
        }
    }
}

// Feeds a FIFO with 2 MiB and then holds it open, so that the program reading
// it waits there, until stopped or for 20 seconds at most.
class HeldFifo {
public:
    explicit HeldFifo(const std::string &path) {
        EXPECT_EQ(0, ::mkfifo(path.c_str(), 0600));
        // Both ends, so that opening waits for no reader.
        fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
        EXPECT_LE(0, fd_);
        feeder_ = std::thread([this] { feed(); });
    }
    HeldFifo(const HeldFifo &) = delete;
    HeldFifo &operator=(const HeldFifo &) = delete;
    ~HeldFifo() {
        stop_ = true;
        feeder_.join();
        ::close(fd_);
    }

private:
    void feed() {
        const std::string chunk = random_bytes(1 << 16, 22);
        std::size_t sent = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            const ssize_t n = sent < (2U << 20) ? ::write(fd_, chunk.data(), chunk.size()) : -1;
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread feeder_;
};

TEST_F(Embed, AnInterruptedRunRemovesWhatItWroteAside) {
    write_file(input, random_bytes(1 << 20, 18));
    ASSERT_EQ(0, run({"--raw", "in.bin", "data"}).exit_status);
    const std::string header = read_file(dir.file("data.h"));
    fs::remove(input);
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // Held mid-run, however busy the machine.
        const HeldFifo fifo(input);
        Command command = embed({"--raw", "in.bin", "data"});
        command.working_directory = dir.path().string();
        command.interrupt = testing_support::Interrupt{
            signal,
            testing_support::when_file_reaches(dir.file(".data.array.c.rlearray-embed-tmp"), 1 << 20)};
        const RunResult result = run_program(command);
        EXPECT_EQ(signal, result.signal);
        EXPECT_EQ(header, read_file(dir.file("data.h")));
        EXPECT_EQ((std::set<std::string>{"in.bin", "data.h", "data.array.c"}), names_in(dir.path()));
        fs::remove(input);
    }
}

// A bundle in the incbin form holds its definition and its binary aside at
// once, and a depfile: an interrupt removes every one of them. Its file is a
// FIFO that stops after 2 MiB, so the run is still going when the signal
// comes, however busy the machine.
TEST_F(Embed, AnInterruptRemovesEveryFileHeldAside) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const HeldFifo fifo(dir.file("a.bin"));
        Command command = embed({"--bundle=b", "--raw", "--form=incbin", "--depfile=b.d", "a.bin"});
        command.working_directory = dir.path().string();
        command.interrupt = testing_support::Interrupt{
            signal, testing_support::when_file_reaches(dir.file(".b.bin.rlearray-embed-tmp"), 1 << 20)};
        const RunResult result = run_program(command);
        EXPECT_EQ(signal, result.signal);
        EXPECT_EQ((std::set<std::string>{"a.bin"}), names_in(dir.path()));
        fs::remove(dir.file("a.bin"));
    }
}

TEST_F(Embed, TwoRunsIntoOneFolderLeaveOneRunsPair) {
    const std::vector<std::string> options = {"--auto", "--form=string"};
    const std::string first = mixed_bytes(1 << 20, 15);
    const std::string second = random_bytes(1 << 20, 16);
    const std::vector<std::string> first_pair = outputs_for(first, options, dir.path());
    const std::vector<std::string> second_pair = outputs_for(second, options, dir.path());
    write_file(dir.file("a.bin"), first);
    write_file(dir.file("b.bin"), second);
    for (int round = 0; round < 20; ++round) {
        // The program, through the emulator of a cross build, is "$@"; each run's status counts.
        std::vector<std::string> words = {"-c",
                                          "\"$@\" --auto --form=string a.bin data & first=$!; "
                                          "\"$@\" --auto --form=string b.bin data & second=$!; "
                                          "wait $first && wait $second",
                                          "sh"};
        words.insert(words.end(), testing_support::emulator_prefix().begin(),
                     testing_support::emulator_prefix().end());
        words.emplace_back(EMBED_PATH);
        Command both("/bin/sh", words);
        both.working_directory = dir.path().string();
        ASSERT_EQ(0, run_program(both).exit_status);
        const std::vector<std::string> pair = {read_file(dir.file("data.h")),
                                               read_file(dir.file("data.array.c"))};
        EXPECT_TRUE(pair == first_pair || pair == second_pair) << round;
        EXPECT_EQ((std::set<std::string>{"a.bin", "b.bin", "data.h", "data.array.c"}), names_in(dir.path()));
    }
    const std::string expected = read_file(dir.file("data.h")) == first_pair[0] ? "a.bin" : "b.bin";
    EXPECT_EQ("same\n", compile_and_check(compilers().at(0), dir.path(), dir.file(expected)));
}

} // namespace
