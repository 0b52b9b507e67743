// What only the Windows programs have to get right, run under wine from the
// Linux side: wine shows the Linux root as drive Z:.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "program_runner.h"

namespace {

using testing_support::array_text;
using testing_support::built_program;
using testing_support::Command;
using testing_support::compile_and_check;
using testing_support::drive_path;
using testing_support::kControlCExit;
using testing_support::question;
using testing_support::question_end;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::Terminal;
using testing_support::write_file;

constexpr const char *kAbort =
    "Output size would be larger than input size!\nStore data without rle instead. Aborting...\n";

class WindowsPrograms : public testing::TestWithParam<const char *> {
protected:
    static RunResult run(std::vector<std::string> args) {
        RunResult result = run_program(built_program(GetParam(), std::move(args)));
        EXPECT_EQ("", result.err) << "every message goes to standard output";
        return result;
    }

    TempDir dir;
};

INSTANTIATE_TEST_SUITE_P(BothPrograms, WindowsPrograms, testing::Values(RLEARRAY_PATH, RAWARRAY_PATH),
                         [](const auto &info) { return std::filesystem::path(info.param).stem().string(); });

bool packs(const char *program) { return std::string(program) == RLEARRAY_PATH; }

TEST_P(WindowsPrograms, NamesBeyondTheAnsiCodePageConvertAndShowInMessages) {
    const std::string input = dir.file("données-ü-日本.bin");
    const std::string output = dir.file("sortie-é.c");
    const std::string bytes(300, 'x');
    write_file(input, bytes);

    const RunResult converted = run({input, output, "data"});
    EXPECT_EQ(0, converted.exit_status) << converted.out;
    // 300 bytes 'x' as they are, or packed: the header, then runs of 256 and 44.
    const std::vector<int> values = packs(GetParam()) ? std::vector<int>{44, 1, 0, 0, 0, 255, 'x', 0, 43, 'x'}
                                                      : std::vector<int>(bytes.begin(), bytes.end());
    EXPECT_EQ(array_text("data", values), read_file(output));

    // Now the output exists: the question names it, and without a console
    // the answer is no.
    const RunResult asked = run({input, output, "data"});
    EXPECT_EQ(1, asked.exit_status);
    EXPECT_EQ(question(output) + "n\n", asked.out);

    const std::string missing = dir.file("absent-日本.bin");
    EXPECT_EQ("Input file (" + missing + ") doesn't exist.\n", run({missing, output, "data"}).out);
}

TEST_P(WindowsPrograms, UsageShowsTheProgramAsItWasStarted) {
    const std::string copy = dir.file("programme-é.exe");
    std::filesystem::copy_file(GetParam(), copy);
    const RunResult result = run_program(built_program(copy, {}));
    EXPECT_EQ(1, result.exit_status);
    EXPECT_EQ(0U, result.out.rfind("Usage:\n", 0)) << result.out;
    const std::string tail = "programme-é.exe input output arrayname\n";
    ASSERT_GE(result.out.size(), tail.size()) << result.out;
    EXPECT_EQ(tail, result.out.substr(result.out.size() - tail.size())) << result.out;
}

TEST_P(WindowsPrograms, BytesPassUntranslatedAndLinesEndInBareLf) {
    // End of file in text mode (0x1A), CR LF, a lone CR and a lone LF, among
    // runs that make it worth packing.
    const std::string bytes =
        std::string(50, 'a') + "\x1a\r\n\r\n" + std::string(50, '\0') + "\r\x1a\n" + std::string(50, 'b');
    const std::string input = dir.file("in.bin");
    const std::string output = dir.file("out.c");
    write_file(input, bytes);
    const RunResult result = run({input, output, "data"});
    ASSERT_EQ(0, result.exit_status) << result.out;
    const std::string text = read_file(output);
    EXPECT_EQ(std::string::npos, text.find('\r'));
    EXPECT_EQ("same\n", compile_and_check(dir, text, input, packs(GetParam())));
}

// Wine reads its console from the terminal that is standard input.
Terminal console(std::string keys, std::string typed_ahead = "") {
    return Terminal{std::move(typed_ahead), std::move(keys), true};
}

TEST(WindowsDevices, NulTakesTheTextAndIsNeverRemoved) {
    TempDir dir;
    const std::string input = dir.file("in.bin");
    write_file(input, "abcdefgh"); // does not pay to pack
    // NUL exists, as /dev/null does: the question comes first.
    Command raw = built_program(RAWARRAY_PATH, {input, "NUL", "data"});
    raw.terminal = console("y");
    const RunResult written = run_program(raw);
    EXPECT_EQ(0, written.exit_status) << written.out;
    EXPECT_EQ(question("NUL") + "Y\nDone. (8 bytes)\n", written.out);
    // Giving up removes a file of the run's own making, never a device.
    Command packed = built_program(RLEARRAY_PATH, {input, "NUL", "data"});
    packed.terminal = console("y");
    const RunResult given_up = run_program(packed);
    EXPECT_EQ(1, given_up.exit_status);
    EXPECT_EQ(question("NUL") + "Y\n" + kAbort, given_up.out);
    // As the input too it is no file that the run could empty: asked about like any device.
    Command both = built_program(RAWARRAY_PATH, {"NUL", "NUL", "data"});
    both.terminal = console("y");
    const RunResult from_nul = run_program(both);
    EXPECT_EQ(0, from_nul.exit_status) << from_nul.out;
    EXPECT_EQ(question("NUL") + "Y\nDone. (0 bytes)\n", from_nul.out);
}

// Wine shows the Linux links of its drives to Windows programs as the
// files they lead to. Through a link to a file, the file is written after Y,
// and removed through the output's handle after a failure: the link stays.
// A link that leads nowhere, or round in a loop, is no existing output (no
// question), and the system creates no file through it: the run fails with
// the system's reason, and the link stays as it was.
TEST(OutputLink, TheLinkStaysAndOnlyTheFileOfTheRunIsRemoved) {
    enum class End { Converts, GivesUp, DiskFull };
    struct Case {
        const char *name;
        const char *program;
        End end;
    };
    const Case cases[] = {
        {"converts", RAWARRAY_PATH, End::Converts},
        {"gives up", RLEARRAY_PATH, End::GivesUp},
        {"disk full", RAWARRAY_PATH, End::DiskFull},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string input = dir.file("in.bin");
        const std::string link = dir.file("lnk.c");
        const std::string target = dir.file("tgt.c");
        std::filesystem::create_symlink("tgt.c", link);
        write_file(target, "old");
        std::string bytes = "abcdefgh";
        if (c.end != End::GivesUp) {
            bytes = std::string(100000, 'a');
        }
        write_file(input, bytes);
        Command command = built_program(c.program, {input, link, "data"});
        command.terminal = console("y");
        if (c.end == End::DiskFull) {
            command.file_size_limit = 20000;
        }
        const RunResult result = run_program(command);
        const std::string asked = question(link) + "Y\n";
        EXPECT_EQ(0U, result.out.rfind(asked, 0)) << result.out;
        if (c.end == End::Converts) {
            EXPECT_EQ(0, result.exit_status) << result.out;
            EXPECT_EQ(0U, read_file(target).rfind("static unsigned char data[]={", 0));
        } else {
            EXPECT_EQ(1, result.exit_status) << result.out;
            if (c.end == End::GivesUp) {
                EXPECT_EQ(asked + kAbort, result.out);
            }
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
        }
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays";
    }
    for (const char *leads_to : {"nowhere.c", "no-folder/x.c", "loop.c"}) {
        SCOPED_TRACE(leads_to);
        TempDir dir;
        const std::string input = dir.file("in.bin");
        const std::string link = std::string(leads_to) == "loop.c" ? dir.file("loop.c") : dir.file("lnk.c");
        std::filesystem::create_symlink(leads_to, link);
        write_file(input, "abc");
        const RunResult result = run_program(built_program(RAWARRAY_PATH, {input, link, "data"}));
        EXPECT_EQ(1, result.exit_status);
        EXPECT_EQ(0U, result.out.rfind("Cannot open output file (" + link + ") for writing: ", 0))
            << result.out;
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(leads_to, std::filesystem::read_symlink(link).string());
        EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere.c")));
    }
}

TEST(ConsoleKey, CtrlCEventAtTheQuestionRestoresTheConsole) {
    TempDir dir;
    const std::string input = dir.file("in.bin");
    const std::string output = dir.file("out.c");
    write_file(input, std::string(100, 'a'));
    write_file(output, "old");
    // The helper shell watches the program's messages in a file, sends the
    // event once the question shows, then passes the messages on.
    const Command converter = built_program(RAWARRAY_PATH, {input, output, "data"});
    std::vector<std::string> args = {"-c",
                                     "exec 3<&0; \"$@\" <&3 >\"$0\" & pid=$!; until grep -q '" +
                                         std::string(question_end()) +
                                         "' \"$0\"; do sleep 0.01; done; "
                                         "kill -INT $pid; wait $pid; status=$?; cat \"$0\"; exit $status",
                                     dir.file("messages.txt"), converter.program};
    args.insert(args.end(), converter.args.begin(), converter.args.end());
    Command command("/bin/sh", args);
    command.terminal = console("");
    const RunResult result = run_program(command);
    EXPECT_EQ(kControlCExit, result.exit_status);
    EXPECT_EQ(question(output), result.out);
    EXPECT_EQ("old", read_file(output));
    EXPECT_TRUE(result.terminal_restored);
}

// Wine turns SIGINT into the console's Ctrl-C event. The helper shell sends
// it once the output exists, or has grown to a size, never after a set time.
RunResult interrupted(const std::string &program, const std::string &input, const std::string &output,
                      const char *wait_for) {
    const Command converter = built_program(program, {input, output, "data"});
    // The shell's $0 is the output; "$@" is the converter's command.
    std::vector<std::string> args = {
        "-c",
        "\"$@\" & pid=$!; until " + std::string(wait_for) +
            " \"$0\" || ! kill -0 $pid 2>/dev/null; do sleep 0.01; done; kill -INT $pid; wait $pid",
        output, converter.program};
    args.insert(args.end(), converter.args.begin(), converter.args.end());
    Command command("/bin/sh", args);
    command.timeout_seconds = 120;
    return run_program(command);
}

// Under wine an output marked for removal goes at its last close, which the
// wine server makes as it tears the ended process down, a moment after the
// process is seen to end; on Windows 10 and later it is gone at once.
bool removed_soon(const std::string &path) {
    for (int tries = 0; tries < 200 && std::filesystem::exists(path); ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !std::filesystem::exists(path);
}

struct InterruptCase {
    const char *name;
    const char *program;
    // The shell test that the conversion has reached the moment to interrupt.
    const char *wait_for;
};

class CtrlC : public testing::TestWithParam<InterruptCase> {};

INSTANTIATE_TEST_SUITE_P(Conversions, CtrlC,
                         testing::Values(InterruptCase{"RawarrayAsTheOutputAppears", RAWARRAY_PATH,
                                                       "test -e"},
                                         InterruptCase{"RawarrayWhileWriting", RAWARRAY_PATH, "test -s"},
                                         InterruptCase{"RlearrayWhilePacking", RLEARRAY_PATH, "test -e"},
                                         InterruptCase{"RlearrayWhileWriting", RLEARRAY_PATH, "test -s"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(CtrlC, RemovesTheOutputAndEndsAsInterrupted) {
    TempDir dir;
    const std::string input = dir.file("in.bin");
    const std::string output = dir.file("out.c");
    // Large enough to be still converting when the event comes; runs of
    // varying length so that it packs, and slowly.
    std::string bytes;
    for (std::size_t i = 0; bytes.size() < (std::size_t{96} << 20); ++i) {
        bytes.append(i % 7 + 4, static_cast<char>(i * 31));
    }
    write_file(input, bytes);
    const RunResult result = interrupted(GetParam().program, input, output, GetParam().wait_for);
    EXPECT_EQ(kControlCExit, result.exit_status) << result.out;
    EXPECT_EQ("", result.out) << "no report of a finished conversion";
    EXPECT_TRUE(removed_soon(output));
}

// The Windows side of these tests (tests/windows_driver.c), started under wine.
Command driver(std::vector<std::string> args) { return built_program(WINDOWS_DRIVER_PATH, std::move(args)); }

std::set<std::string> names_in(const TempDir &dir) {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path())) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A named pipe of this test's own, which the programs read as their input.
std::string pipe_name(const char *what) {
    return "\\\\.\\pipe\\bytearrays-test-" + std::to_string(::getpid()) + "-" + what;
}

// A command as a shell script gives it: each word in single quotes (none holds one).
std::string shell_words(const Command &command) {
    std::string words = "'" + command.program + "'";
    for (const std::string &word : command.args) {
        words += " '" + word + "'";
    }
    return words;
}

constexpr const char *kReplacement = "\xEF\xBF\xBD";

// Only CreateProcessW can pass a name with an unpaired surrogate (\uDC00 to
// the driver). Wine cannot make such a name on a Linux file system and
// refuses it; what counts is that no other name is used in its place, as
// U+FFFD was before, and that the message shows the surrogate as U+FFFD.
TEST_P(WindowsPrograms, NameWithAnUnpairedSurrogateIsThatNameAndNoOther) {
    const std::string input = dir.file("in.bin");
    write_file(input, std::string(100, 'a'));
    const RunResult output =
        run_program(driver({"run", GetParam(), input, dir.file("out\\uDC00.c"), "data"}));
    EXPECT_EQ(1, output.exit_status) << output.out;
    const std::string prefix =
        "Cannot open output file (" + dir.file("out") + kReplacement + ".c) for writing: ";
    EXPECT_EQ(0U, output.out.rfind(prefix, 0)) << output.out;
    EXPECT_GT(output.out.size(), prefix.size() + 1) << "a reason is given";
    EXPECT_EQ(std::set<std::string>{"in.bin"}, names_in(dir));

    // The file of the name that the surrogate would have become is not the input.
    const std::string lookalike = dir.file(std::string("in") + kReplacement + ".bin");
    write_file(lookalike, "abc");
    const RunResult input_run =
        run_program(driver({"run", GetParam(), dir.file("in\\uDC00.bin"), dir.file("out.c"), "data"}));
    EXPECT_EQ(1, input_run.exit_status);
    EXPECT_EQ("Input file (" + lookalike + ") doesn't exist.\n", input_run.out);
    EXPECT_EQ((std::set<std::string>{"in.bin", std::string("in") + kReplacement + ".bin"}), names_in(dir));
}

// Under wine the name stays until the last handle goes (wine has no removal
// with POSIX semantics); on Windows 10 it goes at once.
bool held_lines_match(const std::string &out, const std::string &between) {
    const std::string refused = "driver: open without sharing delete: refused\n" + between;
    return out == refused + "driver: name gone while held: yes\ndriver: created again at once: yes\n" ||
           out == refused + "driver: name gone while held: no\ndriver: created again at once: no\n";
}

TEST(HeldOutput, IsRemovedWhenTheConversionFails) {
    TempDir dir;
    const std::string output = dir.file("out.c");
    const std::string pipe = pipe_name("fails");
    // Bytes that do not pack: rlearray gives up once the input ends.
    const RunResult result = run_program(driver({"hold", pipe, output, RLEARRAY_PATH, pipe, output, "data"}));
    EXPECT_EQ(1, result.exit_status);
    EXPECT_TRUE(held_lines_match(result.out, kAbort)) << result.out;
    EXPECT_FALSE(std::filesystem::exists(output));
}

TEST_P(WindowsPrograms, CtrlCRemovesAnOutputThatAnotherProcessHolds) {
    const std::string output = dir.file("out.c");
    const std::string pipe = pipe_name("interrupted");
    const Command holder = driver({"hold-for", pipe, output, dir.path().string()});
    const Command converter = built_program(GetParam(), {pipe, output, "data"});
    // The program waits for its input from the driver's pipe, so it is
    // still converting when the event comes.
    const std::string script =
        "d=\"$0\"; \"$@\" >\"$d/driver.txt\" & holder=$!; "
        "until test -e \"$d/listening\"; do sleep 0.01; done; " +
        shell_words(converter) +
        " >\"$d/converter.txt\" & pid=$!; "
        "until test -e \"$d/held\"; do sleep 0.01; done; kill -INT $pid; wait $pid; status=$?; "
        "touch \"$d/ended\"; wait $holder; cat \"$d/converter.txt\" \"$d/driver.txt\"; exit $status";
    std::vector<std::string> args = {"-c", script, dir.path().string(), holder.program};
    args.insert(args.end(), holder.args.begin(), holder.args.end());
    Command command("/bin/sh", args);
    command.timeout_seconds = 120;
    const RunResult result = run_program(command);
    EXPECT_EQ(kControlCExit, result.exit_status) << result.out;
    EXPECT_TRUE(held_lines_match(result.out, "")) << result.out;
    EXPECT_FALSE(std::filesystem::exists(output));
}

// Written now, the file could not be removed should the run fail: it is
// left as it is, and the system says why.
TEST(ExistingOutput, HeldByAnotherProcessThatDoesNotShareDeleteIsLeftAlone) {
    TempDir dir;
    const std::string input = dir.file("in.bin");
    const std::string output = dir.file("out.c");
    write_file(input, std::string(100, 'a'));
    write_file(output, "old");
    const Command holder = driver({"lock", output, dir.path().string()});
    const Command converter = built_program(RAWARRAY_PATH, {input, output, "data"});
    const std::string script =
        "d=\"$0\"; \"$@\" & holder=$!; until test -e \"$d/held\"; do sleep 0.01; done; " +
        shell_words(converter) + "; status=$?; touch \"$d/ended\"; wait $holder; exit $status";
    std::vector<std::string> args = {"-c", script, dir.path().string(), holder.program};
    args.insert(args.end(), holder.args.begin(), holder.args.end());
    Command command("/bin/sh", args);
    command.terminal = console("y");
    const RunResult result = run_program(command);
    const std::string prefix = question(output) + "Y\nCannot open output file (" + output + ") for writing: ";
    EXPECT_EQ(1, result.exit_status);
    EXPECT_EQ(0U, result.out.rfind(prefix, 0)) << result.out;
    EXPECT_GT(result.out.size(), prefix.size() + 1) << "a reason is given";
    EXPECT_EQ("old", read_file(output));
}

// Wine lets CREATE_ALWAYS replace a hidden file, which Windows refuses;
// what it shows is that the file keeps its attributes. (A read-only file
// cannot be tried: the tests run as root, and wine then writes it anyway.)
TEST(ExistingOutput, HiddenSystemFileIsOverwrittenWhenConfirmedAndKeepsItsAttributes) {
    TempDir dir;
    const std::string input = dir.file("in.bin");
    const std::string output = dir.file("out.c");
    write_file(input, std::string(100, 'a'));
    write_file(output, "old");
    ASSERT_EQ(0, run_program(driver({"hide", output})).exit_status);
    Command command = built_program(RAWARRAY_PATH, {input, output, "data"});
    command.terminal = console("y");
    const RunResult result = run_program(command);
    EXPECT_EQ(question(output) + "Y\nDone. (100 bytes)\n", result.out);
    EXPECT_EQ(0, result.exit_status);
    EXPECT_EQ(array_text("data", std::vector<int>(100, 'a')), read_file(output));
    EXPECT_EQ("hidden system \n", run_program(driver({"attributes", output})).out);
}

// Wine takes paths of any length, so this shows that the long form the
// programs give such a path opens the same file; the unit tests show that
// it is the full path behind the prefix.
TEST_P(WindowsPrograms, PathsBeyondMaxPathConvert) {
    std::filesystem::path folder = dir.path();
    for (const char letter : {'a', 'b', 'c'}) {
        folder /= std::string(100, letter);
    }
    std::filesystem::create_directories(folder);
    const std::string input = (folder / "in.bin").string();
    const std::string output = (folder / "out.c").string();
    ASSERT_GT(drive_path(output).size(), 260U);
    write_file(input, std::string(300, 'x'));
    const RunResult converted = run({drive_path(input), drive_path(output), "data"});
    EXPECT_EQ(0, converted.exit_status) << converted.out;
    EXPECT_EQ("same\n", compile_and_check(dir, read_file(output), input, packs(GetParam())));
    // Now it exists: the question comes, and without a console the answer is no.
    const RunResult asked = run({drive_path(input), drive_path(output), "data"});
    EXPECT_EQ(question(drive_path(output)) + "n\n", asked.out);
}

} // namespace
