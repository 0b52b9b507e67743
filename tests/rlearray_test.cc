// rlearray as a user runs it: report, array text, refusals and failures.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "program_runner.h"

namespace {

using testing_support::array_text;
using testing_support::built_program;
using testing_support::is_windows_program;
using testing_support::emulator_prefix;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::Command;
using testing_support::Terminal;
using testing_support::write_file;

// The whole report a run prints when the packed form would not be smaller than the input; tests
// compare standard output to it exactly.
constexpr const char *kAbort =
    "Output size would be larger than input size!\nStore data without rle instead. Aborting...\n";

// Each test gets a fresh folder holding in.bin and out.c, and checks rlearray through the
// ConverterRuns helpers.
class Rlearray : public testing::Test, protected testing_support::ConverterRuns {
protected:
    Rlearray() : ConverterRuns(RLEARRAY_PATH) {}
};

// A file that packs to about a tenth of its size.
std::string compressible(std::size_t size, unsigned seed) {
    // A fixed seed gives the same bytes on every run, so a failure can be reproduced.
    std::mt19937 random(seed);
    std::string bytes;
    while (bytes.size() < size) {
        // Each run is a zero byte about one time in three, else a random byte value.
        const char value = (random() % 3 == 0) ? '\0' : static_cast<char>(random());
        // About one run in three is a single byte; the others are 4 to 303 bytes long, which gives
        // the long repeats that packing shrinks.
        bytes.append(random() % 3 == 0 ? 1 : random() % 300 + 4, value);
    }
    // The last run may overshoot size, so it is cut back to exactly size bytes.
    bytes.resize(size);
    return bytes;
}

TEST_F(Rlearray, PacksTheWorkedExample) {
    // Twelve 'A', one zero, "BB", three zeros and 'C': 19 bytes in all, mixing long runs, short
    // runs and single bytes, zeros among them.
    const std::string bytes = std::string(12, 'A') + '\0' + "BB" + std::string(3, '\0') + 'C';
    const RunResult result = run(bytes);
    EXPECT_EQ(0, result.exit_status);
    // 15 of 19 bytes is 78.95% of the input, and the rate is what is saved: 100 − 78.95 = 21.05%.
    EXPECT_EQ("Input size: 19 bytes\nOutput size: 15 bytes (78.95% of input size)\nRate: 21.05%\n",
              result.out);
    // The first four values are the input size, low byte first: 19, 0, 0, 0.
    EXPECT_EQ(array_text("data", {19, 0, 0, 0, 0, 11, 65, 0, 0, 66, 66, 0, 2, 0, 67}), read_file(output));
}

TEST_F(Rlearray, ReportsSizesAndSaving) {
    struct Case {
        std::string input;
        std::vector<int> array;
        std::string report;
    };
    // In each case the first four values hold the input size, low byte first: 300 is 44 + 1 × 256,
    // and 256 is 0 + 1 × 256. An empty input still gets its 4-byte header, and the percentages
    // then read n/a instead of dividing by zero.
    const Case cases[] = {
        {"", {0, 0, 0, 0}, "Input size: 0 bytes\nOutput size: 4 bytes (n/a of input size)\nRate: n/a\n"},
        {std::string(5, '\0'),
         {5, 0, 0, 0, 0, 4, 0},
         "Input size: 5 bytes\nOutput size: 7 bytes (140.00% of input size)\nRate: -40.00%\n"},
        {std::string(300, '\7'),
         {44, 1, 0, 0, 0, 255, 7, 0, 43, 7},
         "Input size: 300 bytes\nOutput size: 10 bytes (3.33% of input size)\nRate: 96.67%\n"},
        {std::string(256, '\0'),
         {0, 1, 0, 0, 0, 255, 0},
         "Input size: 256 bytes\nOutput size: 7 bytes (2.73% of input size)\nRate: 97.27%\n"},
    };
    for (const Case &c : cases) {
        const RunResult result = run(c.input);
        EXPECT_EQ(0, result.exit_status);
        EXPECT_EQ(c.report, result.out);
        EXPECT_EQ(array_text("data", c.array), read_file(output));
    }
}

TEST_F(Rlearray, GivesUpWhenPackingDoesNotPay) {
    // Each of these inputs is too short or too varied to shrink, so the run stops with kAbort and
    // creates no output.
    for (const std::string &bytes :
         {std::string("a"), std::string("abcd"), std::string(4, '\0'), std::string("abcdefghijklmnop")}) {
        const RunResult result = run(bytes);
        EXPECT_EQ(1, result.exit_status);
        EXPECT_EQ(kAbort, result.out);
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

TEST_F(Rlearray, GivingUpRemovesAConfirmedOldOutput) {
    write_file(output, "old");
    Command confirmed = command();
    // The old output makes the program ask before overwriting it; "y" is typed once the question
    // shows.
    confirmed.terminal = testing_support::keyboard(RLEARRAY_PATH, "y");
    const RunResult result = run("abcdefgh", confirmed);
    EXPECT_EQ(1, result.exit_status);
    // The typed answer appears on standard output as "Y" followed by a newline, just before the
    // abort report.
    EXPECT_EQ(testing_support::question(output) + "Y\n" + kAbort, result.out);
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(Rlearray, NeverRemovesAnOutputThatIsNotARegularFile) {
    if (is_windows_program(RLEARRAY_PATH)) {
        GTEST_SKIP() << "a named pipe of Linux is none of Windows; the device NUL is WindowsDevices' case";
    }
    // A named pipe at the output path stands for an output that is not a regular file.
    ASSERT_EQ(0, ::mkfifo(output.c_str(), 0600));
    // Someone reads the pipe, so that opening it for writing does not wait.
    const int reader = ::open(output.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Command confirmed = command();
    // Nothing is typed ahead; "y" answers the overwrite question once it shows.
    confirmed.terminal = Terminal{"", "y"};
    const RunResult result = run("abcdefgh", confirmed);
    ::close(reader);
    EXPECT_EQ(1, result.exit_status);
    EXPECT_NE(std::string::npos, result.out.find(kAbort)) << result.out;
    // The run still aborts, but the pipe must survive it.
    EXPECT_TRUE(std::filesystem::is_fifo(output));
}

TEST_F(Rlearray, RefusesInputsBeyondTheLengthHeader) {
    // Just past the limit, past what a 32-bit file offset holds, and a size
    // that a 32-bit size_t would cut down to 5 bytes.
    for (const std::uintmax_t size :
         {std::uintmax_t{1} << 31, (std::uintmax_t{1} << 31) + 100, (std::uintmax_t{1} << 32) + 5}) {
        // The input is emptied first, so each size in the loop starts from a fresh file.
        write_file(input, "");
        std::filesystem::resize_file(input, size); // sparse: costs no disk
        const RunResult result = run_program(command());
        EXPECT_EQ(1, result.exit_status);
        // 2147483647 is 2^31 − 1, so even the first size, 2^31, is one byte too many.
        EXPECT_EQ("Input file (" + input + ") is too large to pack: the limit is 2147483647 bytes.\n",
                  result.out);
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

TEST_F(Rlearray, PacksAPipeInFull) {
    if (is_windows_program(RLEARRAY_PATH)) {
        GTEST_SKIP() << "Windows has no /dev/stdin; a named pipe as the input is HeldOutput's case";
    }
    // The same bytes go to the input file, where compile_and_check compares against them, and to
    // the pipe that the program reads.
    const std::string bytes = compressible(300000, 1);
    write_file(input, bytes);
    Command piped = built_program(RLEARRAY_PATH, {"/dev/stdin", output, "data"});
    piped.stdin_bytes = bytes;
    const RunResult result = run_program(piped);
    EXPECT_EQ(0, result.exit_status) << result.out;
    // Only the first line of the report is fixed; the packed size depends on the random data.
    EXPECT_EQ(0U, result.out.rfind("Input size: 300000 bytes\n", 0)) << result.out;
    EXPECT_EQ("same\n", compile_and_check(dir, read_file(output), input, true));
}

TEST_F(Rlearray, WriteFailureIsReportedAndLeavesNoOutput) {
    // The text of 16 MiB packed is about 1.4 MB: one limit stops its first
    // block, the other its last.
    const std::string bytes = compressible(16 << 20, 2);
    // 20000 bytes stops the write early, and 1200000 stops it near the end of the roughly 1.4 MB
    // of text.
    for (const rlim_t limit : {rlim_t{20000}, rlim_t{1200000}}) {
        Command limited = command();
        limited.file_size_limit = limit;
        const RunResult result = run(bytes, limited);
        EXPECT_EQ(1, result.exit_status);
        EXPECT_EQ(testing_support::with_system_reason(RLEARRAY_PATH,
                                                      "Writing output file (" + output + ") failed: ",
                                                      "File too large", result.out),
                  result.out);
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

#ifndef SANITIZED_BUILD // the sanitizers reserve more address space than any limit here
TEST_F(Rlearray, OutOfMemoryIsReported) {
    // Under an emulator the limit would apply to the emulator's process as well as to the program.
    if (!emulator_prefix().empty()) {
        GTEST_SKIP() << "an address-space limit would bind the emulator, not the program";
    }
    // Under a 96 MiB limit: the packed buffer of a 256 MiB file does not fit,
    // nor does a piped input once its buffer grows from 64 to 128 MiB.
    write_file(input, "");
    std::filesystem::resize_file(input, std::uintmax_t{256} << 20);
    Command file = command();
    // 96 MiB is below the 256 MiB that packing the file needs, yet above the 64 MiB first buffer
    // for a pipe.
    file.address_space_limit = std::uintmax_t{96} << 20;
    Command pipe = built_program(RLEARRAY_PATH, {"/dev/stdin", output, "data"});
    pipe.address_space_limit = file.address_space_limit;
    // 100 MiB overflows the 64 MiB pipe buffer, so that buffer must grow to 128 MiB, and that step
    // fails under the limit.
    pipe.stdin_bytes = std::string(std::size_t{100} << 20, 'x');

    const RunResult from_file = run_program(file);
    EXPECT_EQ(1, from_file.exit_status);
    // 268435463 is 256 MiB (268435456) plus 7 bytes.
    EXPECT_EQ("Out of memory (unable to allocate 268435463 bytes)\n", from_file.out);
    EXPECT_FALSE(std::filesystem::exists(output));

    const RunResult from_pipe = run_program(pipe);
    EXPECT_EQ(1, from_pipe.exit_status);
    // 134217728 bytes is the 128 MiB that the growing pipe buffer asks for.
    EXPECT_EQ("Out of memory (unable to allocate 134217728 bytes)\n", from_pipe.out);
    EXPECT_FALSE(std::filesystem::exists(output));
}
#endif

TEST_F(Rlearray, GeneratedArrayCompilesAndUnpacksToTheInput) {
    // Three seeds with slightly different sizes test more run patterns and buffer ends than a
    // single case would.
    for (unsigned seed = 0; seed < 3; ++seed) {
        const RunResult result = run(compressible(100000 + seed * 777, seed));
        ASSERT_EQ(0, result.exit_status) << result.out;
        EXPECT_EQ("same\n", compile_and_check(dir, read_file(output), input, true));
    }
}

} // namespace
