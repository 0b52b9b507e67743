#include "front_end.h"

#include <cctype>
#include <cstdio>
#include <new>
#include <optional>

#include "console.h"
#include "console_key.h"
#include "interrupts.h"
#include "large_memory.h"
#include "messages.h"

namespace converter {
namespace {

void say(std::string_view text) { print_message(text); }

std::string usage(const std::vector<std::string> &args) {
    return format(messages::kUsage, args.empty() ? "" : args[0].c_str());
}

// The answer to --help, -h or --version as the only argument; none for
// anything else, so that with three arguments even "--help" is a path.
std::optional<std::string> answer_to_option(const std::vector<std::string> &args, const ConverterInfo &info) {
    if (args.size() != 2) {
        return std::nullopt;
    }
    if (args[1] == "--version") {
        // The version is the project's, given by the build.
        return format(messages::kVersion, info.name, RLEARRAY_VERSION);
    }
    if (args[1] == "--help" || args[1] == "-h") {
        return usage(args) + info.description + "\n" + messages::kHelpArguments;
    }
    return std::nullopt;
}

// Opens the output: a new file where there is none, else, once the user
// agrees, the very file that was asked about, held open meanwhile. A file
// that another run or tool puts there first, between the look and the
// creation, is an existing output like any other.
Result<OutputFile> open_output(const FileInfo &input, const std::string &output_path) {
    for (;;) {
        Result<std::optional<ExistingOutput>> existing = existing_output(output_path);
        if (!existing) {
            return existing.failure();
        }
        if (!existing.value()) {
            Result<std::optional<OutputFile>> created = OutputFile::create_new(output_path);
            if (!created) {
                return created.failure();
            }
            if (created.value()) {
                return std::move(*created.value());
            }
            continue;
        }
        const ExistingOutput &found = *existing.value();
        if (is_same_file(input, found.info())) {
            return Failure{format(messages::kSameFile, output_path.c_str())};
        }
        // A folder could never be overwritten, so it is not worth a question.
        if (found.info().directory) {
            return cannot_open_output(output_path, kIsADirectory);
        }
        if (!confirm_overwrite(output_path)) {
            return Failure{};
        }
        return OutputFile::overwrite(output_path, found);
    }
}

} // namespace

bool confirm_overwrite(const std::string &output_path) {
    const int key = read_console_key([&output_path] {
        say(format(messages::kOverwriteQuestion, output_path.c_str()));
        // The question must show before the program waits.
        static_cast<void>(std::fflush(stdout));
    });
    const bool yes = key >= 0 && std::toupper(key) == 'Y';
    say(yes ? messages::kAnswerYes : messages::kAnswerNo);
    // The answer shows at once, not only when the conversion is over.
    static_cast<void>(std::fflush(stdout));
    return yes;
}

Result<ConverterFiles> open_converter_files(const std::vector<std::string> &args) {
    if (args.size() < 4) {
        return Failure{usage(args)};
    }
    const std::string &input_path = args[1];
    const std::string &output_path = args[2];
    // Copied now: once the output exists, nothing may fail for want of memory
    // before it is in the caller's hands.
    std::string arrayname = args[3];

    Result<InputFile> input = InputFile::open(input_path);
    if (!input) {
        return input.failure();
    }
    Result<OutputFile> output = open_output(input.value().info(), output_path);
    if (!output) {
        return output.failure();
    }
    return ConverterFiles{std::move(input.value()), std::move(output.value()), std::move(arrayname)};
}

int run_converter(int argc, const char *const *argv, const ConverterInfo &info,
                  Status (*convert)(ConverterFiles &files)) {
    set_up_console();
    handle_interrupts();
    // Held outside the conversion, so that the output is given up on every path.
    std::optional<ConverterFiles> files;
    Status converted = success();
    Status discarded = success();
    try {
        const std::vector<std::string> args = command_line(argc, argv);
        if (const std::optional<std::string> answer = answer_to_option(args, info)) {
            say(*answer);
            return 0;
        }
        Result<ConverterFiles> opened = open_converter_files(args);
        if (!opened) {
            say(opened.failure().message);
            return 1;
        }
        files.emplace(std::move(opened.value()));
        converted = convert(*files);
        if (converted) {
            return 0;
        }
        discarded = files->output.discard();
    } catch (const std::bad_alloc &) {
        if (files) {
            try {
                discarded = files->output.discard();
            } catch (const std::bad_alloc &) {
                // The output is gone or not; what is left of memory is for the message.
            }
        }
        print_out_of_memory();
        converted = success();
    }
    if (!converted) {
        say(converted.failure().message);
    }
    if (!discarded) {
        say(discarded.failure().message);
    }
    return 1;
}

} // namespace converter
