// What only POSIX systems have: jobs that share the terminal and stop at
// the question, symbolic links as outputs, and pseudo-files that state a
// size they never deliver.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "program_runner.h"
#include "rle_unpack.h"

namespace {

using testing_support::built_program;
using testing_support::Command;
using testing_support::Job;
using testing_support::JobShell;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::Terminal;
using testing_support::write_file;

const std::string kOldOutput = "precious old output\n";
constexpr const char *kGiveUp =
    "Output size would be larger than input size!\nStore data without rle instead. Aborting...\n";

std::string question_for(const std::string &output) { return testing_support::question(output); }

// No two neighbours alike: a run-length packing can only grow it.
std::string unpackable(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(1 + (i * 7 + i / 251) % 255);
    }
    return bytes;
}

// An output that is a symbolic link: the file it leads to is written, and
// after a failure that file is removed while the link stays, whether the
// file was there before (and Y answered) or the link led nowhere (no
// question). A link that goes round in a loop leads nowhere either.
TEST(OutputLink, AFailureRemovesTheFileTheLinkLeadsTo) {
    enum class End { Converts, GivesUp, DiskFull, Interrupted };
    struct Case {
        const char *name;
        const char *program;
        bool target_exists;
        End end;
    };
    const Case cases[] = {
        {"live link, converts", RAWARRAY_PATH, true, End::Converts},
        {"live link, gives up", RLEARRAY_PATH, true, End::GivesUp},
        {"live link, disk full", RAWARRAY_PATH, true, End::DiskFull},
        {"live link, Ctrl-C", RAWARRAY_PATH, true, End::Interrupted},
        {"dangling link, converts", RLEARRAY_PATH, false, End::Converts},
        {"dangling link, gives up", RLEARRAY_PATH, false, End::GivesUp},
        {"dangling link, disk full", RAWARRAY_PATH, false, End::DiskFull},
        {"dangling link, Ctrl-C", RAWARRAY_PATH, false, End::Interrupted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        const std::string input = dir.file("in.bin");
        const std::string link = dir.file("lnk.c");
        const std::string target = dir.file("tgt.c");
        // Relative, as links usually are: it leads from the link's folder.
        std::filesystem::create_symlink("tgt.c", link);
        if (c.target_exists) {
            write_file(target, kOldOutput);
        }
        write_file(input, c.end == End::GivesUp ? unpackable(5000) : std::string(100000, 'a'));
        // An interrupted run reads a pipe held open, so that it is still converting when the signal comes.
        const bool interrupted = c.end == End::Interrupted;
        Command command = built_program(c.program, {interrupted ? "/dev/stdin" : input, link, "data"});
        if (c.target_exists) {
            command.terminal = Terminal{"", "y"};
        }
        if (c.end == End::DiskFull) {
            command.file_size_limit = 20000;
        }
        if (interrupted) {
            command.stdin_bytes = std::string(4 << 20, '\x07');
            command.hold_stdin_open = true;
            command.interrupt =
                testing_support::Interrupt{SIGINT, testing_support::when_file_reaches(target, 1 << 20)};
        }
        const RunResult result = run_program(command);
        const std::string asked = c.target_exists ? question_for(link) + "Y\n" : "";
        const std::string disk_full = "Writing output file (" + link + ") failed: File too large\n";
        switch (c.end) {
        case End::Converts:
            EXPECT_EQ(0, result.exit_status) << result.out;
            EXPECT_EQ(0U, result.out.rfind(asked, 0)) << result.out;
            EXPECT_NE(std::string::npos, read_file(target).find("data[]={"))
                << "the file the link leads to is written";
            break;
        case End::GivesUp:
            EXPECT_EQ(asked + kGiveUp, result.out);
            break;
        case End::DiskFull:
            EXPECT_EQ(asked + disk_full, result.out);
            break;
        case End::Interrupted:
            EXPECT_EQ(SIGINT, result.signal) << result.out;
            break;
        }
        if (c.end != End::Converts) {
            EXPECT_EQ(c.end == End::Interrupted ? -1 : 1, result.exit_status);
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)))
                << "the unfinished file is gone";
        }
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays";
        EXPECT_EQ("tgt.c", std::filesystem::read_symlink(link).string());
    }
}

TEST(OutputLink, ALoopIsNoExistingOutput) {
    testing_support::TempDir dir;
    const std::string input = dir.file("in.bin");
    const std::string loop = dir.file("loop.c");
    std::filesystem::create_symlink("loop.c", loop);
    write_file(input, "abc");
    const RunResult result = run_program(built_program(RAWARRAY_PATH, {input, loop, "data"}));
    EXPECT_EQ(1, result.exit_status);
    EXPECT_EQ("Cannot open output file (" + loop + ") for writing: Too many levels of symbolic links\n",
              result.out);
    EXPECT_TRUE(std::filesystem::is_symlink(loop));
}

class Posix : public testing::TestWithParam<const char *> {
protected:
    testing_support::TempDir dir;
    const std::string input = dir.file("in.bin");
    const std::string output = dir.file("out.c");
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, Posix, testing::Values(RLEARRAY_PATH, RAWARRAY_PATH),
                         [](const auto &info) { return std::filesystem::path(info.param).stem().string(); });

// Only the terminal's foreground job may take a key from it. A background
// job (cmd &, a command that a build tool runs) is neither stopped by the
// terminal nor changes it: what was typed for the shell stays there, and the
// answer is no.
TEST_P(Posix, OnlyTheForegroundJobReadsTheKey) {
    write_file(input, std::string(100, 'a'));
    const std::string question = question_for(output);
    for (const Job job : {Job::Foreground, Job::Background}) {
        const bool foreground = job == Job::Foreground;
        SCOPED_TRACE(foreground ? "foreground" : "background");
        write_file(output, kOldOutput);
        // A whole line, since a terminal in its usual mode counts no other bytes as pending.
        JobShell shell(built_program(GetParam(), {input, output, "name"}), job, foreground ? "" : "y\n");
        if (foreground) {
            ASSERT_NE(std::string::npos, shell.out_once(question).find(question)) << shell.out;
            ASSERT_TRUE(shell.one_key_mode_shows());
            shell.type("y");
        }
        EXPECT_EQ(foreground ? 0 : 1, shell.wait()) << "128 + N: stopped by signal N";
        shell.out_once("\n\n");
        EXPECT_EQ(0U, shell.out.rfind(question + (foreground ? "Y\n" : "n\n"), 0)) << shell.out;
        if (!foreground) {
            EXPECT_EQ(question + "n\n", shell.out);
        }
        EXPECT_EQ(foreground, read_file(output) != kOldOutput);
        EXPECT_TRUE(testing_support::same_mode(shell.start_mode(), shell.mode()));
        EXPECT_EQ(foreground ? 0 : 2, shell.pending_bytes());
    }
}

// A job stopped at the question (Ctrl-Z in the shell, kill -TSTP, a
// debugger) puts the terminal back before it stops, where it can. Sent on
// in the background (bg), it answers no and leaves the shell's mode alone;
// brought back (fg), it waits in one-key mode again for the key. An
// interrupt while it is stopped still ends it the usual way.
TEST_P(Posix, AStopAtTheQuestionLeavesTheTerminalToTheShell) {
    struct Case {
        const char *name;
        int stop;
        bool back_to_the_foreground;
        bool terminated_while_stopped;
    };
    const Case cases[] = {
        {"SIGTSTP then bg", SIGTSTP, false, false},
        {"SIGTSTP then fg", SIGTSTP, true, false},
        {"SIGTTIN then fg", SIGTTIN, true, false},
        {"SIGTTOU then bg", SIGTTOU, false, false},
        // Cannot be caught: the terminal stays in one-key mode while stopped.
        {"SIGSTOP then bg", SIGSTOP, false, false},
        {"SIGSTOP then fg", SIGSTOP, true, false},
        {"SIGTSTP, SIGTERM, then fg", SIGTSTP, true, true},
        {"SIGTSTP, SIGTERM, then bg", SIGTSTP, false, true},
    };
    write_file(input, std::string(100, 'a'));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        write_file(output, kOldOutput);
        JobShell shell(built_program(GetParam(), {input, output, "name"}));
        const std::string question = question_for(output);
        ASSERT_NE(std::string::npos, shell.out_once(question).find(question)) << shell.out;
        ASSERT_TRUE(shell.one_key_mode_shows());
        ASSERT_EQ(c.stop, shell.stop(c.stop));
        if (c.stop != SIGSTOP) {
            EXPECT_TRUE(testing_support::same_mode(shell.start_mode(), shell.mode()))
                << "put back before it stopped";
        }
        shell.take_terminal();
        if (c.terminated_while_stopped) {
            shell.signal(SIGTERM);
        }
        if (c.back_to_the_foreground) {
            shell.foreground();
            if (!c.terminated_while_stopped) {
                ASSERT_TRUE(shell.one_key_mode_shows()) << "waits for one key again";
                shell.type("y");
            }
        } else {
            shell.background();
        }
        const int status = shell.wait();
        const bool overwrites = c.back_to_the_foreground && !c.terminated_while_stopped;
        if (c.terminated_while_stopped) {
            EXPECT_EQ(1000 + SIGTERM, status);
            EXPECT_EQ(question, shell.out_once("\n\n"));
        } else if (overwrites) {
            EXPECT_EQ(0, status);
            EXPECT_EQ(0U, shell.out_once("\n\n").rfind(question + "Y\n", 0)) << shell.out;
        } else {
            EXPECT_EQ(1, status);
            EXPECT_EQ(question + "n\n", shell.out_once("\n\n"));
        }
        EXPECT_EQ(overwrites, read_file(output) != kOldOutput);
        // The shell's mode, set while the job was stopped, is the one it finds.
        EXPECT_TRUE(testing_support::same_mode(shell.shell_mode(), shell.mode()));
    }
}

// Only a regular file can be emptied before it is read: a pipe named as
// both input and output is an existing output like any other, asked about.
TEST_P(Posix, APipeNamedAsInputAndOutputIsNotRefusedAsTheInput) {
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    // Held open both ways, so that neither of the program's opens waits.
    const int held = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    const RunResult result = run_program(built_program(GetParam(), {pipe, pipe, "name"}));
    ::close(held);
    EXPECT_EQ(1, result.exit_status);
    EXPECT_EQ(question_for(pipe) + "n\n", result.out);
}

// The text with each number, and the spaces that align it, as one 0, for
// files whose numbers change from one read to the next, also in how many
// digits they have.
std::string without_numbers(const std::string &text) {
    return std::regex_replace(text, std::regex(" *[0-9]+"), " 0");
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
