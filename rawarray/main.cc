// rawarray: streams a file, bytes as they are, into a C array.
#include <array>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "array_writer.h"
#include "front_end.h"
#include "large_memory.h"
#include "messages.h"

namespace {

using converter::Result;
using converter::Status;

constexpr std::size_t kReadBlockSize = std::size_t{256} * 1024;

Status stream_bytes(converter::ConverterFiles &files) {
    // Before the writer's thread starts: what comes after that needs no memory.
    const converter::HeapArray<unsigned char> block(
        static_cast<unsigned char *>(converter::allocate_large(kReadBlockSize)));
    if (!block) {
        return converter::out_of_memory(kReadBlockSize);
    }
    converter::ArrayWriter writer(files.output);
    // The declaration goes out before the first byte is read.
    if (Status begun = writer.begin(files.arrayname); !begun) {
        return begun;
    }
    std::uint64_t count = 0;
    for (;;) {
        Result<std::size_t> got = files.input.read_some({block.get(), kReadBlockSize});
        if (!got) {
            return got.failure();
        }
        if (got.value() == 0) {
            break;
        }
        count += got.value();
        if (Status put = writer.put({block.get(), got.value()}); !put) {
            return put;
        }
    }
    if (Status ended = writer.end(); !ended) {
        return ended;
    }
    if (Status closed = files.output.close(); !closed) {
        return closed;
    }
    std::printf(converter::messages::kDone, count);
    return converter::success();
}

constexpr converter::ConverterInfo kInfo{"rawarray", converter::messages::kRawarrayDescription};

} // namespace

int main(int argc, char **argv) { return converter::run_converter(argc, argv, kInfo, stream_bytes); }
