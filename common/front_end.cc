#include "front_end.h"

#include <cctype>
#include <cstdio>
#include <new>
#include <optional>

#include "console.h"
#include "console_key.h"
#include "interrupts.h"
#include "large_memory.h"

namespace conv {
namespace {

// Messages go to standard output; when that fails there is nowhere left to say so.
void say(const char *text) { static_cast<void>(std::fputs(text, stdout)); }

} // namespace

bool confirm_overwrite(const std::string &output_path) {
    const int key = read_console_key([&output_path] {
        std::printf("Output file (%s) already exists.\nPress Y to overwrite or something else to cancel: ",
                    output_path.c_str());
        // The question must show before the program waits.
        static_cast<void>(std::fflush(stdout));
    });
    const bool yes = key >= 0 && std::toupper(key) == 'Y';
    say(yes ? "Y\n" : "n\n");
    // The answer shows at once, not only when the conversion is over.
    static_cast<void>(std::fflush(stdout));
    return yes;
}

Result<ConverterFiles> open_converter_files(const std::vector<std::string> &args) {
    if (args.size() < 4) {
        return Failure{format("Usage:\n%s input output arrayname\n", args.empty() ? "" : args[0].c_str())};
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
    if (is_same_file(input.value().info(), output_path)) {
        return Failure{format("Output file (%s) is the input file; it is left as it is.\n",
                              output_path.c_str())};
    }
    // A folder could never be overwritten, so it is not worth a question.
    if (const std::optional<FileInfo> existing = info_of(output_path); existing && existing->directory) {
        return cannot_open_output(output_path, kIsADirectory);
    }
    const std::optional<bool> exists = path_exists(output_path);
    if (!exists) {
        return cannot_open_output(output_path, system_reason());
    }
    if (*exists && !confirm_overwrite(output_path)) {
        return Failure{};
    }
    Result<OutputFile> output = OutputFile::create(output_path);
    if (!output) {
        return output.failure();
    }
    return ConverterFiles{std::move(input.value()), std::move(output.value()), std::move(arrayname)};
}

int run_converter(int argc, const char *const *argv, Status (*convert)(ConverterFiles &files)) {
    set_up_console();
    handle_interrupts();
    // Held outside the conversion, so that the output is given up on every path.
    std::optional<ConverterFiles> files;
    Status converted = success();
    Status discarded = success();
    try {
        Result<ConverterFiles> opened = open_converter_files(command_line(argc, argv));
        if (!opened) {
            say(opened.failure().message.c_str());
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
        say(converted.failure().message.c_str());
    }
    if (!discarded) {
        say(discarded.failure().message.c_str());
    }
    return 1;
}

} // namespace conv
