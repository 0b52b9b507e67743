// Where generated text goes.
#pragma once

#include <cstddef>
#include <string_view>

#include "result.h"

namespace conv {

// How many pieces of text a sink may still be writing after write returns.
inline constexpr std::size_t kWritesInFlight = 3;

class TextSink {
public:
    TextSink() = default;
    TextSink(const TextSink &) = delete;
    TextSink &operator=(const TextSink &) = delete;
    TextSink(TextSink &&) = default;
    TextSink &operator=(TextSink &&) = default;
    virtual ~TextSink() = default;

    // Takes all of text, or fails with a message saying why. A sink may still
    // be writing text when it returns: text stays valid and unchanged until
    // kWritesInFlight further calls to write, or a call to finish, have returned.
    virtual Status write(std::string_view text) = 0;
    // Returns once every byte is written, with the first failure if any.
    virtual Status finish() { return success(); }
};

} // namespace conv
