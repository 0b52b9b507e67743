// rawarray on an input beyond 2 GiB: every byte converted, the true count
// reported, and memory that does not grow with the input.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "program_runner.h"

namespace {

using testing_support::run_program;

constexpr std::uint64_t kInputSize = (std::uint64_t{1} << 31) + 100;
constexpr std::uint64_t kNeededDisk = std::uint64_t{10} << 30;
const std::string kTail = std::string("\1\x16\x85\xff\7", 5);

// The text of values, of which the first stands at column.
std::string value_text(const std::string &values, int column) {
    std::string text;
    for (const char value : values) {
        text += std::to_string(static_cast<unsigned char>(value)) + ",";
        if (++column == 21) {
            text += '\n';
            column = 0;
        }
    }
    return text;
}

TEST(LargeInput, RawarrayConvertsEveryByteBeyondTwoGibibytes) {
    testing_support::TempDir dir;
    struct statvfs disk {};
    ASSERT_EQ(0, ::statvfs(dir.path().c_str(), &disk));
    if (static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize < kNeededDisk) {
        GTEST_SKIP() << "needs 10 GB free in " << dir.path() << " for a text of about 4.5 GB";
    }
    const std::string input = dir.file("big.bin");
    const std::string output = dir.file("big.c");
    {
        // Sparse: only the last few bytes take room on the disk.
        std::ofstream file(input, std::ios::binary);
        file.seekp(static_cast<std::streamoff>(kInputSize - kTail.size()));
        file.write(kTail.data(), static_cast<std::streamsize>(kTail.size()));
        ASSERT_TRUE(file);
    }

    testing_support::Command command = testing_support::built_program(RAWARRAY_PATH, {input, output, "big"});
    // Some 4.5 GB of text: on a machine busy with other builds it takes
    // minutes, not the usual minute.
    command.timeout_seconds = 600;
    const testing_support::RunResult result = run_program(command);
    EXPECT_EQ(0, result.exit_status);
    EXPECT_EQ("Done. (2147483748 bytes)\n", result.out);
    EXPECT_LT(result.peak_memory_kib, 8 * 1024) << "memory grows with the input";

    // Every zero is "0,", one line end follows every 21 values.
    const std::uint64_t zeros = kInputSize - kTail.size();
    const std::string tail_text = value_text(kTail, static_cast<int>(zeros % 21)) + "\n};\n";
    const std::uint64_t expected_size =
        std::string("static unsigned char big[]={\n").size() + 2 * zeros + zeros / 21 + tail_text.size();
    ASSERT_EQ(expected_size, std::filesystem::file_size(output));

    const std::string before_tail = value_text(std::string(42, '\0'), static_cast<int>((zeros - 42) % 21));
    std::ifstream text(output, std::ios::binary);
    const std::size_t checked = before_tail.size() + tail_text.size();
    text.seekg(-static_cast<std::streamoff>(checked), std::ios::end);
    std::string end(checked, '\0');
    text.read(end.data(), static_cast<std::streamsize>(checked));
    EXPECT_EQ(before_tail + tail_text, end);
}

} // namespace
