// Where generated text goes.
#pragma once

#include <string_view>

#include "result.h"

namespace converter {

class TextSink {
public:
    TextSink() = default;
    TextSink(const TextSink &) = delete;
    TextSink &operator=(const TextSink &) = delete;
    TextSink(TextSink &&) = default;
    TextSink &operator=(TextSink &&) = default;
    virtual ~TextSink() = default;

    // Writes all of text before it returns, or fails with a message saying why.
    virtual Status write(std::string_view text) = 0;
};

} // namespace converter
