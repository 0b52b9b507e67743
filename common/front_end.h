// The start both converters share: the command line, the input check, the
// guard in front of an existing output, and the opening of both files.
#pragma once

#include <string>
#include <vector>

#include "files.h"
#include "result.h"

namespace converter {

// What tells one converter from the other on its command line.
struct ConverterInfo {
    const char *name;        // as --version gives it, before the version
    const char *description; // the line --help gives under the usage
};

struct ConverterFiles {
    InputFile input;
    OutputFile output;
    std::string arrayname;
};

// Checks the arguments (program input output arrayname), opens the input,
// refuses an output that is the input itself, asks before overwriting an
// existing output, and creates the output. A failure's message is ready to
// print; a refused overwrite has printed its answer already.
Result<ConverterFiles> open_converter_files(const std::vector<std::string> &args);

// The whole life of a converter, from main's arguments: sets up the console,
// answers --help, -h or --version given alone, opens the files, runs the
// conversion, and turns the outcome into the exit status. A conversion that
// fails leaves no output behind (only a regular file of this run's making is
// removed), and memory running out anywhere is a failure like any other: no
// exception leaves it.
int run_converter(int argc, const char *const *argv, const ConverterInfo &info,
                  Status (*convert)(ConverterFiles &files));

// Asks whether the existing output may be overwritten; true for the Y key.
bool confirm_overwrite(const std::string &output_path);

} // namespace converter
