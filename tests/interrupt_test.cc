// An interrupted conversion leaves no output behind, and the program ends by
// the signal that interrupted it, as shells and build tools expect.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "program_runner.h"

namespace {

using testing_support::Command;
using testing_support::Interrupt;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::Terminal;
using testing_support::write_file;

constexpr std::uintmax_t kMiB = std::uintmax_t{1} << 20;

// Where the conversion is when the signal comes.
enum class Input {
    // A pipe that never ends: the program is still reading it, and rawarray
    // is writing what it read.
    EndlessPipe,
    // 128 MiB that pack to 80%: rlearray packs it for a while, then writes
    // hundreds of megabytes of text.
    LargeFile,
};

struct Moment {
    const char *name;
    const char *program;
    Input input;
    // The signal goes once the output holds this many bytes.
    std::uintmax_t output_size;
};

const Moment kMoments[] = {
    {"RawarrayOnceTheOutputExists", RAWARRAY_PATH, Input::EndlessPipe, 0},
    {"RawarrayWritingText", RAWARRAY_PATH, Input::EndlessPipe, kMiB},
    {"RlearrayReadingAPipe", RLEARRAY_PATH, Input::EndlessPipe, 0},
    {"RlearrayPacking", RLEARRAY_PATH, Input::LargeFile, 0},
    {"RlearrayWritingText", RLEARRAY_PATH, Input::LargeFile, kMiB},
};

struct InterruptedRun {
    testing_support::TempDir dir;
    std::string input = dir.file("in.bin");
    std::string output = dir.file("out.c");

    Command command(const Moment &moment, Interrupt interrupt) {
        const bool piped = moment.input == Input::EndlessPipe;
        Command command =
            testing_support::built_program(moment.program, {piped ? "/dev/stdin" : input, output, "data"});
        if (piped) {
            command.stdin_bytes = std::string(4 * kMiB, '\x07');
            command.hold_stdin_open = true;
        } else {
            std::string runs;
            runs.reserve(128 * kMiB);
            while (runs.size() < 128 * kMiB) {
                runs += "aaaab";
            }
            write_file(input, runs);
        }
        if (!interrupt.due) {
            interrupt.due = testing_support::when_file_reaches(output, moment.output_size);
        }
        command.interrupt = interrupt;
        return command;
    }
};

// What every interrupted run must show: the signal went while the program
// was converting, the program died of it, said nothing of success and left
// no output.
void expect_interrupted(const RunResult &result, int signal, const std::string &output) {
    EXPECT_TRUE(result.interrupted);
    EXPECT_EQ(signal, result.signal) << "exit status " << result.exit_status << ", said: " << result.out;
    EXPECT_EQ("", result.err);
    EXPECT_EQ(std::string::npos, result.out.find("Done.")) << result.out;
    EXPECT_EQ(std::string::npos, result.out.find("Input size:")) << result.out;
    EXPECT_FALSE(std::filesystem::exists(output));
}

class Interrupted : public testing::TestWithParam<std::tuple<Moment, int>> {};

INSTANTIATE_TEST_SUITE_P(EachSignal, Interrupted,
                         testing::Combine(testing::ValuesIn(kMoments),
                                          testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE)),
                         [](const auto &info) {
                             const int signal = std::get<1>(info.param);
                             return std::string(std::get<0>(info.param).name) +
                                    (signal == SIGINT    ? "_SIGINT"
                                     : signal == SIGTERM ? "_SIGTERM"
                                     : signal == SIGHUP  ? "_SIGHUP"
                                                         : "_SIGPIPE");
                         });

// Whether the output is whole: the array's end is written last. A run that
// came so far before the signal keeps it, as it should.
bool ends_the_array(const std::string &output) {
    std::ifstream file(output, std::ios::binary);
    std::string end(4, '\0');
    return file.seekg(-4, std::ios::end) && file.read(end.data(), 4) && end == "\n};\n";
}

// Runs the program to be interrupted at moment and checks what the run shows.
// rlearray writes its text in a few tenths of a second, which a busy machine
// can let pass before the runner sees the output grow: a run that finished
// its output first shows nothing of an interrupt and is made again.
void expect_interrupted_at(const Moment &moment, const Interrupt &interrupt) {
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        InterruptedRun run;
        const RunResult result = run_program(run.command(moment, interrupt));
        if (attempt < kAttempts && ends_the_array(run.output)) {
            continue;
        }
        expect_interrupted(result, interrupt.signal, run.output);
        return;
    }
}

TEST_P(Interrupted, RemovesTheOutputAndDiesOfTheSignal) {
    const auto &[moment, signal] = GetParam();
    expect_interrupted_at(moment, Interrupt{signal, nullptr, false});
}

TEST(Interrupt, CtrlCTypedAtTheTerminal) {
    for (const Moment &moment : kMoments) {
        SCOPED_TRACE(moment.name);
        expect_interrupted_at(moment, Interrupt{SIGINT, nullptr, true});
    }
}

// Once confirmed, the old output is already gone: an interrupt leaves nothing
// rather than a truncated file.
TEST(Interrupt, AfterAConfirmedOverwrite) {
    for (const char *program : {RAWARRAY_PATH, RLEARRAY_PATH}) {
        SCOPED_TRACE(program);
        InterruptedRun run;
        write_file(run.output, "precious old output\n");
        const Moment moment{"", program, Input::EndlessPipe, 0};
        // The signal goes once the old output has been emptied.
        const auto emptied = [&run](const std::string &out) {
            std::error_code error;
            return out.find("Y\n") != std::string::npos &&
                   std::filesystem::file_size(run.output, error) < 20 && !error;
        };
        Command command = run.command(moment, Interrupt{SIGTERM, emptied, false});
        command.terminal = Terminal{"", "y"};
        const RunResult result = run_program(command);
        EXPECT_EQ(0U, result.out.find(testing_support::question(run.output) + "Y\n")) << result.out;
        expect_interrupted(result, SIGTERM, run.output);
    }
}

// Standard output a pipe that nobody reads (program | true): the question
// cannot be shown, and the program ends by SIGPIPE as the rest of the
// pipeline expects, with the terminal and the old output as they were.
TEST(Interrupt, BrokenPipeAtTheQuestion) {
    for (const char *program : {RAWARRAY_PATH, RLEARRAY_PATH}) {
        SCOPED_TRACE(program);
        InterruptedRun run;
        write_file(run.input, std::string(100, 'a'));
        write_file(run.output, "precious old output\n");
        Command command = testing_support::built_program(program, {run.input, run.output, "data"});
        command.terminal = Terminal{"", "y"};
        command.stdout_unread = true;
        const RunResult result = run_program(command);
        EXPECT_EQ(SIGPIPE, result.signal) << "exit status " << result.exit_status;
        EXPECT_EQ("", result.err);
        EXPECT_TRUE(result.terminal_restored);
        EXPECT_EQ("precious old output\n", read_file(run.output));
    }
}

// The report comes once the output is finished: that output stays, even
// though the report cannot be given.
TEST(Interrupt, BrokenPipeAtTheReport) {
    for (const char *program : {RAWARRAY_PATH, RLEARRAY_PATH}) {
        SCOPED_TRACE(program);
        InterruptedRun run;
        write_file(run.input, std::string(100, 'a'));
        Command command = testing_support::built_program(program, {run.input, run.output, "data"});
        ASSERT_EQ(0, run_program(command).exit_status);
        const std::string finished = read_file(run.output);
        std::filesystem::remove(run.output);
        command.stdout_unread = true;
        const RunResult result = run_program(command);
        EXPECT_EQ(SIGPIPE, result.signal) << "exit status " << result.exit_status;
        EXPECT_EQ("", result.err);
        EXPECT_EQ(finished, read_file(run.output));
    }
}

// What a file of /proc holds, or nothing once its process has gone: a read
// there fails with ESRCH, which a stream would throw.
std::string process_file(const std::filesystem::path &path) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return "";
    }
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(file, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(file);
    return got < 0 ? "" : text;
}

// True once a process whose command line names path waits in open() for
// the reader of a named pipe.
bool waits_for_a_reader(const std::string &path) {
    std::error_code error;
    for (const std::filesystem::directory_entry &entry :
         std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (!std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        const std::string words = process_file(entry.path() / "cmdline");
        std::string function = process_file(entry.path() / "wchan");
        function.erase(function.find_last_not_of(" \n") + 1);
        if (words.find(path) != std::string::npos &&
            (function == "wait_for_partner" || function == "fifo_open")) {
            return true;
        }
    }
    return false;
}

// A named pipe that nobody reads holds the open of the output; an interrupt
// still ends the run at once, by its signal, and the pipe stays.
TEST(Interrupt, WhileWaitingForTheReaderOfANamedPipe) {
    for (const char *program : {RAWARRAY_PATH, RLEARRAY_PATH}) {
        SCOPED_TRACE(program);
        InterruptedRun run;
        write_file(run.input, "bytes to convert");
        ASSERT_EQ(0, ::mkfifo(run.output.c_str(), 0600));
        Command command = testing_support::built_program(program, {run.input, run.output, "data"});
        command.terminal = Terminal{"", "y"};
        command.interrupt =
            Interrupt{SIGINT, [&run](const std::string &) { return waits_for_a_reader(run.output); }};
        command.timeout_seconds = 20;
        const RunResult result = run_program(command);
        EXPECT_TRUE(result.interrupted);
        EXPECT_EQ(SIGINT, result.signal) << "exit status " << result.exit_status << ", said: " << result.out;
        struct stat info {};
        EXPECT_TRUE(::lstat(run.output.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
    }
}

} // namespace
