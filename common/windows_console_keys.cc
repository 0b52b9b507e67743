#include "windows_console_keys.h"

#include <algorithm>
#include <array>

namespace converter {
namespace {

constexpr int kEscape = 0x1B;
// A key held down repeats; a key sending a whole sequence is never this long.
constexpr int kMostTrailingEvents = 32;

// Shift, Ctrl, Alt, the Windows keys and the lock keys change other keys
// but are no answer of their own.
bool is_modifier(std::uint16_t virtual_key) {
    constexpr std::array<std::uint16_t, 14> kModifiers = {
        0x10, 0x11, 0x12,                    // Shift, Ctrl, Alt
        0x14, 0x90, 0x91,                    // Caps Lock, Num Lock, Scroll Lock
        0x5B, 0x5C,                          // the Windows keys
        0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}; // left and right Shift, Ctrl, Alt
    return std::find(kModifiers.begin(), kModifiers.end(), virtual_key) != kModifiers.end();
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The first UTF-8 byte of the character that begins with this unit.
int first_utf8_byte(char16_t unit) {
    if (unit < 0x80) {
        return unit;
    }
    if (unit < 0x800) {
        return 0xC0 | (unit >> 6);
    }
    if (is_high_surrogate(unit)) {
        // Code points from 0x10000 on; the low half never reaches these bits.
        const unsigned code_point = 0x10000U + ((unit - 0xD800U) << 10);
        return static_cast<int>(0xF0 | (code_point >> 18));
    }
    return 0xE0 | (unit >> 12);
}

bool is_answer(const ConsoleEvent &event) {
    return event.is_key && event.key_down && !is_modifier(event.virtual_key);
}

int byte_for(const ConsoleEvent &key) {
    if (key.character == 0 || key.alt) {
        return kEscape;
    }
    return first_utf8_byte(key.character);
}

} // namespace

int read_one_key(ConsoleInput &input, const std::function<void()> &ask) {
    input.discard_pending();
    ask();
    std::optional<ConsoleEvent> key;
    do {
        key = input.next(-1);
        if (!key) {
            return -1;
        }
    } while (!is_answer(*key));

    // The key is done once it is released and, for a character beyond 16
    // bits, its second half has come and gone too. A key held down repeats
    // its press but is released once.
    bool awaiting_low_half = is_high_surrogate(key->character);
    int presses_held = 1;
    for (int trailing = 0; trailing < kMostTrailingEvents && (awaiting_low_half || presses_held > 0);
         ++trailing) {
        const std::optional<ConsoleEvent> event = input.next(kRestOfKeyWaitMs);
        if (!event) {
            break;
        }
        if (!event->is_key || event->virtual_key != key->virtual_key) {
            continue;
        }
        if (event->key_down && is_low_surrogate(event->character)) {
            awaiting_low_half = false;
            ++presses_held;
        } else if (!event->key_down) {
            presses_held = std::max(presses_held - 1, 0);
        }
    }
    return byte_for(*key);
}

} // namespace converter
