// What only POSIX systems have: jobs that share the terminal, and pseudo-files
// that state a size they never deliver.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "program_runner.h"
#include "rle_unpack.h"

namespace {

using testing_support::built_program;
using testing_support::Command;
using testing_support::Job;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::Terminal;
using testing_support::write_file;

const std::string kOldOutput = "precious old output\n";

class Posix : public testing::TestWithParam<const char *> {
protected:
    testing_support::TempDir dir;
    const std::string input = dir.file("in.bin");
    const std::string output = dir.file("out.c");
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, Posix, testing::Values(RLEARRAY_PATH, RAWARRAY_PATH),
                         [](const auto &info) {
                             return std::filesystem::path(info.param).stem().string();
                         });

// Only the terminal's foreground job may take a key from it. A background
// job (cmd &, a command that a build tool runs) is neither stopped by the
// terminal nor changes it: what was typed for the shell stays there, and the
// answer is no.
TEST_P(Posix, OnlyTheForegroundJobReadsTheKey) {
    struct Case {
        const char *name;
        Job job;
        Terminal terminal;
        bool overwrites;
        int left_in_terminal;
    };
    const Case cases[] = {
        {"foreground", Job::Foreground, Terminal{"", "y"}, true, 0},
        // A whole line, since a terminal in its usual mode counts no other bytes as pending.
        {"background", Job::Background, Terminal{"y\n", ""}, false, 2},
    };
    write_file(input, std::string(100, 'a'));
    const std::string question = testing_support::question(output);
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        write_file(output, kOldOutput);
        Command command = built_program(GetParam(), {input, output, "name"});
        c.terminal.job = c.job;
        command.terminal = c.terminal;
        const RunResult result = run_program(command);
        EXPECT_EQ(c.overwrites ? 0 : 1, result.exit_status) << "128 + N: stopped by signal N";
        EXPECT_EQ("", result.err);
        EXPECT_EQ(0U, result.out.rfind(question + (c.overwrites ? "Y\n" : "n\n"), 0)) << result.out;
        if (!c.overwrites) {
            EXPECT_EQ(question + "n\n", result.out);
        }
        EXPECT_EQ(c.overwrites, read_file(output) != kOldOutput);
        EXPECT_TRUE(result.terminal_restored);
        EXPECT_EQ(c.left_in_terminal, result.terminal_pending_bytes);
    }
}

// The text with every digit the same, for files whose numbers change from
// one read to the next.
std::string without_numbers(std::string text) {
    std::replace_if(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; }, '0');
    return text;
}

// The bytes an array of rlearray's stands for.
std::string unpacked(const std::string &array_text) {
    std::vector<unsigned char> values;
    for (std::size_t at = array_text.find("={") + 2; at < array_text.size();) {
        const std::size_t digits = array_text.find_first_of("0123456789", at);
        if (digits == std::string::npos) {
            break;
        }
        std::size_t used = 0;
        values.push_back(static_cast<unsigned char>(std::stoi(array_text.substr(digits), &used)));
        at = digits + used;
    }
    const long size = rle_unpacked_size(values.data(), values.size());
    std::string bytes(static_cast<std::size_t>(std::max(size, 0L)), '\0');
    const long got = rle_unpack(values.data(), values.size(), reinterpret_cast<unsigned char *>(bytes.data()),
                                bytes.size());
    return got == size ? bytes : "damaged array";
}

// A file of /sys states a size of a page and delivers less: rlearray packs
// what it delivers, as from a pipe, instead of taking it for a file that
// shrank while it was read.
TEST(PseudoFile, RlearrayPacksWhatItDelivers) {
    const std::string path = "/sys/devices/system/node/node0/meminfo";
    std::error_code error;
    const std::uintmax_t stated = std::filesystem::file_size(path, error);
    const std::string before = error ? "" : read_file(path);
    if (error || before.size() >= stated) {
        GTEST_SKIP() << "no " << path << " here that states more bytes than it delivers";
    }
    testing_support::TempDir dir;
    const std::string output = dir.file("out.c");
    const RunResult result = run_program(built_program(RLEARRAY_PATH, {path, output, "data"}));
    ASSERT_EQ(0, result.exit_status) << result.out;
    EXPECT_EQ("", result.err);
    EXPECT_EQ(0U, result.out.rfind("Input size: " + std::to_string(before.size()) + " bytes\n", 0))
        << result.out;
    // Its numbers change all the time; its words and their places do not.
    EXPECT_EQ(without_numbers(before), without_numbers(unpacked(read_file(output))));
}

} // namespace
