// The harness's guard on the question's wording, which the end-to-end tests
// spell out as the user reads it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "program_runner.h"

namespace {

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
