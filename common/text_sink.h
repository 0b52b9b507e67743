// Where generated text goes.
#pragma once

#include <string_view>

#include "result.h"

namespace conv {

class TextSink {
public:
    TextSink() = default;
    TextSink(const TextSink &) = default;
    TextSink(TextSink &&) = default;
    TextSink &operator=(const TextSink &) = default;
    TextSink &operator=(TextSink &&) = default;
    virtual ~TextSink() = default;

    // Takes all of text, or fails with a message saying why.
    virtual Status write(std::string_view text) = 0;
};

} // namespace conv
