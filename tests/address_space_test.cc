// Under an address-space limit (ulimit -v) a run either works or says it ran
// out of memory; a run that works under one limit works under every larger
// one. What a worker thread needs is had before it starts, and without it the
// run goes on on one thread, so the limit at which a thread can start is no
// cliff.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "program_runner.h"

namespace {

using testing_support::built_program;
using testing_support::emulator_prefix;
using testing_support::read_file;
using testing_support::run_program;
using testing_support::RunResult;
using testing_support::write_file;

// Zero runs and noise: packs, so that rlearray writes its array too.
std::string packable(std::size_t size) {
    std::mt19937 random(11);
    std::string bytes;
    while (bytes.size() < size) {
        if (random() % 2 == 0) {
            bytes.append(random() % 300 + 4, '\0');
        } else {
            for (unsigned n = random() % 40 + 1; n > 0; --n) {
                bytes.push_back(static_cast<char>(random()));
            }
        }
    }
    bytes.resize(size);
    return bytes;
}

#ifndef SANITIZED_BUILD // the sanitizers reserve more address space than any limit here
TEST(AddressSpace, ARunThatWorksUnderALimitWorksUnderEveryLargerOne) {
    if (!emulator_prefix().empty()) {
        GTEST_SKIP() << "an address-space limit would bind the emulator, not the program";
    }
    // From too little to run at all, in steps, to well past where both worker
    // threads (their stacks, 8 MiB each by default) and their blocks fit.
    constexpr rlim_t kStep = rlim_t{512} << 10;
    constexpr rlim_t kLowest = rlim_t{2} << 20;
    constexpr rlim_t kPastFirstSuccess = rlim_t{16} << 20;
    const testing_support::TempDir dir;
    const std::string output = dir.file("out.c");
    for (const char *program : {RLEARRAY_PATH, RAWARRAY_PATH}) {
        for (const std::size_t size : {std::size_t{1000}, std::size_t{1} << 20}) {
            const std::string input = dir.file("in" + std::to_string(size) + ".bin");
            write_file(input, packable(size));
            testing_support::Command command = built_program(program, {input, output, "data"});
            const RunResult unlimited = run_program(command);
            ASSERT_EQ(0, unlimited.exit_status) << unlimited.out;
            const std::string text = read_file(output);
            std::filesystem::remove(output);

            std::string sweep; // one character a limit, for the message
            rlim_t first_success = 0;
            for (rlim_t limit = kLowest; first_success == 0 || limit < first_success + kPastFirstSuccess;
                 limit += kStep) {
                ASSERT_LT(limit, rlim_t{1} << 30) << program << " never worked under a limit";
                command.address_space_limit = limit;
                const RunResult limited = run_program(command);
                const bool worked = limited.exit_status == 0;
                sweep += worked ? '+' : '.';
                if (worked) {
                    first_success = first_success == 0 ? limit : first_success;
                    EXPECT_EQ(unlimited.out, limited.out);
                    EXPECT_EQ(text, read_file(output));
                } else {
                    // Below the first limit that works, the program may not even load.
                    EXPECT_FALSE(std::filesystem::exists(output)) << limited.out;
                    ASSERT_EQ(0, first_success)
                        << program << " on " << size << " bytes failed under " << (limit >> 10)
                        << " KiB after it worked under " << (first_success >> 10) << " KiB: " << limited.out
                        << "(limits from " << (kLowest >> 10) << " KiB in steps of " << (kStep >> 10)
                        << " KiB: " << sweep << ")";
                }
                std::filesystem::remove(output);
            }
            std::cout << std::filesystem::path(program).filename().string() << " on " << size
                      << " bytes works from " << (first_success >> 10) << " KiB: " << sweep << "\n";
        }
    }
}
#endif

} // namespace
