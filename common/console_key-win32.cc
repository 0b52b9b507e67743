#include "console_key.h"

#include <atomic>

#include "windows_console_keys.h"
#include "files.h"
#include "interrupts.h"
#include "win32.h"

namespace converter {
namespace {

// Read by an interrupt during the question: the console to put back.
std::atomic<HANDLE> g_restore_console{INVALID_HANDLE_VALUE};
DWORD g_saved_mode = 0;

void restore_console_mode() {
    if (const HANDLE console = g_restore_console.load(); console != INVALID_HANDLE_VALUE) {
        SetConsoleMode(console, g_saved_mode);
    }
}

// Switches the console to one key at a time, unechoed, with Ctrl-C as a
// key, and puts the saved mode back when it goes away, also if the run is
// interrupted meanwhile.
class OneKeyMode {
public:
    OneKeyMode(HANDLE console, DWORD saved) {
        g_saved_mode = saved;
        g_restore_console = console;
        restore_on_interrupt(restore_console_mode);
        const DWORD one_key =
            saved & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
        active_ = SetConsoleMode(console, one_key) != 0;
    }
    OneKeyMode(const OneKeyMode &) = delete;
    OneKeyMode &operator=(const OneKeyMode &) = delete;
    ~OneKeyMode() {
        restore_console_mode();
        restore_on_interrupt(nullptr);
        g_restore_console = INVALID_HANDLE_VALUE;
    }

    bool active() const { return active_; }

private:
    bool active_ = false;
};

// The console's input buffer as events.
class ConsoleEvents final : public ConsoleInput {
public:
    explicit ConsoleEvents(HANDLE console) : console_(console) {}

    void discard_pending() override { FlushConsoleInputBuffer(console_); }

    std::optional<ConsoleEvent> next(int wait_ms) override {
        if (WaitForSingleObject(console_, wait_ms < 0 ? INFINITE : static_cast<DWORD>(wait_ms)) !=
            WAIT_OBJECT_0) {
            return std::nullopt;
        }
        INPUT_RECORD record{};
        DWORD got = 0;
        if (ReadConsoleInputW(console_, &record, 1, &got) == 0 || got != 1) {
            return std::nullopt;
        }
        ConsoleEvent event;
        if (record.EventType == KEY_EVENT) {
            const KEY_EVENT_RECORD &key = record.Event.KeyEvent;
            const DWORD modifiers = key.dwControlKeyState;
            event.is_key = true;
            event.key_down = key.bKeyDown != 0;
            event.virtual_key = key.wVirtualKeyCode;
            event.character = static_cast<char16_t>(key.uChar.UnicodeChar);
            event.alt = (modifiers & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0 &&
                        (modifiers & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) == 0;
        }
        return event;
    }

private:
    HANDLE console_;
};

} // namespace

int read_console_key(const std::function<void()> &ask) {
    // The console itself, even when standard input is redirected.
    const FileHandle handle(reinterpret_cast<std::intptr_t>(
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr)));
    const HANDLE console = reinterpret_cast<HANDLE>(handle.get());
    DWORD saved = 0;
    if (console == INVALID_HANDLE_VALUE || GetConsoleMode(console, &saved) == 0) {
        ask();
        return -1;
    }
    const OneKeyMode mode(console, saved);
    if (!mode.active()) {
        ask();
        return -1;
    }
    ConsoleEvents events(console);
    return read_one_key(events, ask);
}

} // namespace converter
