// rlearray: packs a file with the run-length scheme and writes it as a C array.
#include <cstdint>
#include <cstdio>
#include <span>

#include "array_writer.h"
#include "front_end.h"
#include "messages.h"
#include "pack_input.h"

namespace {

using converter::Result;
using converter::Status;

// begin, put and end run in that order, and each runs only if the step before it succeeded. The
// file is closed only when all three worked; otherwise the first failure is returned as it is.
Status write_array(converter::OutputFile &output, const std::string &arrayname,
                   std::span<const std::uint8_t> packed) {
    converter::ArrayWriter writer(output);
    Status written = writer.begin(arrayname);
    if (written) {
        written = writer.put(packed);
    }
    if (written) {
        written = writer.end();
    }
    return written ? output.close() : written;
}

void print_report(std::size_t input_size, std::size_t packed_size) {
    std::printf(converter::messages::kInputSize, input_size);
    if (input_size == 0) {
        // No share of nothing can be given.
        std::printf(converter::messages::kOutputSizeOfNothing, packed_size);
        return;
    }
    const double size = static_cast<double>(input_size);
    // The difference is taken in signed 64-bit, so a packed size above the input size gives a
    // negative saving instead of a wrapped one. For example, 100 bytes in and 107 out give -7,
    // reported as -7%.
    const double saved =
        static_cast<double>(static_cast<std::int64_t>(input_size) - static_cast<std::int64_t>(packed_size));
    std::printf(converter::messages::kOutputSize, packed_size,
                static_cast<double>(packed_size) * 100.0 / size);
    std::printf(converter::messages::kRate, saved * 100.0 / size);
}

Status pack_and_write(converter::ConverterFiles &files) {
    Result<run_length::Packed> packed = run_length::pack_input(run_length::source_of(files.input));
    if (!packed) {
        return packed.failure();
    }
    // The array is written before the report, so a failed write prints no sizes.
    if (Status written = write_array(files.output, files.arrayname, packed.value().array()); !written) {
        return written;
    }
    print_report(packed.value().input_size, packed.value().length);
    return converter::success();
}

constexpr converter::ConverterInfo kInfo{"rlearray", converter::messages::kRlearrayDescription};

} // namespace

int main(int argc, char **argv) { return converter::run_converter(argc, argv, kInfo, pack_and_write); }
