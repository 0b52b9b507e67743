// The events of a Windows console keyboard, as a windowed console reports
// them, and the rules that make one key press out of them. Nothing here
// touches the system, so the rules are tested on every system with scripted
// events; only console_key-win32.cc uses them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace converter {

struct ConsoleEvent {
    // Mouse, focus, size and menu events are not keys.
    bool is_key = false;
    bool key_down = false;
    // Which key it is, whatever it types (a layout may put Y elsewhere).
    std::uint16_t virtual_key = 0;
    // The UTF-16 unit the key types with its modifiers; 0 for none.
    char16_t character = 0;
    // Alt held without Ctrl (Ctrl with Alt is AltGr, which types characters).
    bool alt = false;
};

// Where the events come from.
class ConsoleInput {
public:
    ConsoleInput() = default;
    ConsoleInput(const ConsoleInput &) = delete;
    ConsoleInput &operator=(const ConsoleInput &) = delete;
    virtual ~ConsoleInput() = default;

    // Drops every event that has arrived so far.
    virtual void discard_pending() = 0;
    // The next event, waiting at most wait_ms milliseconds (forever when
    // negative); nothing when none came in time or the console failed.
    virtual std::optional<ConsoleEvent> next(int wait_ms) = 0;
};

// How long the events that belong to a key may trail its first one.
inline constexpr int kRestOfKeyWaitMs = 100;

// Drops the keys typed ahead, calls ask, waits for one key press and drops
// the events left of it (its release, the second half of a character beyond
// 16 bits). Returns the first byte a terminal would send for the key: ASCII
// as it is, the first UTF-8 byte of any other character, and escape (0x1B)
// for a key that types nothing (an arrow, a function key) or is pressed
// with Alt. Negative when the console fails while waiting.
int read_one_key(ConsoleInput &input, const std::function<void()> &ask);

} // namespace converter
