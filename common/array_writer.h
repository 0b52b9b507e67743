// The C source text that declares one static array of unsigned bytes:
//
//   static unsigned char NAME[]={\n
//   v,v,...(21 values a line)\n
//   \n};\n
//
// Every value is written in decimal followed by a comma, the last included.
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string_view>

#include "background_writer.h"
#include "result.h"
#include "text_sink.h"
#include "worker_queue.h"

namespace converter {

inline constexpr int kValuesPerLine = 21;
inline constexpr std::string_view kArrayClosing = "\n};\n";

// The most text format_values can produce for count values.
// (Values are stored 8 bytes at a time, so a few bytes of slack follow.)
// Where that passes what size_t holds (a 32-bit build), the largest size_t,
// which no allocation can satisfy, rather than a size that wrapped around.
constexpr std::size_t max_formatted_size(std::size_t count) {
    constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
    // count * 4 + count / 21 + 8 <= count * 5 + 8.
    if (count > (kMost - 8) / 5) {
        return kMost;
    }
    return count * 4 + count / kValuesPerLine + 8;
}

// Writes the text of values into out, which holds at least
// max_formatted_size(values.size()) bytes. column is the number of values
// already on the current line (0 to 20) and is updated. Returns the number of
// bytes written.
std::size_t format_values(std::span<const unsigned char> values, int &column, char *out);

// Produces the array text on a sink in large blocks, filling one block while
// the ones before are written on a thread of the writer's own. Calls: begin
// once, put any number of times with the values in order, end once; after
// end, begin may start another array. The sink stays the caller's; the writer
// only borrows it, and every write to it is over when the writer is gone.
class ArrayWriter {
public:
    static constexpr std::size_t kBlockSize = BackgroundWriter::kBlockSize;

    explicit ArrayWriter(TextSink &sink, WorkerQueue::Threads threads = WorkerQueue::Threads::worker)
        : background_(sink, threads) {}

    Status begin(std::string_view arrayname);
    Status put(std::span<const unsigned char> values);
    // Writes the closing and returns once the sink has written every byte.
    Status end();

private:
    // Makes sure the block in hand has room for at least wanted bytes
    // (wanted <= kBlockSize), handing over the full one.
    Status make_room(std::size_t wanted);
    Status append(std::string_view text);

    BackgroundWriter background_;
    int column_ = 0;
    // The block being filled, none at first and after a block is handed over.
    std::span<char> block_;
    std::size_t used_ = 0;
};

} // namespace converter
