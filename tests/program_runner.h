// Runs a built program as a child process the way a user would, and owns the
// temporary folders the tests work in.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "array_text.h"
#include "messages.h"

namespace testing_support {

// printf-style formatting, for the texts of common/messages.h.
std::string message(const char *format, ...) // NOLINT(cert-dcl50-cpp): checked by the attribute
    __attribute__((format(printf, 1, 2)));
// The overwrite question for output, as the programs ask it.
std::string question(const std::string &output);
// The question's last line, which the programs print before they wait for the key.
std::string_view question_end();

// A fresh folder, removed with everything in it when the owner goes away.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    ~TempDir();

    const std::filesystem::path &path() const { return path_; }
    std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);

// How the program stands to its terminal.
enum class Job {
    // The leader of the terminal's session, in its foreground group.
    SessionLeader,
    // Started by a stand-in shell in a process group of its own, made the
    // terminal's foreground group.
    Foreground,
    // Started by a stand-in shell in a process group of its own that stays in
    // the background (cmd &, a command run by a build tool). The shell kills
    // a program that the terminal stops; it then exits with status 128 + the
    // stop signal. Interrupts go to the shell, so none are sent to such a run.
    Background,
};

struct Terminal {
    // Typed before the program starts, so it waits in the terminal's queue.
    std::string typed_ahead;
    // Typed once the overwrite question has appeared on standard output.
    std::string keys;
    // Standard input too, in place of the pipe: wine makes a console of the
    // terminal only when it is standard input.
    bool standard_input = false;
    Job job = Job::SessionLeader;
};

// A signal for the program while it runs, sent as soon as due says so.
struct Interrupt {
    int signal;
    // Asked again and again while the program runs, with what it printed so far.
    std::function<bool(const std::string &out)> due;
    // Typed as Ctrl-C at the program's terminal instead of sent by kill
    // (signal is then SIGINT).
    bool typed = false;
};

// Due once the file at path holds at least size bytes.
std::function<bool(const std::string &)> when_file_reaches(std::string path, std::uintmax_t size);

struct Command {
    Command(std::string program_path, std::vector<std::string> arguments)
        : program(std::move(program_path)), args(std::move(arguments)) {}

    std::string program;
    std::vector<std::string> args;
    // Fed to standard input, which is a pipe closed after these bytes.
    std::string stdin_bytes;
    // Leaves standard input open after stdin_bytes until the program ends,
    // so that a program reading it to its end is still running.
    bool hold_stdin_open = false;
    // Standard output is a pipe that nobody reads (program | true): writing
    // to it raises SIGPIPE.
    bool stdout_unread = false;
    std::optional<Interrupt> interrupt;
    // A controlling pseudo-terminal; without it the program has none at all.
    std::optional<Terminal> terminal;
    std::optional<rlim_t> file_size_limit;
    std::optional<rlim_t> address_space_limit;
    // The folder the program starts in; empty: the test's own.
    std::string working_directory;
    int timeout_seconds = 60;
};

struct RunResult {
    int exit_status = -1;     // -1 when the program did not exit normally
    int signal = 0;           // the signal that ended the program, if one did
    bool interrupted = false; // whether command.interrupt was sent
    std::string out;
    std::string err;
    long peak_memory_kib = 0;
    // With a terminal: whether its mode afterwards equals its mode before,
    // and how many typed bytes were left unread in it.
    bool terminal_restored = true;
    int terminal_pending_bytes = 0;
};

RunResult run_program(const Command &command);

// The words put before the path of a program of this build to start it: the
// emulator that runs programs made for another system, with its options
// (CONVERTER_EMULATOR, from the build's cross-compiling emulator); none when
// the programs run here as they are.
const std::vector<std::string> &emulator_prefix();
// A command that starts a program of this build, through the emulator prefix.
Command built_program(const std::string &path, std::vector<std::string> args);

// One program run on an input and an output in a fresh folder; every run
// must print nothing on standard error.
class ConverterRuns {
public:
    explicit ConverterRuns(std::string program) : program_(std::move(program)) {}

    // The program's usual command line: input, output, array name "data".
    Command command() const { return built_program(program_, {input, output, "data"}); }
    // Writes the input, then runs command.
    RunResult run(const std::string &input_bytes, const Command &command) const;
    // Writes the input and runs with no output left from before, so that no
    // question is asked.
    RunResult run(const std::string &input_bytes) const;

    TempDir dir;
    const std::string input = dir.file("in.bin");
    const std::string output = dir.file("out.c");

private:
    std::string program_;
};

// Compiles array_source (C text declaring an array called data) as strict
// C89 into a program that checks the array against expected_path, runs it,
// and returns its output: "same\n" when the array holds the file's bytes
// (after unpacking when packed is set).
std::string compile_and_check(const TempDir &dir, const std::string &array_source,
                              const std::string &expected_path, bool packed);

} // namespace testing_support
