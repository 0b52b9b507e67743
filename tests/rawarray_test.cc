// rawarray as a user runs it: the bytes as they are, streamed.
#include <gtest/gtest.h>

#include <filesystem>

#include "program_runner.h"

namespace {

using testing_support::array_text;
using testing_support::built_program;
using testing_support::random_bytes;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::Command;
using testing_support::write_file;

class Rawarray : public testing::Test, protected testing_support::ConverterRuns {
protected:
    Rawarray() : ConverterRuns(RAWARRAY_PATH) {}
};

TEST_F(Rawarray, WritesTheBytesAsTheyAre) {
    struct Case {
        std::string input;
        std::vector<int> array;
    };
    std::vector<int> twenty_one(21, 'x');
    const Case cases[] = {
        {"", {}},
        {std::string(21, 'x'), twenty_one},
        {std::string("\0\xff", 2), {0, 255}},
        {"Hi\n", {72, 105, 10}},
    };
    for (const Case &c : cases) {
        const RunResult result = run(c.input);
        EXPECT_EQ(0, result.exit_status);
        EXPECT_EQ("Done. (" + std::to_string(c.input.size()) + " bytes)\n", result.out);
        EXPECT_EQ(array_text("data", c.array), read_file(output));
    }
}

TEST_F(Rawarray, StreamsAPipe) {
    if (testing_support::is_windows_program(RAWARRAY_PATH)) {
        GTEST_SKIP() << "Windows has no /dev/stdin; a named pipe as the input is HeldOutput's case";
    }
    const std::string bytes = random_bytes(1 << 20, 3);
    write_file(input, bytes);
    Command piped = built_program(RAWARRAY_PATH, {"/dev/stdin", output, "data"});
    piped.stdin_bytes = bytes;
    const RunResult result = run_program(piped);
    EXPECT_EQ(0, result.exit_status);
    EXPECT_EQ("Done. (1048576 bytes)\n", result.out);
    EXPECT_EQ("same\n", compile_and_check(dir, read_file(output), input, false));
}

TEST_F(Rawarray, WriteFailureIsReportedAndLeavesNoOutput) {
    // One limit below the first block, one in the middle of the text.
    for (const rlim_t limit : {rlim_t{10}, rlim_t{3} << 20}) {
        Command limited = command();
        limited.file_size_limit = limit;
        const RunResult result = run(random_bytes(2 << 20, 4), limited);
        EXPECT_EQ(1, result.exit_status);
        EXPECT_EQ(testing_support::with_system_reason(RAWARRAY_PATH,
                                                      "Writing output file (" + output + ") failed: ",
                                                      "File too large", result.out),
                  result.out);
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

TEST_F(Rawarray, ConvertsAnInputBeyondTwoGibibytes) {
    // Sparse, so it costs no disk; converting it whole is the large test's
    // work, this one shows that it opens and converts (also where file
    // offsets would be 32 bits) until the file-size limit stops the text.
    write_file(input, "");
    std::filesystem::resize_file(input, (std::uintmax_t{1} << 31) + 100);
    Command limited = command();
    limited.file_size_limit = rlim_t{4} << 20;
    const RunResult result = run_program(limited);
    EXPECT_EQ(1, result.exit_status);
    // The reason is the system's own wording ("File too large" on POSIX).
    EXPECT_EQ(0U, result.out.rfind("Writing output file (" + output + ") failed: ", 0)) << result.out;
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_F(Rawarray, GeneratedArrayCompilesAndEqualsTheInput) {
    const RunResult result = run(random_bytes(100000, 5));
    ASSERT_EQ(0, result.exit_status);
    EXPECT_EQ("same\n", compile_and_check(dir, read_file(output), input, false));
}

} // namespace
