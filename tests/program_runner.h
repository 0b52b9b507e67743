// Runs a built program as a child process the way a user would, and owns the
// temporary folders the tests work in.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "array_text.h"

namespace testing_support {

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
// What a compiler said holds message and no other error.
void expect_one_error(const std::string &said, const std::string &message);
// size bytes of a fixed pseudo-random sequence, the same for the same seed.
std::string random_bytes(std::size_t size, unsigned seed);

struct Terminal {
    // Typed before the program starts, so it waits in the terminal's queue.
    std::string typed_ahead;
    // Typed once the overwrite question has appeared on standard output.
    std::string keys;
    // Standard input too, in place of the pipe: wine makes a console of the
    // terminal only when it is standard input.
    bool standard_input = false;
    // Called once the question has appeared, before the keys are typed.
    std::function<void()> at_question = nullptr;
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
    // A controlling pseudo-terminal, of which the program leads the session;
    // without it the program has none at all. JobShell runs a program as one
    // job among others on its terminal.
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

// Whether termios modes agree in what a program in one-key mode changes.
bool same_mode(const struct termios &one, const struct termios &other);

// A job of a shell's terminal: started in a process group of its own.
enum class Job {
    // Made the terminal's foreground group.
    Foreground,
    // Left in the background (cmd &, a command that a build tool runs).
    Background,
};

// A stand-in for a job-control shell, leader of the session of a
// pseudo-terminal of its own: it starts the program as a job of that
// terminal, and on order stops it, takes the terminal back, sets its own mode
// and lets the job go on in the background or the foreground, as a shell
// does for Ctrl-Z, bg and fg. The test sees the terminal from outside,
// through the terminal it keeps open, and the job's standard output.
class JobShell {
public:
    // typed_ahead waits in the terminal's queue before the job starts.
    explicit JobShell(const Command &command, Job job = Job::Foreground, const std::string &typed_ahead = "");
    JobShell(const JobShell &) = delete;
    JobShell &operator=(const JobShell &) = delete;
    ~JobShell();

    // Sends the job a stop signal; the signal that stopped it, or -1.
    int stop(int signal_number) { return order('z', signal_number); }
    // Takes the terminal back and sets the shell's own mode, as a shell does
    // once its job has stopped.
    void take_terminal() { order('t', 0); }
    void background() { order('b', 0); }
    void foreground() { order('f', 0); }
    // The exit status, or 1000 + the signal that ended the job. A job that
    // the terminal stops is killed, as nobody would let it go on: 128 + the
    // stop signal then.
    int wait() { return order('w', 0); }
    void signal(int signal_number) const;
    void type(const std::string &keys) const;

    struct termios mode() const;
    const struct termios &start_mode() const { return start_mode_; }
    const struct termios &shell_mode() const { return shell_mode_; }
    // How many typed bytes wait in the terminal, unread.
    int pending_bytes() const;

    // Waits until the program has switched the terminal to one-key mode.
    bool one_key_mode_shows() const;
    // What the program printed, once it holds text (or the program ended).
    std::string out_once(const std::string &text);

    std::string out;

private:
    [[noreturn]] void serve(const Command &command, Job job, int out, int orders, int replies);
    int reply() const;
    int order(char what, int argument);

    int master_ = -1;
    int terminal_ = -1;
    int out_ = -1;
    int orders_ = -1;
    int replies_ = -1;
    pid_t shell_ = -1;
    pid_t job_ = -1;
    struct termios start_mode_ {};
    struct termios shell_mode_ {};
};

// The words put before the path of a program of this build to start it: the
// emulator that runs programs made for another system, with its options
// (CONVERTER_EMULATOR, from the build's cross-compiling emulator); none when
// the programs run here as they are.
const std::vector<std::string> &emulator_prefix();
// A command that starts a program of this build, through the emulator prefix.
Command built_program(const std::string &path, std::vector<std::string> args);

// The exit status of a Windows console program ended by Ctrl-C
// (0xC000013A), as the Linux side sees it: its low byte.
inline constexpr int kControlCExit = 0x3A;

// Whether the program under test is a Windows one, run under wine: the
// shared tests then expect what Windows gives, or skip what it cannot.
bool is_windows_program(const std::string &program);
// The same file as a Windows program under wine spells it, on drive Z:.
std::string drive_path(const std::string &path);
// A terminal that types keys once the question shows: for a Windows
// program the terminal is standard input too, where wine finds its console.
Terminal keyboard(const std::string &program, std::string keys, std::string typed_ahead = "");
// What a message that ends in the system's reason says: prefix, then the
// POSIX reason, or for a Windows program the system's own words, whatever
// reason out gives after prefix (none when it gives none).
std::string with_system_reason(const std::string &program, const std::string &prefix,
                               const std::string &posix_reason, const std::string &out);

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

// The one way generated code is compiled in the tests: compiler with
// -std=standard, -pedantic-errors -Wall -Wextra -Werror, then args. Empty
// when it compiles, else "compiler failed:" and what the compiler said.
std::string compile_strictly(const std::string &compiler, const std::string &standard,
                             const std::vector<std::string> &args);

// Compiles array_source (C text declaring an array called data) as strict
// C89 into a program that checks the array against expected_path, runs it,
// and returns its output: "same\n" when the array holds the file's bytes
// (after unpacking when packed is set).
std::string compile_and_check(const TempDir &dir, const std::string &array_source,
                              const std::string &expected_path, bool packed);

} // namespace testing_support
