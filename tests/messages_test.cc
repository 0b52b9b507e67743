// The programs' texts, byte for byte: the other tests take them from
// common/messages.h, so this table is where a change of wording shows.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "program_runner.h"

namespace {

namespace messages = converter::messages;

TEST(Messages, AreTheDocumentedTexts) {
    struct Case {
        std::string_view expected;
        std::string_view text;
    };
    const Case cases[] = {
        {"Usage:\n%s input output arrayname\n", messages::kUsage},
        {"%s %s\n", messages::kVersion},
        {"  input      the file to convert; a pipe such as /dev/stdin works too\n"
         "  output     the C source file to write; asks before overwriting one\n"
         "  arrayname  the name of the array it declares, used exactly as given\n",
         messages::kHelpArguments},
        {"Packs a file with run-length coding and writes it as a C array.", messages::kRlearrayDescription},
        {"Writes a file's bytes, as they are, as a C array.", messages::kRawarrayDescription},
        {"Output file (%s) already exists.\nPress Y to overwrite or something else to cancel: ",
         messages::kOverwriteQuestion},
        {"Y\n", messages::kAnswerYes},
        {"n\n", messages::kAnswerNo},
        {"Output file (%s) is the input file; it is left as it is.\n", messages::kSameFile},
        {"Cannot open output file (%s) for writing: %s\n", messages::kCannotOpenOutput},
        {"Input file (%s) doesn't exist.\n", messages::kInputMissing},
        {"Reading input file (%s) failed: %s\n", messages::kReadFailed},
        {"Writing output file (%s) failed: %s\n", messages::kWriteFailed},
        {"The unfinished output (%s) could not be removed: %s\n", messages::kCannotRemoveOutput},
        {"Out of memory (unable to allocate %zu bytes)\n", messages::kOutOfMemory},
        {"Input file (%s) is too large to pack: the limit is %zu bytes.\n", messages::kTooLargeToPack},
        {"Output size would be larger than input size!\nStore data without rle instead. Aborting...\n",
         messages::kDoesNotPay},
        {"Reading input file (%s) failed: it ended after %zu of its %zu bytes.\n",
         messages::kInputEndedEarly},
        {"Input size: %zu bytes\n", messages::kInputSize},
        {"Output size: %zu bytes (n/a of input size)\nRate: n/a\n", messages::kOutputSizeOfNothing},
        {"Output size: %zu bytes (%2.2f%% of input size)\n", messages::kOutputSize},
        {"Rate: %2.2f%%\n", messages::kRate},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.expected, c.text);
    }
    EXPECT_EQ("Done. (1234 bytes)\n", testing_support::message(messages::kDone, std::uint64_t{1234}));
    EXPECT_EQ("Press Y to overwrite or something else to cancel: ", testing_support::question_end());
}

// A program that waits for a key after a question worded otherwise than the
// tests expect ends the run at once, with what it said, not after the
// timeout.
TEST(Messages, AQuestionWordedOtherwiseFailsTheRunAtOnce) {
    testing_support::Command command("/bin/sh",
                                     {"-c", "stty -icanon -echo </dev/tty; printf 'Overwrite it? '; "
                                            "read -r answer </dev/tty"});
    command.terminal = testing_support::Terminal{"", "y"};
    command.timeout_seconds = 30;
    try {
        static_cast<void>(testing_support::run_program(command));
        FAIL() << "the run went on";
    } catch (const std::runtime_error &error) {
        EXPECT_NE(std::string::npos, std::string(error.what()).find("it said: \"Overwrite it? \""))
            << error.what();
    }
}

} // namespace
