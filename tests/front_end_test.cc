// The command line, the input check and the overwrite guard, which both
// programs share, exercised through each built program.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>

#include "program_runner.h"

namespace {

using testing_support::built_program;
using testing_support::drive_path;
using testing_support::is_windows_program;
using testing_support::keyboard;
using testing_support::with_system_reason;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::Command;
using testing_support::Terminal;
using testing_support::write_file;

// Packs well, so both programs succeed on it.
const std::string kInput(100, 'a');
// Put at the output path beforehand; tests compare it byte for byte to show that a refused or
// failed run left the old output untouched.
const std::string kOldOutput = "precious old output\n";

// The usage lines, with argument 0 as the program receives it: wine hands a
// Windows program its path as the system spells it, on drive Z:.
std::string usage_of(const std::string &program) {
    return "Usage:\n" + (is_windows_program(program) ? drive_path(program) : program) +
           " input output arrayname\n";
}

// Goes through unsigned char because toupper on a negative char is undefined; it makes an
// upper-case spelling of a Windows path that must still name the input.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The overwrite question as the programs print it for path; answers are matched right after it.
std::string prompt_for(const std::string &path) { return testing_support::question(path); }

class FrontEnd : public testing::TestWithParam<const char *> {
protected:
    // Each test starts with an input that exists, so only the tests that replace it see a missing
    // one.
    void SetUp() override { write_file(input, kInput); }

    // Runs the program under test with args, on a terminal when one is given, and holds every run
    // to an empty standard error; the result goes back for the test's own checks.
    static RunResult run(std::vector<std::string> args, std::optional<Terminal> terminal = std::nullopt) {
        Command command = built_program(GetParam(), std::move(args));
        command.terminal = std::move(terminal);
        RunResult result = run_program(command);
        EXPECT_EQ("", result.err) << "every message goes to standard output";
        return result;
    }

    // Declared before input and output, so it is constructed first and their paths can come from
    // it.
    testing_support::TempDir dir;
    const std::string input = dir.file("in.bin");
    const std::string output = dir.file("out.c");
};

// Each test runs once per program, each instance named by the stem of that program's path.
INSTANTIATE_TEST_SUITE_P(BothPrograms, FrontEnd, testing::Values(RLEARRAY_PATH, RAWARRAY_PATH),
                         [](const auto &info) { return std::filesystem::path(info.param).stem().string(); });

TEST_P(FrontEnd, TooFewArgumentsPrintUsage) {
    const std::string usage = usage_of(GetParam());
    // Zero, one and two arguments are each too few; every one must end with status 1 and the usage
    // alone.
    for (const std::vector<std::string> &args : {std::vector<std::string>{}, {input}, {input, output}}) {
        const RunResult result = run(args);
        EXPECT_EQ(1, result.exit_status);
        EXPECT_EQ(usage, result.out);
    }
    // None of these runs may create the output.
    EXPECT_FALSE(std::filesystem::exists(output));
}

// What --help prints after the usage lines: the program's own line, then the arguments.
std::string help_after_usage(const std::string &name) {
    // Any program whose stem is not rlearray is held to the line for the unpacked copy.
    return (name == "rlearray" ? "Packs a file with run-length coding and writes it as a C array.\n"
                               : "Writes a file's bytes, as they are, as a C array.\n") +
           std::string("  input      the file to convert; a pipe such as /dev/stdin works too\n"
                       "  output     the C source file to write; asks before overwriting one\n"
                       "  arrayname  the name of the array it declares, used exactly as given\n");
}

TEST_P(FrontEnd, HelpAndVersionAnswerOnlyWhenAlone) {
    const std::string name = std::filesystem::path(GetParam()).stem().string();
    const std::string usage = usage_of(GetParam());
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    // Help and version match only exactly: one dash fewer, upper case or a short -v fall to the
    // usage error.
    const Case cases[] = {
        {{"--help"}, usage + help_after_usage(name), 0},
        {{"-h"}, usage + help_after_usage(name), 0},
        {{"--version"}, name + " " RLEARRAY_VERSION "\n", 0},
        // Anything else short of three arguments is a usage error.
        {{"--help", output}, usage, 1},
        {{"--version", "--help"}, usage, 1},
        {{"-help"}, usage, 1},
        {{"--HELP"}, usage, 1},
        {{"-v"}, usage, 1},
    };
    for (const Case &c : cases) {
        const RunResult result = run(c.args);
        EXPECT_EQ(c.status, result.exit_status) << c.args[0];
        EXPECT_EQ(c.out, result.out);
    }
    EXPECT_FALSE(std::filesystem::exists(output));
}

// With three arguments the first is the input, whatever it looks like.
TEST_P(FrontEnd, OptionAsTheFirstOfThreeArgumentsIsAPath) {
    for (const char *option : {"--help", "-h", "--version"}) {
        Command command = built_program(GetParam(), {option, "out.c", "name"});
        // The program runs inside dir, so the option is a relative path there: the first run finds
        // no such file, the second finds the one made below.
        command.working_directory = dir.path().string();
        const RunResult missing = run_program(command);
        EXPECT_EQ(1, missing.exit_status);
        EXPECT_EQ(std::string("Input file (") + option + ") doesn't exist.\n", missing.out);
        EXPECT_FALSE(std::filesystem::exists(output));

        // A file literally named after the option, the same one the relative path reaches.
        write_file(dir.file(option), kInput);
        const RunResult converted = run_program(command);
        EXPECT_EQ(0, converted.exit_status) << converted.out;
        EXPECT_EQ("", converted.err);
        // rfind from position 0 gives 0 only when the text starts with the declaration, so this
        // checks a prefix.
        EXPECT_EQ(0U, read_file(output).rfind("static unsigned char name[]={\n", 0)) << option;
        // Removed so that the next option's run finds no output and asks no question.
        std::filesystem::remove(output);
    }
}

TEST_P(FrontEnd, ArgumentsAfterTheThirdAreIgnored) {
    // Arguments past the third neither make a usage error nor change the array's name.
    const RunResult result = run({input, output, "name", "extra", "more"});
    EXPECT_EQ(0, result.exit_status) << result.out;
    EXPECT_EQ(0U, read_file(output).rfind("static unsigned char name[]={\n", 0));
}

TEST_P(FrontEnd, UnreadableInputIsReportedAsMissing) {
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    // A missing path and a folder both get the missing-input message, and neither run creates the
    // output.
    for (const std::string &missing : {dir.file("absent.bin"), folder}) {
        const RunResult result = run({missing, output, "name"});
        EXPECT_EQ(1, result.exit_status);
        EXPECT_EQ("Input file (" + missing + ") doesn't exist.\n", result.out);
        EXPECT_FALSE(std::filesystem::exists(output));
    }
}

TEST_P(FrontEnd, MissingInputIsReportedBeforeAnyQuestion) {
    write_file(output, kOldOutput);
    // Even with a terminal attached, the input check comes first: the run stops before the
    // question and the old output stays.
    const RunResult result = run({dir.file("absent.bin"), output, "name"}, Terminal{"", "y"});
    EXPECT_EQ("Input file (" + dir.file("absent.bin") + ") doesn't exist.\n", result.out);
    EXPECT_EQ(kOldOutput, read_file(output));
}

// Every spelling of the input: on Windows also the drive's, in either case,
// with either separator.
TEST_P(FrontEnd, RefusesToWriteOverItsOwnInput) {
    const std::string hard_link = dir.file("hard.bin");
    const std::string soft_link = dir.file("soft.bin");
    std::filesystem::create_hard_link(input, hard_link);
    std::filesystem::create_symlink(input, soft_link);
    const std::string folder = dir.path().string();
    // A path through ./, a hard link and a symbolic link all reach the same file as the input.
    std::vector<std::string> spellings = {input, folder + "/./in.bin", hard_link, soft_link};
    if (is_windows_program(GetParam())) {
        // Windows spellings through drive Z:, in either case and with either separator, must be
        // recognised as the same file too.
        spellings.insert(spellings.end(),
                         {drive_path(input), upper(drive_path(input)), drive_path(folder) + "\\.\\in.bin",
                          "Z:" + folder + "/in.bin", drive_path(folder) + "\\IN.BIN"});
    }
    for (const std::string &same : spellings) {
        const RunResult result = run({input, same, "name"}, Terminal{"", "y"});
        EXPECT_EQ(1, result.exit_status);
        // The message quotes the spelling exactly as given, and the input must still hold kInput.
        EXPECT_EQ("Output file (" + same + ") is the input file; it is left as it is.\n", result.out);
        EXPECT_EQ(kInput, read_file(input));
    }
}

// The reasons are the system's own words; only the folder's is the programs'.
TEST_P(FrontEnd, OutputThatCannotBeOpenedIsReported) {
    const std::string folder = dir.file("folder");
    std::filesystem::create_directory(folder);
    struct Case {
        std::string path;
        std::string posix_reason;
    };
    for (const Case &c :
         {Case{dir.file("none/out.c"), "No such file or directory"}, Case{folder, "Is a directory"}}) {
        const RunResult result = run({input, c.path, "name"}, Terminal{"", "y"});
        const std::string prefix = "Cannot open output file (" + c.path + ") for writing: ";
        EXPECT_EQ(1, result.exit_status);
        // For the missing folder the expected line comes from with_system_reason, given the
        // program, the prefix, the POSIX wording and the actual output; the folder case is held to
        // the programs' own wording on both builds.
        EXPECT_EQ(c.path == folder ? prefix + "Is a directory\n"
                                   : with_system_reason(GetParam(), prefix, c.posix_reason, result.out),
                  result.out);
    }
    // Trying to open the folder for writing must not remove or replace it.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_P(FrontEnd, ReadErrorIsAFailure) {
    // Reading a process's memory at address 0 fails with an I/O error.
    if (!std::filesystem::exists("/proc/self/mem")) {
        GTEST_SKIP() << "no /proc/self/mem on this system to fail a read";
    }
    // The file exists, so the run gets past the input check and fails at the read, with the
    // read-error message and no output.
    const RunResult result = run({"/proc/self/mem", output, "name"});
    EXPECT_EQ(1, result.exit_status);
    EXPECT_EQ(with_system_reason(GetParam(), "Reading input file (/proc/self/mem) failed: ",
                                 "Input/output error", result.out),
              result.out);
    EXPECT_FALSE(std::filesystem::exists(output));
}

// One key sequence typed at the overwrite question, and whether it must count as yes; only y and Y
// do.
struct KeyCase {
    const char *name;
    std::string keys;
    bool overwrites;
};

class OverwriteKey : public testing::TestWithParam<std::tuple<const char *, KeyCase>> {};

// Every key case for each program, named by program stem and case name.
INSTANTIATE_TEST_SUITE_P(
    BothPrograms, OverwriteKey,
    testing::Combine(testing::Values(RLEARRAY_PATH, RAWARRAY_PATH),
                     testing::Values(KeyCase{"LowerY", "y", true}, KeyCase{"UpperY", "Y", true},
                                     KeyCase{"LowerN", "n", false}, KeyCase{"UpperN", "N", false},
                                     KeyCase{"X", "x", false}, KeyCase{"Enter", "\r", false},
                                     KeyCase{"ArrowUp", "\x1b[A", false}, KeyCase{"F5", "\x1b[15~", false},
                                     KeyCase{"NonAsciiLetter", "\xc3\xbf", false},
                                     KeyCase{"CtrlC", "\x03", false})),
    [](const auto &info) {
        return std::filesystem::path(std::get<0>(info.param)).stem().string() + "_" +
               std::get<1>(info.param).name;
    });

// The key comes from the terminal even though standard input holds a "y";
// a Windows program reads it from its console, where Ctrl-C is no key but
// the interrupt: the run ends as interrupted, and the output stays.
TEST_P(OverwriteKey, OneKeyFromTheTerminalDecides) {
    const auto &[program, key] = GetParam();
    testing_support::TempDir dir;
    const std::string input = dir.file("in.bin");
    const std::string output = dir.file("out.c");
    write_file(input, kInput);
    write_file(output, kOldOutput);

    Command command = built_program(program, {input, output, "name"});
    // A y waits on standard input as well, so a program reading its answer from there would
    // overwrite in the no cases.
    command.stdin_bytes = "y\n";
    command.terminal = keyboard(program, key.keys);
    const RunResult result = run_program(command);

    // Ctrl-C at a Windows program's console prints no answer and ends with kControlCExit;
    // otherwise yes is echoed as Y and every other key as n.
    const bool interrupts = is_windows_program(program) && key.keys == "\x03";
    const std::string answer = interrupts ? "" : key.overwrites ? "Y\n" : "n\n";
    // The output must begin with the question and the echoed answer; in the yes case the report
    // may follow.
    EXPECT_EQ(0U, result.out.rfind(prompt_for(output) + answer, 0)) << result.out;
    EXPECT_EQ(interrupts ? testing_support::kControlCExit : key.overwrites ? 0 : 1, result.exit_status);
    if (key.overwrites) {
        EXPECT_NE(kOldOutput, read_file(output));
    } else {
        // In the no case nothing follows the answer.
        EXPECT_EQ(prompt_for(output) + answer, result.out);
        EXPECT_EQ(kOldOutput, read_file(output));
    }
    EXPECT_TRUE(result.terminal_restored);
    // Keys such as the arrows or F5 span several bytes; all of them must be read along with the
    // key.
    EXPECT_EQ(0, result.terminal_pending_bytes) << "no byte of the key is left for the shell";
}

// After Y the program opens the very file it asked about: one put in its
// place while the question waited is left as it is, also one made anew at
// the path after the old one was deleted, which a file system such as ext4
// often gives the old one's number.
TEST_P(FrontEnd, AFileReplacedDuringTheQuestionIsLeftAlone) {
    const std::string replacement_text = "written by another tool meanwhile\n";
    struct Case {
        const char *name;
        std::function<void(const testing_support::TempDir &, const std::string &)> replace;
    };
    const Case cases[] = {
        {"renamed over",
         [&](const testing_support::TempDir &folder, const std::string &path) {
             const std::string replacement = folder.file("new.c");
             write_file(replacement, replacement_text);
             std::filesystem::rename(replacement, path);
         }},
        {"deleted and made anew",
         [&](const testing_support::TempDir &, const std::string &path) {
             std::filesystem::remove(path);
             write_file(path, replacement_text);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder of its own, so that the number the old output frees is the one a new file gets.
        const testing_support::TempDir folder;
        const std::string in = folder.file("in.bin");
        const std::string out = folder.file("out.c");
        write_file(in, kInput);
        write_file(out, kOldOutput);
        Command command = built_program(GetParam(), {in, out, "name"});
        command.terminal = keyboard(GetParam(), "y");
        // Runs while the program waits for the key, which is when the file at out is swapped.
        command.terminal->at_question = [&] { c.replace(folder, out); };
        const RunResult result = run_program(command);
        // After Y the program must see that the file is not the one it asked about, exit 1 and
        // leave the replacement's text.
        EXPECT_EQ(1, result.exit_status);
        EXPECT_EQ(prompt_for(out) + "Y\nOutput file (" + out +
                      ") was replaced while the question was asked; it is left as it is.\n",
                  result.out);
        EXPECT_EQ(replacement_text, read_file(out));
    }
}

// Two runs started together on one output, with no terminal: one writes
// it, the other finds it there and answers no. The output is whole, made
// from one input alone, never a mix of both.
TEST_P(FrontEnd, TwoRunsIntoOneOutputNeverBothWriteIt) {
    const std::string inputs[] = {dir.file("one.bin"), dir.file("two.bin")};
    std::string expected[2];
    for (int i = 0; i < 2; ++i) {
        // About a megabyte of text each, so that the runs overlap.
        write_file(inputs[i], std::string(200000, static_cast<char>(i == 0 ? 'a' : 'b')) + "xyz");
        // Each input is first converted alone to learn the exact text it must give; alone.c is
        // removed first so that no question is asked.
        const std::string alone = dir.file("alone.c");
        std::filesystem::remove(alone);
        ASSERT_EQ(0, run({inputs[i], alone, "data"}).exit_status);
        expected[i] = read_file(alone);
    }
    // Twenty trials, since the race can go either way on any one.
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        std::filesystem::remove(output);
        std::future<RunResult> runs[2];
        for (int i = 0; i < 2; ++i) {
            runs[i] = std::async(std::launch::async, [&, i] {
                return run_program(built_program(GetParam(), {inputs[i], output, "data"}));
            });
        }
        const RunResult results[2] = {runs[0].get(), runs[1].get()};
        // The run that exited 0 wins; if neither did, run 1 is taken and the next check reports
        // its failure.
        const int winner = results[0].exit_status == 0 ? 0 : 1;
        EXPECT_EQ(0, results[winner].exit_status) << results[winner].out;
        EXPECT_EQ(1, results[1 - winner].exit_status) << results[1 - winner].out;
        // The loser finds the winner's file, has no terminal and so answers no.
        EXPECT_EQ(prompt_for(output) + "n\n", results[1 - winner].out);
        // A plain truth check, so that a mismatch does not print both texts of a megabyte or so.
        EXPECT_TRUE(read_file(output) == expected[winner]) << "the output is the winner's text alone";
    }
}

TEST_P(FrontEnd, KeyTypedBeforeTheQuestionDoesNotAnswerIt) {
    if (is_windows_program(GetParam())) {
        GTEST_SKIP() << "under wine, what the terminal holds becomes console input only once the program "
                        "waits for a key, after it has emptied the console's buffer";
    }
    write_file(output, kOldOutput);
    // The answer shown must be n and the old output must stay, so a key there before the question
    // was printed did not answer it.
    const RunResult result = run({input, output, "name"}, keyboard(GetParam(), "n", "y"));
    EXPECT_EQ(1, result.exit_status);
    EXPECT_EQ(prompt_for(output) + "n\n", result.out);
    EXPECT_EQ(kOldOutput, read_file(output));
}

TEST_P(FrontEnd, WithoutATerminalTheAnswerIsNo) {
    write_file(output, kOldOutput);
    Command command = built_program(GetParam(), {input, output, "name"});
    // No terminal is set on the command, so the y on standard input is all the program could read,
    // and it must not count.
    command.stdin_bytes = "y\n";
    const RunResult result = run_program(command);
    EXPECT_EQ(1, result.exit_status);
    EXPECT_EQ(prompt_for(output) + "n\n", result.out);
    EXPECT_EQ(kOldOutput, read_file(output));
}

TEST_P(FrontEnd, TerminatingSignalAtThePromptRestoresTheTerminal) {
    if (is_windows_program(GetParam())) {
        GTEST_SKIP() << "a Windows program takes no terminating signal; the console's Ctrl-C at the "
                        "question is ConsoleKey.CtrlCEventAtTheQuestionRestoresTheConsole";
    }
    write_file(output, kOldOutput);
    Command command = built_program(GetParam(), {input, output, "name"});
    // An empty Terminal gives the program a terminal with no keys, so it waits at the question
    // until the signal comes.
    command.terminal = Terminal{};
    // The SIGTERM goes once the output holds the end of the question.
    command.interrupt =
        testing_support::Interrupt{SIGTERM, [](const std::string &out) {
                                       return out.find(testing_support::question_end()) != std::string::npos;
                                   }};
    const RunResult result = run_program(command);
    EXPECT_EQ(SIGTERM, result.signal);
    // The output is the question alone: no answer and no report.
    EXPECT_EQ(prompt_for(output), result.out);
    EXPECT_EQ(kOldOutput, read_file(output));
    EXPECT_TRUE(result.terminal_restored);
}

} // namespace
