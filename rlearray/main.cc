// rlearray: packs a file with the run-length scheme and writes it as a C array.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>

#include "array_writer.h"
#include "front_end.h"
#include "input_buffer.h"
#include "rle_pack.h"

namespace {

using conv::Failure;
using conv::Result;
using conv::Status;

Result<rle::Buffer> read_input(conv::InputFile &input) {
    const struct stat &info = input.info();
    rle::InputSource source{input.path(), std::nullopt,
                            [&input](std::span<std::uint8_t> room) { return input.read_some(room); }};
    if (conv::is_regular_file(info)) {
        source.expected_size = static_cast<std::uintmax_t>(info.st_size);
    }
    return rle::read_whole_input(source);
}

Status write_array(conv::OutputFile &output, const std::string &arrayname,
                   std::span<const std::uint8_t> packed) {
    conv::ArrayWriter writer(output);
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
    std::printf("Input size: %zu bytes\n", input_size);
    if (input_size == 0) {
        // No share of nothing can be given.
        std::printf("Output size: %zu bytes (n/a of input size)\nRate: n/a\n", packed_size);
        return;
    }
    const double size = static_cast<double>(input_size);
    const double saved = static_cast<double>(static_cast<std::int64_t>(input_size) -
                                             static_cast<std::int64_t>(packed_size));
    std::printf("Output size: %zu bytes (%2.2f%% of input size)\n", packed_size,
                static_cast<double>(packed_size) * 100.0 / size);
    std::printf("Rate: %2.2f%%\n", saved * 100.0 / size);
}

Status pack_and_write(conv::ConverterFiles &files) {
    Result<rle::Buffer> input = read_input(files.input);
    if (!input) {
        return input.failure();
    }
    const std::size_t size = input.value().size();
    Result<rle::Buffer> output = rle::Buffer::allocate(rle::packed_capacity(size));
    if (!output) {
        return output.failure();
    }
    const std::optional<std::size_t> packed =
        rle::rle_pack(input.value().span(), output.value().span());
    if (!packed) {
        return Failure{"Output size would be larger than input size!\n"
                       "Store data without rle instead. Aborting...\n"};
    }
    if (Status written =
            write_array(files.output, files.arrayname, output.value().span().first(*packed));
        !written) {
        return written;
    }
    print_report(size, *packed);
    return conv::success();
}

} // namespace

int main(int argc, char **argv) { return conv::run_converter(argc, argv, pack_and_write); }
