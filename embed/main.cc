// rlearray-embed: writes a file's bytes, packed or as they are, as a header
// and a definition that a C or C++ program compiles in; or a bundle of many
// files. This is the dispatch alone: the command line is parsed once for
// both (options), and each run goes its way (embed_file).
#include <cstdio>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "bundle_command.h"
#include "console.h"
#include "embed_file.h"
#include "front_end.h"
#include "interrupts.h"
#include "options.h"

namespace {

using converter::Result;
using converter::Status;

// There is nowhere left to tell of a failure to print one.
void say_error(const std::string &message) { static_cast<void>(std::fputs(message.c_str(), stderr)); }

// The options of the line, a bundle's @FILE lines taken in.
Result<embed::Options> options_of(const std::vector<std::string> &args) {
    if (!embed::asks_for_bundle(args)) {
        return embed::parse_options(args);
    }
    Result<std::vector<std::string>> expanded = embed::expand_argument_files(args);
    if (!expanded) {
        return expanded.failure();
    }
    return embed::parse_options(expanded.value());
}

int run(int argc, const char *const *argv) {
    converter::handle_interrupts();
    // The arguments after the program's own name.
    std::vector<std::string> args = converter::command_line(argc, argv);
    if (!args.empty()) {
        args.erase(args.begin());
    }
    if (const embed::Asked asked = embed::asked_at_once(args); asked != embed::Asked::nothing) {
        converter::print_message(asked == embed::Asked::help
                                     ? embed::help_text()
                                     : std::string("rlearray-embed " RLEARRAY_VERSION "\n"));
        return 0;
    }
    Result<embed::Options> options = options_of(args);
    const Status done = !options                 ? Status(options.failure())
                        : options.value().bundle ? embed::embed_bundle(options.value())
                                                 : embed::embed_file(options.value());
    if (!done) {
        say_error(done.failure().message);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc &) {
        static_cast<void>(std::fputs("rlearray-embed: out of memory\n", stderr));
    } catch (const std::exception &error) {
        static_cast<void>(std::fputs("rlearray-embed: ", stderr));
        static_cast<void>(std::fputs(error.what(), stderr));
        static_cast<void>(std::fputs("\n", stderr));
    }
    return 1;
}
