#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {
namespace {

// A program in one-key mode has shown its question by then, unless its
// wording differs from what the tests take it to be.
constexpr auto kQuestionGrace = std::chrono::seconds(2);

// Turns a failed system call into an exception that carries errno's text, so callers must test the
// call's result before anything else can change errno.
void check(bool ok, const char *what) {
    if (!ok) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
    }
}

// Both ends are close-on-exec, so an exec'd child keeps only the copies dup2 gave it; a stray
// inherited write end would keep a pipe open and its reader would never see end of file.
struct Pipe {
    int read_end = -1;
    int write_end = -1;
    Pipe() {
        int fds[2];
        check(::pipe(fds) == 0, "pipe");
        for (const int fd : fds) {
            check(::fcntl(fd, F_SETFD, FD_CLOEXEC) == 0, "fcntl");
        }
        read_end = fds[0];
        write_end = fds[1];
    }
};

// A new pseudo-terminal: the end the test types into, and the terminal itself.
void open_terminal(int &master, int &terminal) {
    // O_NOCTTY keeps the test process from taking this terminal as its own; only the child claims
    // it, through TIOCSCTTY.
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    check(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0, "posix_openpt");
    const char *name = ::ptsname(master);
    check(name != nullptr, "ptsname");
    terminal = ::open(name, O_RDWR | O_NOCTTY);
    check(terminal >= 0, "open pseudo-terminal");
}

// Whether a program switched its terminal to one-key mode, as it does just
// before it asks and waits.
bool waits_for_key(int terminal) {
    termios mode{};
    // Any failure, including a closed terminal (-1), counts as not waiting.
    return terminal >= 0 && tcgetattr(terminal, &mode) == 0 && (mode.c_lflag & ICANON) == 0;
}

// Resets fd to -1 so a second call, and the checks on fd >= 0 elsewhere, see it as closed.
void close_fd(int &fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// Runs only in a forked child; exit code 127 reports a failed chdir or exec, since no exception
// can reach the test from here.
[[noreturn]] void exec_program(const Command &command) {
    // A shell starts programs with SIGPIPE at its default, whatever the test
    // driver chose for itself.
    static_cast<void>(std::signal(SIGPIPE, SIG_DFL));
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG ("File too large") instead of
    // killing the program, so its own error message can be checked.
    if (command.file_size_limit) {
        static_cast<void>(std::signal(SIGXFSZ, SIG_IGN));
        const rlimit limit{*command.file_size_limit, *command.file_size_limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (command.address_space_limit) {
        const rlimit limit{*command.address_space_limit, *command.address_space_limit};
        ::setrlimit(RLIMIT_AS, &limit);
    }
    if (!command.working_directory.empty() && ::chdir(command.working_directory.c_str()) != 0) {
        ::_exit(127);
    }
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(command.program.c_str()));
    for (const std::string &arg : command.args) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(command.program.c_str(), argv.data());
    ::_exit(127);
}

// setsid makes the child a session leader with no controlling terminal, which TIOCSCTTY needs
// before it can adopt the pseudo-terminal.
[[noreturn]] void exec_child(const Command &command, Pipe &in, Pipe &out, Pipe &err, int terminal) {
    ::setsid();
    if (terminal >= 0) {
        ::ioctl(terminal, TIOCSCTTY, 0);
    }
    ::dup2(command.terminal && command.terminal->standard_input ? terminal : in.read_end, STDIN_FILENO);
    ::dup2(out.write_end, STDOUT_FILENO);
    ::dup2(err.write_end, STDERR_FILENO);
    exec_program(command);
}

// Loops because write may take only part of the bytes; interrupted writes are retried and any
// other failure throws.
void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        check(put > 0 || errno == EINTR, "write");
        if (put > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(put));
        }
    }
}

} // namespace

// The program's output passed in is ignored; a file that does not exist yet counts as not reached.
std::function<bool(const std::string &)> when_file_reaches(std::string path, std::uintmax_t size) {
    return [path = std::move(path), size](const std::string &) {
        std::error_code error;
        const std::uintmax_t now = std::filesystem::file_size(path, error);
        return !error && now >= size;
    };
}

TempDir::TempDir() {
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's name.
    std::string pattern = (std::filesystem::temp_directory_path() / "conv-test-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    path_ = pattern;
}

TempDir::~TempDir() {
    // Errors are dropped because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string question(const std::string &output) {
    // Must match the programs' wording exactly: run_program types the keys only after question_end
    // appears, and a program waiting for a key under any other wording makes it throw.
    return "Output file (" + output + ") already exists.\n" + std::string(question_end());
}

std::string_view question_end() { return "Press Y to overwrite or something else to cancel: "; }

void write_file(const std::string &path, const std::string &bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

// What a compiler said holds message and no other error.
void expect_one_error(const std::string &said, const std::string &message) {
    std::size_t errors = 0;
    // Each hit moves the search one character on, so every occurrence of "error:" is counted once.
    for (std::size_t at = 0; (at = said.find("error:", at)) != std::string::npos; ++at) {
        ++errors;
    }
    EXPECT_EQ(1U, errors) << said;
    EXPECT_NE(std::string::npos, said.find(message)) << said;
}

std::string read_file(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    // Reads every byte up to end of file, with no newline translation.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string random_bytes(std::size_t size, unsigned seed) {
    // A fixed seed gives the same bytes on each run; each byte keeps the low eight bits of one
    // generator output.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char &byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

RunResult run_program(const Command &command) {
    Pipe in;
    Pipe out;
    Pipe err;
    // With the read end closed the child has no reader, so its writes to standard output fail or
    // raise SIGPIPE, which exec_program has put back to its default.
    if (command.stdout_unread) {
        close_fd(out.read_end);
    }
    int master = -1;
    int slave = -1;
    termios before{};
    // A typed interrupt needs a terminal too: Ctrl-C becomes SIGINT only through a terminal's line
    // discipline.
    if (command.terminal || (command.interrupt && command.interrupt->typed)) {
        open_terminal(master, slave);
        check(tcgetattr(slave, &before) == 0, "tcgetattr");
        if (command.terminal) {
            // Written before fork so these bytes are already pending when the program starts to
            // read.
            write_all(master, command.terminal->typed_ahead);
        }
    }

    const pid_t child = ::fork();
    check(child >= 0, "fork");
    if (child == 0) {
        exec_child(command, in, out, err, slave);
    }
    // The parent drops the child's ends, so each output pipe reaches end of file once the child
    // and its descendants close them.
    close_fd(in.read_end);
    close_fd(out.write_end);
    close_fd(err.write_end);

    RunResult result;
    std::string_view to_stdin = command.stdin_bytes;
    if (to_stdin.empty() && !command.hold_stdin_open) {
        close_fd(in.write_end);
    }
    // Already counted as sent when no terminal or no keys are given, so the question search below
    // is skipped.
    bool keys_sent = !command.terminal || command.terminal->keys.empty();
    std::optional<std::chrono::steady_clock::time_point> waiting_since;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(command.timeout_seconds);
    // Ignored in the test process so writing to the standard input of a child that has exited
    // returns an error instead of killing the test.
    static_cast<void>(std::signal(SIGPIPE, SIG_IGN));
    while (out.read_end >= 0 || err.read_end >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            break;
        }
        // The interrupt is sent at most once; result.interrupted marks it done.
        const bool interrupt_pending = command.interrupt && !result.interrupted;
        if (interrupt_pending && command.interrupt->due(result.out)) {
            if (command.interrupt->typed) {
                // Ctrl-C typed on the master, which the terminal turns into SIGINT for the child's
                // foreground process group.
                write_all(master, "\x03");
            } else {
                check(::kill(child, command.interrupt->signal) == 0, "kill");
            }
            result.interrupted = true;
        }
        // Nothing more to give standard input: only its end is left to watch.
        const int stdin_fd = to_stdin.empty() ? -1 : in.write_end;
        pollfd fds[3] = {{out.read_end, POLLIN, 0}, {err.read_end, POLLIN, 0}, {stdin_fd, POLLOUT, 0}};
        // While an interrupt waits for its moment, the loop wakes every millisecond so the
        // condition is checked often; otherwise it wakes every 100 ms to check the deadline and
        // keys.
        if (::poll(fds, 3, interrupt_pending ? 1 : 100) < 0) {
            check(errno == EINTR, "poll");
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            char chunk[65536];
            const ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            if (got > 0) {
                (i == 0 ? result.out : result.err).append(chunk, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // End of file, or a read error other than EINTR, ends watching that stream; the
                // loop ends when both are closed.
                close_fd(i == 0 ? out.read_end : err.read_end);
            }
        }
        if (fds[2].revents != 0) {
            // A pipe's worth at a time, so that the loop keeps watching.
            const std::size_t chunk = std::min<std::size_t>(to_stdin.size(), 65536);
            const ssize_t put = ::write(in.write_end, to_stdin.data(), chunk);
            if (put > 0) {
                to_stdin.remove_prefix(static_cast<std::size_t>(put));
            }
            // A failed write, such as EPIPE after the child exits, gives up on the rest of the
            // input.
            if (put < 0 && errno != EINTR && errno != EAGAIN) {
                close_fd(in.write_end);
                to_stdin = {};
            } else if (to_stdin.empty() && !command.hold_stdin_open) {
                close_fd(in.write_end);
            }
        }
        // Keys go only after the question's last words appear in standard output; at_question runs
        // just before, so a test can act at that moment.
        if (!keys_sent && result.out.find(question_end()) != std::string::npos) {
            if (command.terminal->at_question) {
                command.terminal->at_question();
            }
            write_all(master, command.terminal->keys);
            keys_sent = true;
        } else if (!keys_sent && waits_for_key(slave)) {
            const auto now = std::chrono::steady_clock::now();
            if (!waiting_since) {
                waiting_since = now;
            } else if (now - *waiting_since > kQuestionGrace) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
                close_fd(master);
                close_fd(slave);
                throw std::runtime_error("the program waits for a key, but not after the question the "
                                         "tests know; it said: \"" +
                                         result.out + "\"");
            }
        }
    }
    // Closes standard input if the loop ended early, for example at the deadline.
    close_fd(in.write_end);

    int status = 0;
    rusage usage{};
    // wait4 also returns the child's resource use; on Linux ru_maxrss is the peak resident size in
    // KiB.
    check(::wait4(child, &status, 0, &usage) == child, "wait4");
    result.peak_memory_kib = usage.ru_maxrss;
    // Only one of exit_status and signal is set, depending on how the child ended.
    if (WIFEXITED(status)) {
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    // Checked only when a terminal was requested: the mode must match the one saved before fork,
    // and pending counts unread typed bytes.
    if (master >= 0 && command.terminal) {
        termios after{};
        check(tcgetattr(slave, &after) == 0, "tcgetattr");
        result.terminal_restored = same_mode(before, after);
        check(::ioctl(slave, FIONREAD, &result.terminal_pending_bytes) == 0, "FIONREAD");
    }
    close_fd(master);
    close_fd(slave);
    return result;
}

// Compares only local and input flags and the VMIN and VTIME settings, the fields a one-key read
// changes.
bool same_mode(const struct termios &one, const struct termios &other) {
    return one.c_lflag == other.c_lflag && one.c_iflag == other.c_iflag &&
           one.c_cc[VMIN] == other.c_cc[VMIN] && one.c_cc[VTIME] == other.c_cc[VTIME];
}

// The pseudo-terminal belongs to the shell process forked here, which runs serve and never
// returns; this process keeps the master, the output pipe and the order and reply pipes.
JobShell::JobShell(const Command &command, Job job, const std::string &typed_ahead) {
    open_terminal(master_, terminal_);
    Pipe out;
    Pipe orders;
    Pipe replies;
    check(tcgetattr(terminal_, &start_mode_) == 0, "tcgetattr");
    // shell_mode_ differs from start_mode_ in ECHO, so tests can tell the shell's own mode from
    // the one the terminal started in.
    shell_mode_ = start_mode_;
    // Line editing shells switch echo off and do it themselves.
    shell_mode_.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    write_all(master_, typed_ahead);
    shell_ = ::fork();
    check(shell_ >= 0, "fork");
    if (shell_ == 0) {
        serve(command, job, out.write_end, orders.read_end, replies.write_end);
    }
    close_fd(out.write_end);
    close_fd(orders.read_end);
    close_fd(replies.write_end);
    out_ = out.read_end;
    orders_ = orders.write_end;
    replies_ = replies.read_end;
    // The first reply is the program's process id, which is also its process group id, used for
    // signals; -1 if no reply came in time.
    job_ = reply();
}

JobShell::~JobShell() {
    // Kills the whole job group, then the shell, and reaps the shell before closing every
    // descriptor.
    if (job_ > 0) {
        ::kill(-job_, SIGKILL);
    }
    ::kill(shell_, SIGKILL);
    ::waitpid(shell_, nullptr, 0);
    for (int *fd : {&master_, &terminal_, &out_, &orders_, &replies_}) {
        close_fd(*fd);
    }
}

// A negative pid sends the signal to every process in the job's group.
void JobShell::signal(int signal_number) const { static_cast<void>(::kill(-job_, signal_number)); }

void JobShell::type(const std::string &keys) const { write_all(master_, keys); }

struct termios JobShell::mode() const {
    struct termios now {};
    check(tcgetattr(terminal_, &now) == 0, "tcgetattr");
    return now;
}

int JobShell::pending_bytes() const {
    int pending = 0;
    check(::ioctl(terminal_, FIONREAD, &pending) == 0, "FIONREAD");
    return pending;
}

// Waits up to about ten seconds, checking every 10 ms.
bool JobShell::one_key_mode_shows() const {
    for (int tries = 0; tries < 1000; ++tries) {
        if (waits_for_key(terminal_)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string JobShell::out_once(const std::string &text) {
    // Accumulates into out until text appears, end of file or about ten seconds of 10 ms polls,
    // and returns all output so far, not only the new part.
    for (int tries = 0; tries < 1000 && out.find(text) == std::string::npos; ++tries) {
        pollfd ready{out_, POLLIN, 0};
        if (::poll(&ready, 1, 10) > 0) {
            char chunk[4096];
            const ssize_t got = ::read(out_, chunk, sizeof chunk);
            if (got <= 0) {
                break;
            }
            out.append(chunk, static_cast<std::size_t>(got));
        }
    }
    return out;
}

namespace {

// Sends the raw int; both sides are the same process image, so the layout matches.
void send(int fd, int value) { static_cast<void>(::write(fd, &value, sizeof value)); }

} // namespace

// Runs in the forked shell process: it becomes a session leader, takes the pseudo-terminal as its
// controlling terminal and acts as the job's shell until the orders pipe closes.
void JobShell::serve(const Command &command, Job job, int out, int orders, int replies) {
    ::setsid();
    ::ioctl(terminal_, TIOCSCTTY, 0);
    // A shell takes the terminal back while its job is in the foreground.
    static_cast<void>(std::signal(SIGTTOU, SIG_IGN));
    // Both child and parent call setpgid, so the group exists whichever runs first, before
    // tcsetpgrp or a group signal needs it.
    const pid_t program = ::fork();
    if (program == 0) {
        // The job takes the terminal itself before it starts, as a shell's child does.
        ::setpgid(0, 0);
        if (job == Job::Foreground) {
            ::tcsetpgrp(terminal_, ::getpgrp());
        }
        // The program gets SIGTTOU back at its default, so changing the terminal from the
        // background stops it as it would under a real shell.
        static_cast<void>(std::signal(SIGTTOU, SIG_DFL));
        ::dup2(out, STDOUT_FILENO);
        exec_program(command);
    }
    ::close(out);
    ::setpgid(program, program);
    if (job == Job::Foreground) {
        ::tcsetpgrp(terminal_, program);
    }
    send(replies, program);
    for (;;) {
        char what = 0;
        int argument = 0;
        // Each order is one character followed by an int; end of file or a short read ends the
        // shell.
        if (::read(orders, &what, 1) != 1 || ::read(orders, &argument, sizeof argument) != sizeof argument) {
            ::_exit(0);
        }
        int answer = 0;
        int status = 0;
        switch (what) {
        // Stop: signals the group and waits until the program stops, answering the stop signal, or
        // -1 if it ended instead.
        case 'z':
            ::kill(-program, argument);
            ::waitpid(program, &status, WUNTRACED);
            answer = WIFSTOPPED(status) ? WSTOPSIG(status) : -1;
            break;
        // Takes the terminal: the shell's group becomes foreground and the shell's mode is set
        // once pending output has drained.
        case 't':
            ::tcsetpgrp(terminal_, ::getpgrp());
            ::tcsetattr(terminal_, TCSADRAIN, &shell_mode_);
            break;
        // Continues the job without giving it the terminal.
        case 'b':
            ::kill(-program, SIGCONT);
            break;
        // Gives the job the terminal before continuing it, so its next read does not stop it.
        case 'f':
            ::tcsetpgrp(terminal_, program);
            ::kill(-program, SIGCONT);
            break;
        // Wait: a job that stops, such as a background read raising SIGTTIN, is killed and
        // reported as 128 + N; an exit gives its status and a signal gives 1000 + N, so the three
        // ranges do not overlap.
        default:
            ::waitpid(program, &status, WUNTRACED);
            if (WIFSTOPPED(status)) {
                ::kill(program, SIGKILL);
                ::waitpid(program, nullptr, 0);
                answer = 128 + WSTOPSIG(status);
            } else {
                answer = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
            }
            break;
        }
        send(replies, answer);
    }
}

int JobShell::reply() const {
    int value = -1;
    pollfd ready{replies_, POLLIN, 0};
    // Waits up to 20 seconds; a timeout or short read gives -1.
    if (::poll(&ready, 1, 20000) <= 0 || ::read(replies_, &value, sizeof value) != sizeof value) {
        return -1;
    }
    return value;
}

// Writes the order in the format serve reads, then blocks on its reply.
int JobShell::order(char what, int argument) {
    static_cast<void>(::write(orders_, &what, 1));
    static_cast<void>(::write(orders_, &argument, sizeof argument));
    return reply();
}

const std::vector<std::string> &emulator_prefix() {
    // CONVERTER_EMULATOR expands inside the braces, so an empty definition gives an empty list and
    // programs run directly.
    static const std::vector<std::string> words = {CONVERTER_EMULATOR};
    return words;
}

Command built_program(const std::string &path, std::vector<std::string> args) {
    const std::vector<std::string> &prefix = emulator_prefix();
    if (prefix.empty()) {
        return {path, std::move(args)};
    }
    // The first prefix word becomes the program; for example, prefix {"emu", "-x"} with path p and
    // arguments a, b gives emu with arguments -x, p, a, b.
    std::vector<std::string> words(prefix.begin() + 1, prefix.end());
    words.push_back(path);
    words.insert(words.end(), args.begin(), args.end());
    return {prefix.front(), std::move(words)};
}

bool is_windows_program(const std::string &program) { return program.ends_with(".exe"); }

// Maps a path to drive Z: with backslashes, for example /tmp/a to Z:\tmp\a.
std::string drive_path(const std::string &path) {
    std::string dos = "Z:" + path;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    return dos;
}

Terminal keyboard(const std::string &program, std::string keys, std::string typed_ahead) {
    return Terminal{std::move(typed_ahead), std::move(keys), is_windows_program(program)};
}

std::string with_system_reason(const std::string &program, const std::string &prefix,
                               const std::string &posix_reason, const std::string &out) {
    if (!is_windows_program(program)) {
        return prefix + posix_reason + "\n";
    }
    const std::size_t line_end = out.find('\n', prefix.size());
    // Windows gives its own reason text, so the expected line is taken from the output itself when
    // it starts with prefix and has a non-empty reason ending in a newline; otherwise a
    // placeholder line is returned.
    if (!out.starts_with(prefix) || line_end == std::string::npos || line_end == prefix.size()) {
        return prefix + "(a reason)\n";
    }
    return out.substr(0, line_end + 1);
}

RunResult ConverterRuns::run(const std::string &input_bytes, const Command &command) const {
    write_file(input, input_bytes);
    RunResult result = run_program(command);
    // Any standard error output marks the test failed, but the result is still returned for
    // further checks.
    if (!result.err.empty()) {
        ADD_FAILURE() << "standard error is not for messages: " << result.err;
    }
    return result;
}

RunResult ConverterRuns::run(const std::string &input_bytes) const {
    // Removing the output first keeps the program from asking about an existing file.
    std::filesystem::remove(output);
    return run(input_bytes, command());
}

} // namespace testing_support

namespace testing_support {
namespace {

// Compares the array with the file byte for byte, after unpacking it with the
// tests' plain decoder (format/packed_format.c) when it is packed.
constexpr const char *kCheckProgram = R"(#include <stdio.h>
#include <stdlib.h>
#include "array.c"
#include "packed_format.h"

int main(int argc, char **argv) {
    FILE *file;
    unsigned char *expected = NULL, *bytes = data;
    unsigned long expected_size = 0, room = 0, size = sizeof data, at;
    int c;
    if (argc < 2 || (file = fopen(argv[1], "rb")) == NULL) {
        return 2;
    }
    while ((c = getc(file)) != EOF) {
        if (expected_size == room) {
            room = room * 2 + 4096;
            if ((expected = (unsigned char *)realloc(expected, room)) == NULL) {
                return 2;
            }
        }
        expected[expected_size++] = (unsigned char)c;
    }
    if (PACKED) {
        const long length = packed_length(data, sizeof data);
        if (length < 0 || (bytes = (unsigned char *)malloc((size_t)length + 1)) == NULL ||
            packed_decode(data, sizeof data, bytes, (unsigned long)length) != length) {
            puts("not a well-formed array");
            return 1;
        }
        size = (unsigned long)length;
    }
    for (at = 0; at < size && at < expected_size; ++at) {
        if (bytes[at] != expected[at]) {
            printf("differs at byte %lu\n", at);
            return 1;
        }
    }
    if (size != expected_size) {
        printf("holds %lu bytes, not %lu\n", size, expected_size);
        return 1;
    }
    puts("same");
    return 0;
}
)";

} // namespace

std::string compile_strictly(const std::string &compiler, const std::string &standard,
                             const std::vector<std::string> &args) {
    Command compile(compiler, {"-std=" + standard, "-pedantic-errors", "-Wall", "-Wextra", "-Werror"});
    compile.args.insert(compile.args.end(), args.begin(), args.end());
    const RunResult compiled = run_program(compile);
    // Empty on success; otherwise the compiler's output behind a heading.
    return compiled.exit_status == 0 ? std::string() : "compiler failed:\n" + compiled.out + compiled.err;
}

std::string compile_and_check(const TempDir &dir, const std::string &array_source,
                              const std::string &expected_path, bool packed) {
    write_file(dir.file("array.c"), array_source);
    write_file(dir.file("check.c"), kCheckProgram);
    // A Windows compiler would add .exe anyway; with it, the path is the same on every system.
    const std::string binary = dir.file("check.exe");
    const std::string decoder = std::string(PACKED_FORMAT_DIR) + "/packed_format.c";
    // Strict C89 with the decoder compiled in; PACKED chooses whether the array is decoded before
    // comparing.
    std::string failed =
        compile_strictly(C_COMPILER, "c89",
                         {packed ? "-DPACKED=1" : "-DPACKED=0", "-I", dir.path().string(), "-I",
                          PACKED_FORMAT_DIR, "-o", binary, dir.file("check.c"), decoder});
    if (!failed.empty()) {
        return failed;
    }
    RunResult checked = run_program(built_program(binary, {expected_path}));
    // A check program built for Windows ends its lines in CR LF.
    std::erase(checked.out, '\r');
    return checked.out;
}

} // namespace testing_support
