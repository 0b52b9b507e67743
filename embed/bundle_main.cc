// rlearray-embed's bundles until the single-file program takes them in: its
// main hands every command line that asks for a bundle to run_bundle.
#include <cstdio>
#include <string>
#include <vector>

#include "bundle_command.h"

int main(int argc, char **argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!embed::asks_for_bundle(arguments)) {
        std::fputs("rlearray-embed: only --bundle=NAME is handled by this build\n", stderr);
        return 1;
    }
    const converter::Status status = embed::run_bundle(arguments);
    if (!status) {
        std::fputs(status.failure().message.c_str(), stderr);
        return 1;
    }
    return 0;
}
