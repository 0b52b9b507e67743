// What the Windows sources share: names in the system's UTF-16 and back,
// and what the interrupt handler and the output file hand each other.
// Included by the *-win32.cc files and their tests only.
#pragma once

// No min and max macros: std::min and std::max stay usable.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "files.h"

namespace converter {

// Names are kept as WTF-8: UTF-8 that also spells an unpaired surrogate,
// which Windows allows in a name, as the three bytes UTF-8 would give it.
// Every name the system hands over comes back from widen exactly as it was.
inline std::wstring widen(const std::string &text) {
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80   ? 1
                                   : lead < 0xC0 ? 0
                                   : lead < 0xE0 ? 2
                                   : lead < 0xF0 ? 3
                                   : lead < 0xF8 ? 4
                                                 : 0;
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        bool valid = length > 0 && at + length <= text.size();
        for (std::size_t i = 1; valid && i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            valid = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!valid || code > 0x10FFFF) {
            // Bytes that spell no character: only text from elsewhere has them.
            wide.push_back(L'\xFFFD');
            ++at;
            continue;
        }
        if (code >= 0x10000) {
            wide.push_back(static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)));
            wide.push_back(static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            wide.push_back(static_cast<wchar_t>(code));
        }
        at += length;
    }
    return wide;
}

inline std::string narrow(const wchar_t *wide) {
    std::string text;
    for (const wchar_t *at = wide; *at != L'\0'; ++at) {
        char32_t code = static_cast<char16_t>(*at);
        const bool paired = code >= 0xD800 && code < 0xDC00 && at[1] >= 0xDC00 && at[1] < 0xE000;
        if (paired) {
            ++at;
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<char16_t>(*at) - 0xDC00);
        }
        if (code < 0x80) {
            text.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            text.push_back(static_cast<char>(0xC0 | (code >> 6)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            text.push_back(static_cast<char>(0xE0 | (code >> 12)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        } else {
            text.push_back(static_cast<char>(0xF0 | (code >> 18)));
            text.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (code & 0x3F)));
        }
    }
    return text;
}

// Calls show with each piece of message as it is shown, in order: the text
// as it is, but U+FFFD for each unpaired surrogate, whose three bytes here
// are ED, then A0 to BF, then any continuation byte. Needs no memory.
template <typename Show>
void for_each_shown_piece(std::string_view message, Show show) {
    std::size_t start = 0;
    for (std::size_t at = 0; at + 2 < message.size(); ++at) {
        if (static_cast<unsigned char>(message[at]) == 0xED &&
            (static_cast<unsigned char>(message[at + 1]) & 0xE0) == 0xA0) {
            show(message.substr(start, at - start));
            show(std::string_view("\xEF\xBF\xBD"));
            at += 2;
            start = at + 1;
        }
    }
    show(message.substr(start));
}

// A path as the file calls are given it: the name unchanged, or, when its
// full form reaches MAX_PATH, that full form behind the \\?\ prefix, so
// that long paths open even where the system does not lift the limit. A relative path
// becomes absolute then, with . and .. resolved as the system would.
std::wstring system_path(const std::string &path);

// The output this run is writing, open with delete access: from now on an
// interrupt marks it for removal through the handle, which stays valid
// however the main thread goes on. The handler takes its own duplicate.
// kNoError, or the system's code for why it could not be guarded.
ErrorCode remove_on_interrupt(HANDLE output);

// Marks the file open as output for removal: at once, where the file system
// can let the name go while others still have the file open, else once the
// last handle to it is closed. kNoError, or the system's code for why the
// file stays.
ErrorCode mark_for_removal(HANDLE output);

// Puts back the console's output code page that set_up_console changed.
// Safe to call more than once, and from the console's control handler.
void restore_console();

} // namespace converter
