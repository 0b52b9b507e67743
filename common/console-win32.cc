#include "console.h"

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "win32.h"

#include <shellapi.h>

namespace converter {
namespace {

// The console's output code page before the run; 0 when it was not changed.
std::atomic<UINT> g_saved_output_code_page{0};

void restore_console_at_exit() {
    // What is still buffered shows in the code page it was written for.
    static_cast<void>(std::fflush(stdout));
    restore_console();
}

} // namespace

void set_up_console() {
    // No CR before each LF: messages are the same bytes on every system.
    static_cast<void>(_setmode(_fileno(stdout), _O_BINARY));
    DWORD mode = 0;
    if (GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) == 0) {
        return; // a file or a pipe takes the bytes as they are
    }
    const UINT saved = GetConsoleOutputCP();
    if (saved != CP_UTF8 && SetConsoleOutputCP(CP_UTF8) != 0) {
        g_saved_output_code_page = saved;
        static_cast<void>(std::atexit(restore_console_at_exit));
    }
}

void restore_console() {
    if (const UINT saved = g_saved_output_code_page.exchange(0); saved != 0) {
        SetConsoleOutputCP(saved);
    }
}

void print_message(std::string_view message) {
    for_each_shown_piece(message, [](std::string_view piece) {
        static_cast<void>(std::fwrite(piece.data(), 1, piece.size(), stdout));
    });
}

std::vector<std::string> command_line(int argc, const char *const *argv) {
    // argv holds the arguments in the ANSI code page, which cannot hold every name.
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) {
        return std::vector<std::string>(argv, argv + argc);
    }
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        args.push_back(narrow(wide[i]));
    }
    LocalFree(static_cast<void *>(wide));
    return args;
}

} // namespace converter
