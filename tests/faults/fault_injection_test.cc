// Every system call and allocation that the programs make goes wrong in turn,
// one per run, through the fault library loaded with LD_PRELOAD. Whatever
// goes wrong, a run either gives exactly what a run without the fault gives,
// or it fails the documented way: exit status 1, one message from the fixed
// list, and no output left behind (an older output untouched where the run
// never got to overwrite it). The same holds when the first allocation after
// the fault fails too, as when memory runs short while a failure is told.
// Moving fewer bytes at a time, or being interrupted before moving any,
// changes nothing at all.
//
// Out of the library's reach: what the C library does through its own
// internal entry points (the writes and the buffer checks of standard
// output, the terminal's calls), the system calls it does not watch (mmap
// for thread stacks and large blocks, sigaction, tcsetattr), and the calls
// that only a failure makes (the removal of the output) beyond those that
// a run without a fault already makes.
#include <gtest/gtest.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>

#include "program_runner.h"

namespace {

using testing_support::Command;
using testing_support::emulator_prefix;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::Terminal;
using testing_support::write_file;

// The calls of a function that go wrong in one program and input: all of
// them up to this many, and as many spread evenly over them beyond.
constexpr unsigned long kMostCallsTried = 24;

constexpr const char *kOldOutput = "an older output\n";

struct Program {
    const char *name;
    const char *path;
};
const Program kPrograms[] = {{"rlearray", RLEARRAY_PATH}, {"rawarray", RAWARRAY_PATH}};

// Runs of zeros and of other values, with single values between: packs well.
std::string packable(std::size_t size) {
    std::mt19937 random(7);
    std::string bytes;
    while (bytes.size() < size) {
        bytes.append(random() % 4 == 0 ? 1 : random() % 200 + 4,
                     static_cast<char>(random() % 5 == 0 ? 0 : random()));
    }
    bytes.resize(size);
    return bytes;
}

// No two neighbours alike: a run-length packing can only grow it.
std::string unpackable(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>(1 + (i * 7 + i / 251) % 255);
    }
    return bytes;
}

struct Case {
    const char *name;
    std::string input;
    // Read from standard input, a pipe, rather than from a file.
    bool piped = false;
    // The output exists already, and Y is typed at the question.
    bool existing_output = false;
};

std::vector<Case> cases() {
    // Past the ring of blocks read ahead (4 of 256 KiB), and as text past the
    // writer's ring (4 of 512 KiB): every block reused at least once.
    constexpr std::size_t kReadAhead = std::size_t{4} * 256 * 1024;
    return {
        {"empty", ""},
        {"few bytes", std::string(12, 'z') + "\x01\xff"},
        {"packable", packable(100000)},
        {"several blocks", packable(kReadAhead + 1234)},
        {"unpackable", unpackable(70000)},
        {"pipe", packable(300000), true},
        {"existing output", packable(100000), false, true},
    };
}

// One run's outcome as the checks see it.
struct Outcome {
    RunResult result;
    std::optional<std::string> output;
    std::map<std::string, unsigned long> counts;
};

// Which call goes wrong, counting from 1; kEveryCall: each one.
constexpr unsigned long kEveryCall = 0;

struct Fault {
    std::string function;
    unsigned long call = 0;
    std::string kind = "fail";
};

// Runs command with the fault library loaded, with the fault if any, counting
// the calls into the file at counts if given (a program that a signal ends
// writes none).
RunResult run_with_fault(const Command &command, const std::optional<Fault> &fault,
                         const std::string &counts) {
    // The program inherits the environment; this process has its libraries already.
    setenv("LD_PRELOAD", FAULT_LIBRARY, 1);
    if (fault) {
        setenv("FAULT_FUNCTION", fault->function.c_str(), 1);
        setenv("FAULT_CALL", fault->call == kEveryCall ? "every" : std::to_string(fault->call).c_str(), 1);
        setenv("FAULT_KIND", fault->kind.c_str(), 1);
    }
    if (!counts.empty()) {
        setenv("FAULT_COUNTS", counts.c_str(), 1);
    }
    RunResult result = run_program(command);
    for (const char *name : {"LD_PRELOAD", "FAULT_FUNCTION", "FAULT_CALL", "FAULT_KIND", "FAULT_COUNTS"}) {
        unsetenv(name);
    }
    return result;
}

// The calls of each function the library watches, from the file it writes:
// every function it can make go wrong is named there, also when never called.
std::map<std::string, unsigned long> read_counts(const std::string &path) {
    std::map<std::string, unsigned long> counts;
    std::istringstream lines(read_file(path));
    std::string name;
    unsigned long count = 0;
    while (lines >> name >> count) {
        counts[name] = count;
    }
    return counts;
}

class FaultRuns {
public:
    FaultRuns(const Program &program, const Case &test_case) : program_(program), case_(test_case) {}

private:
    TempDir dir_;
    const Program &program_;
    const Case &case_;

public:
    const std::string input = dir_.file("in.bin");
    const std::string output = dir_.file("out.c");

    // Without a fault, counting the calls.
    Outcome reference() { return run(std::nullopt); }
    Outcome run(const std::optional<Fault> &fault) {
        write_file(input, case_.input);
        std::filesystem::remove(output);
        if (case_.existing_output) {
            write_file(output, kOldOutput);
        }
        Command command(program_.path, {case_.piped ? "/dev/stdin" : input, output, "data"});
        if (case_.piped) {
            command.stdin_bytes = case_.input;
        }
        if (case_.existing_output) {
            command.terminal = Terminal{"", "y"};
        }
        command.timeout_seconds = 20;
        const std::string counts = dir_.file("counts");
        Outcome outcome{run_with_fault(command, fault, fault ? "" : counts), std::nullopt, {}};
        if (std::filesystem::exists(output)) {
            outcome.output = read_file(output);
        }
        if (!fault) {
            outcome.counts = read_counts(counts);
        }
        return outcome;
    }

    // What is wrong with a run under a fault; empty when nothing is.
    std::string problem(const Outcome &faulted, const Outcome &clean, bool must_be_clean) const {
        const RunResult &result = faulted.result;
        if (result.signal != 0) {
            return "ended by signal " + std::to_string(result.signal) + " (a hang ends by SIGKILL)";
        }
        if (!result.err.empty()) {
            return "printed on standard error: " + result.err;
        }
        if (result.exit_status == clean.result.exit_status && result.out == clean.result.out &&
            faulted.output == clean.output) {
            return "";
        }
        if (must_be_clean) {
            return "differs from the run without the fault";
        }
        if (result.exit_status != 1) {
            return "exit status " + std::to_string(result.exit_status);
        }
        std::string said = result.out;
        if (case_.existing_output) {
            const std::size_t question = said.find(testing_support::question_end());
            if (question == std::string::npos) {
                return check_failure(said, faulted);
            }
            said.erase(0, question + testing_support::question_end().size());
            if (said == "n\n") {
                return faulted.output == kOldOutput ? "" : "the older output changed after no";
            }
            if (said.rfind("Y\n", 0) != 0) {
                return "no answer after the question";
            }
            said.erase(0, 2);
        }
        return check_failure(said, faulted);
    }

private:
    std::string check_failure(const std::string &said, const Outcome &faulted) const {
        const std::string in = escaped(case_.piped ? "/dev/stdin" : input);
        const std::string out = escaped(output);
        const std::string message = "(Out of memory \\(unable to allocate [0-9]+ bytes\\)\n"
                                    "|Reading input file \\(" +
                                    in +
                                    "\\) failed: [^\n]+\n"
                                    "|Writing output file \\(" +
                                    out +
                                    "\\) failed: [^\n]+\n"
                                    "|Input file \\(" +
                                    in +
                                    "\\) doesn't exist\\.\n"
                                    "|Cannot open output file \\(" +
                                    out +
                                    "\\) for writing: [^\n]+\n"
                                    "|Output size would be larger than input size!\n"
                                    "Store data without rle instead\\. Aborting\\.\\.\\.\n)";
        const std::string stays = "The unfinished output \\(" + out + "\\) could not be removed: [^\n]+\n";
        std::smatch match;
        if (!std::regex_match(said, match, std::regex(message + "(" + stays + ")?"))) {
            return "not one documented message: " + said;
        }
        if (match[2].matched) {
            return faulted.output ? "" : "said the output stays, but it is gone";
        }
        if (faulted.output && !(case_.existing_output && *faulted.output == kOldOutput)) {
            return "an output is left behind";
        }
        return "";
    }

    static std::string escaped(const std::string &text) {
        static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
        return std::regex_replace(text, special, R"(\$&)");
    }
};

// The calls tried among count: all, or kMostCallsTried spread evenly with the first and the last.
std::vector<unsigned long> calls_to_try(unsigned long count) {
    std::vector<unsigned long> calls;
    for (unsigned long i = 0; i < std::min(count, kMostCallsTried); ++i) {
        calls.push_back(count <= kMostCallsTried ? i + 1 : 1 + i * (count - 1) / (kMostCallsTried - 1));
    }
    return calls;
}

std::string skip_reason() {
#ifdef SANITIZED_BUILD
    return "the sanitizers' runtime must be the first library loaded, and it takes the allocations over";
#else
    if (!emulator_prefix().empty()) {
        return "the programs run through an emulator, which the fault library would land in";
    }
    return "";
#endif
}

struct Tally {
    unsigned long runs = 0;
    unsigned long passed = 0;
};

// function x program, the runs of one kind of fault.
using Table = std::map<std::string, std::map<std::string, Tally>>;

// The kinds of fault, each a test of its own so that they run side by side:
// moving fewer bytes or being interrupted applies to the transfers alone,
// and must change nothing.
struct Kind {
    const char *name;
    const char *test_name;
    bool transfers_only;
};
const Kind kKinds[] = {{"fail", "Fails", false},
                       {"fail then memory", "FailsThenMemoryRunsShort", false},
                       {"short", "MovesFewerBytes", true},
                       {"eintr", "IsInterrupted", true}};

// Each call of each function that goes wrong in one program on one input:
// every problem reported (the first 25), every run counted in table.
void fault_every_call(const Program &program, const Case &test_case, const Kind &kind, Table &table,
                      int &reported) {
    FaultRuns runs(program, test_case);
    const Outcome clean = runs.reference();
    ASSERT_EQ(0, clean.result.signal) << program.name << ", " << test_case.name;
    ASSERT_TRUE(clean.result.exit_status == 0 || std::string(test_case.name) == "unpackable")
        << program.name << ", " << test_case.name << ": " << clean.result.out;
    ASSERT_FALSE(clean.counts.empty()) << "the fault library named no function";
    for (const auto &[function, count] : clean.counts) {
        if (kind.transfers_only && function != "read" && function != "write") {
            continue;
        }
        const std::string row = std::string(kind.name) == "fail" ? function : function + " " + kind.name;
        Tally &tally = table[row][program.name];
        for (const unsigned long call : calls_to_try(count)) {
            const Outcome faulted = runs.run(Fault{function, call, kind.name});
            const std::string problem = runs.problem(faulted, clean, kind.transfers_only);
            ++tally.runs;
            if (problem.empty()) {
                ++tally.passed;
            } else if (++reported <= 25) {
                ADD_FAILURE() << program.name << ", " << test_case.name << ", " << row << " call " << call
                              << " of " << count << ": " << problem << "\nsaid: " << faulted.result.out;
            }
        }
    }
}

void print_table(const Table &table) {
    std::printf("%-32s %-20s %-20s\n", "function", "rlearray runs/passed", "rawarray runs/passed");
    for (const auto &[row, programs] : table) {
        std::printf("%-32s", row.c_str());
        for (const Program &program : kPrograms) {
            const auto found = programs.find(program.name);
            const Tally tally = found == programs.end() ? Tally{} : found->second;
            std::printf(" %9lu/%-10lu", tally.runs, tally.passed);
        }
        std::printf("\n");
    }
}

class EveryCallThatGoesWrong : public testing::TestWithParam<Kind> {};

TEST_P(EveryCallThatGoesWrong, EndsTheDocumentedWay) {
    if (const std::string reason = skip_reason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    Table table;
    int reported = 0;
    for (const Program &program : kPrograms) {
        for (const Case &test_case : cases()) {
            fault_every_call(program, test_case, GetParam(), table, reported);
        }
    }
    // A function the library watches but no run ever calls would never go wrong.
    for (const auto &[row, programs] : table) {
        unsigned long runs = 0;
        for (const auto &[program, tally] : programs) {
            runs += tally.runs;
        }
        EXPECT_GT(runs, 0U) << row << " never goes wrong: no program calls it on any input";
    }
    print_table(table);
}

INSTANTIATE_TEST_SUITE_P(FaultInjection, EveryCallThatGoesWrong, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<Kind> &info) {
                             return std::string(info.param.test_name);
                         });

// The failures whose message says exactly what went wrong, each caused by
// the one call that the comment names.
struct NamedFault {
    const char *name;
    const char *program;
    Fault fault;
    // The input is one that rlearray cannot pack.
    bool unpackable;
    bool existing_output;
    // Whether the run gets as far as the question (and Y is typed).
    bool asked;
    // What the run says after any question, with OUT for the output's path.
    const char *said;
    // What the output path holds afterwards: nothing, the older output, or the unfinished output.
    enum { kNothing, kOlder, kSomething } left;
};

const NamedFault kNamedFaults[] = {
    // The second fstat is the check of the existing output, which follows the input's.
    {"ExistenceCheckFailsNothingTouched",
     RAWARRAY_PATH,
     {"fstat", 2},
     false,
     true,
     false,
     "Cannot open output file (OUT) for writing: Input/output error\n",
     NamedFault::kOlder},
    // The only ftruncate empties the existing output once Y is typed.
    {"EmptyingTheOldOutputFailsItIsKept",
     RAWARRAY_PATH,
     {"ftruncate", 1},
     false,
     true,
     true,
     "Y\nCannot open output file (OUT) for writing: Input/output error\n",
     NamedFault::kOlder},
    // The second fstat is the created output's.
    {"CheckOfTheCreatedOutputFailsItIsRemoved",
     RLEARRAY_PATH,
     {"fstat", 2},
     false,
     false,
     false,
     "Cannot open output file (OUT) for writing: Input/output error\n",
     NamedFault::kNothing},
    // The only unlink is the removal of the unfinished output.
    {"RemovalFailsTheOutputIsNamed",
     RLEARRAY_PATH,
     {"unlink", 1},
     true,
     false,
     false,
     "Output size would be larger than input size!\nStore data without rle instead. Aborting...\n"
     "The unfinished output (OUT) could not be removed: Input/output error\n",
     NamedFault::kSomething},
};

class FaultMessage : public testing::TestWithParam<NamedFault> {};

INSTANTIATE_TEST_SUITE_P(Named, FaultMessage, testing::ValuesIn(kNamedFaults),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(FaultMessage, SaysWhatWentWrong) {
    if (const std::string reason = skip_reason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const NamedFault &named = GetParam();
    const Program program{"", named.program};
    const Case test_case{"", named.unpackable ? unpackable(5000) : packable(5000), false,
                         named.existing_output};
    FaultRuns runs(program, test_case);
    const Outcome faulted = runs.run(named.fault);
    std::string said = named.said;
    for (std::size_t at; (at = said.find("OUT")) != std::string::npos;) {
        said.replace(at, 3, runs.output);
    }
    if (named.asked) {
        said = testing_support::question(runs.output) + said;
    }
    EXPECT_EQ(1, faulted.result.exit_status);
    EXPECT_EQ(said, faulted.result.out);
    switch (named.left) {
    case NamedFault::kNothing:
        EXPECT_FALSE(faulted.output);
        break;
    case NamedFault::kOlder:
        EXPECT_EQ(kOldOutput, faulted.output.value_or("(nothing)"));
        break;
    case NamedFault::kSomething:
        EXPECT_TRUE(faulted.output);
        break;
    }
}

// A file that another run or tool puts at the output's path after the
// program found it free, just before the program creates its own, is never
// overwritten unasked: it is an existing output, and the question decides.
TEST(FaultInjection, AFileThatAppearsBeforeTheCreationIsAskedAbout) {
    if (const std::string reason = skip_reason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    constexpr const char *kPlanted = "put there by another run\n";
    for (const Program &program : kPrograms) {
        for (const bool answered_yes : {false, true}) {
            SCOPED_TRACE(std::string(program.name) + (answered_yes ? ", Y typed" : ", no terminal"));
            const TempDir dir;
            const std::string input = dir.file("in.bin");
            const std::string output = dir.file("out.c");
            write_file(input, packable(5000));
            Command command(program.path, {input, output, "data"});
            if (answered_yes) {
                command.terminal = Terminal{"", "y"};
            }
            setenv("LD_PRELOAD", FAULT_LIBRARY, 1);
            setenv("FAULT_PLANT", kPlanted, 1);
            const RunResult result = run_program(command);
            unsetenv("LD_PRELOAD");
            unsetenv("FAULT_PLANT");
            const std::string question = testing_support::question(output);
            if (answered_yes) {
                EXPECT_EQ(0, result.exit_status) << result.out;
                EXPECT_EQ(0U, result.out.rfind(question + "Y\n", 0)) << result.out;
                EXPECT_EQ(0U, read_file(output).rfind("static unsigned char data[]={", 0));
            } else {
                EXPECT_EQ(1, result.exit_status);
                EXPECT_EQ(question + "n\n", result.out);
                EXPECT_EQ(kPlanted, read_file(output));
            }
        }
    }
}

// Through a symbolic link, the file that could not be removed is the one
// the link leads to, and the message names that one.
TEST(FaultInjection, AFileThatCannotBeRemovedThroughALinkIsNamed) {
    if (const std::string reason = skip_reason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    const TempDir dir;
    const std::string input = dir.file("in.bin");
    const std::string link = dir.file("lnk.c");
    const std::string target = dir.file("tgt.c");
    std::filesystem::create_symlink("tgt.c", link);
    write_file(target, kOldOutput);
    write_file(input, unpackable(5000));
    Command command(RLEARRAY_PATH, {input, link, "data"});
    command.terminal = Terminal{"", "y"};
    const RunResult result = run_with_fault(command, Fault{"unlink", 1}, "");
    EXPECT_EQ(1, result.exit_status);
    EXPECT_EQ(
        testing_support::question(link) +
            "Y\nOutput size would be larger than input size!\nStore data without rle instead. Aborting...\n"
            "The unfinished output (" +
            target + ") could not be removed: Input/output error\n",
        result.out);
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// Without any thread (every pthread_create fails: rlearray's reader and
// writer, rawarray's writer), a conversion still gives its output, and an
// interrupt still ends it and removes the output.
TEST(FaultInjection, WithoutThreadsAnInterruptStillRemovesTheOutput) {
    if (const std::string reason = skip_reason(); !reason.empty()) {
        GTEST_SKIP() << reason;
    }
    struct Run {
        const char *program;
        // From standard input for rawarray, which writes as it reads; for
        // rlearray, bytes that pack to 80%, so that it writes a hundred
        // megabytes of text, still under way when the signal comes.
        bool piped;
        // The threads the program starts.
        unsigned long threads;
    };
    for (const Run &run : {Run{RAWARRAY_PATH, true, 1}, Run{RLEARRAY_PATH, false, 2}}) {
        SCOPED_TRACE(run.program);
        const TempDir dir;
        const std::string input = dir.file("in.bin");
        const std::string output = dir.file("out.c");
        const std::string counts = dir.file("counts");
        Command command(run.program, {run.piped ? "/dev/stdin" : input, output, "data"});
        std::string bytes;
        if (run.piped) {
            bytes = packable(std::size_t{4} << 20);
        } else {
            while (bytes.size() < (std::size_t{32} << 20)) {
                bytes += "aaaab";
            }
        }
        write_file(input, bytes);
        command.stdin_bytes = run.piped ? bytes : "";
        command.timeout_seconds = 60;

        // To the end: every thread was asked for, refused, and the output is whole.
        const RunResult converted = run_with_fault(command, Fault{"pthread_create", kEveryCall}, counts);
        EXPECT_EQ(0, converted.exit_status) << "said: " << converted.out;
        EXPECT_EQ(run.threads, read_counts(counts)["pthread_create"]) << "threads asked for";
        EXPECT_EQ(converted.exit_status == 0, std::filesystem::exists(output));

        // Interrupted once the text is under way, long after the threads were to start;
        // rawarray's input does not end.
        std::filesystem::remove(output);
        command.hold_stdin_open = run.piped;
        command.interrupt =
            testing_support::Interrupt{SIGTERM,
                                       testing_support::when_file_reaches(output, std::uintmax_t{1} << 20)};
        const RunResult result = run_with_fault(command, Fault{"pthread_create", kEveryCall}, "");
        EXPECT_TRUE(result.interrupted);
        EXPECT_EQ(SIGTERM, result.signal) << "exit status " << result.exit_status << ", said: " << result.out;
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

} // namespace
