// Throughput of the pure pieces: the array text, the packer and the unpacker.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "array_writer.h"
#include "rle_pack.h"
#include "rle_unpack.h"

namespace {

// 16 MiB (16 << 20 bytes) of input for every benchmark below.
constexpr std::size_t kInputSize = 16 << 20;

std::vector<unsigned char> random_bytes(std::size_t size) {
    // A fixed seed, so every run measures the same bytes; each draw keeps only its low 8 bits.
    std::mt19937 random(1);
    std::vector<unsigned char> bytes(size);
    for (unsigned char &byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    return bytes;
}

// Runs of zeros and of other values mixed with noise, like a typical asset.
std::vector<unsigned char> compressible_bytes(std::size_t size) {
    std::mt19937 random(2);
    std::vector<unsigned char> bytes;
    // One pass adds at most 503 bytes (a zero run of 499 + 4). The loop stops once size is
    // reached, so the vector ends at most 502 bytes past size and never grows past this reserve.
    bytes.reserve(size + 600);
    while (bytes.size() < size) {
        // Kind 0 gives 4 to 503 zeros and kind 1 gives 4 to 63 copies of one value. Kinds 2 and 3,
        // half the draws, give 1 to 16 random bytes.
        const unsigned kind = random() % 4;
        if (kind == 0) {
            bytes.insert(bytes.end(), random() % 500 + 4, 0);
        } else if (kind == 1) {
            bytes.insert(bytes.end(), random() % 60 + 4, static_cast<unsigned char>(random()));
        } else {
            for (unsigned n = random() % 16 + 1; n > 0; --n) {
                bytes.push_back(static_cast<unsigned char>(random()));
            }
        }
    }
    // Drops the last pass's overshoot, so the asset is exactly size bytes.
    bytes.resize(size);
    return bytes;
}

// Consumes the text without keeping it, while DoNotOptimize keeps the writes from being dropped.
class DiscardingSink final : public converter::TextSink {
public:
    converter::Status write(std::string_view text) override {
        benchmark::DoNotOptimize(text.data());
        return converter::success();
    }
};

void BM_FormatValues(benchmark::State &state) {
    const std::vector<unsigned char> values = random_bytes(kInputSize);
    // format_values requires at least max_formatted_size bytes, which covers the slack of its
    // 8-byte stores.
    std::vector<char> text(converter::max_formatted_size(values.size()));
    for (auto _ : state) {
        // Reset on each pass, so every pass starts a fresh line and writes the same text.
        int column = 0;
        benchmark::DoNotOptimize(converter::format_values(values, column, text.data()));
        benchmark::ClobberMemory();
    }
    // Throughput counts input values, not the larger text they become.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_FormatValues)->Unit(benchmark::kMillisecond);

void BM_ArrayWriter(benchmark::State &state) {
    const std::vector<unsigned char> values = random_bytes(kInputSize);
    DiscardingSink sink;
    for (auto _ : state) {
        // Built inside the loop, so each iteration also pays for setting up and tearing down the
        // writer. end() returns only after the sink has taken every byte.
        converter::ArrayWriter writer(sink);
        benchmark::DoNotOptimize(static_cast<bool>(writer.begin("data")));
        benchmark::DoNotOptimize(static_cast<bool>(writer.put(values)));
        benchmark::DoNotOptimize(static_cast<bool>(writer.end()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_ArrayWriter)->Unit(benchmark::kMillisecond);

// Random bytes are nearly all literals (a zero in 256 bytes, hardly a run);
// packing gives up only a few bytes before their end.
void BM_RlePack(benchmark::State &state) {
    const char *const labels[] = {"literals (random bytes)", "all zeros", "mixed asset"};
    // Argument 0 gives random bytes, 1 gives all zeros and 2 gives the mixed asset.
    const std::vector<unsigned char> input = state.range(0) == 0   ? random_bytes(kInputSize)
                                             : state.range(0) == 1 ? std::vector<unsigned char>(kInputSize, 0)
                                                                   : compressible_bytes(kInputSize);
    std::vector<unsigned char> output(run_length::packed_capacity(input.size()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(run_length::rle_pack(input, output));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.size()));
    state.SetLabel(labels[state.range(0)]);
}
BENCHMARK(BM_RlePack)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

std::vector<unsigned char> packed_mixed_asset() {
    const std::vector<unsigned char> input = compressible_bytes(kInputSize);
    std::vector<unsigned char> packed(run_length::packed_capacity(input.size()));
    // value() throws if the packer declines the asset. The resize trims the buffer to the packed
    // length, so the unpacker sees only real tokens.
    packed.resize(run_length::rle_pack(input, packed).value());
    return packed;
}

void BM_RleUnpack(benchmark::State &state) {
    const std::vector<unsigned char> packed = packed_mixed_asset();
    // Exactly the unpacked size of the asset.
    std::vector<unsigned char> out(kInputSize);
    for (auto _ : state) {
        benchmark::DoNotOptimize(rle_unpack(packed.data(), packed.size(), out.data(), out.size()));
        benchmark::ClobberMemory();
    }
    // Measured in unpacked bytes, like the other unpacking benchmarks.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInputSize));
    state.SetLabel("mixed asset");
}
BENCHMARK(BM_RleUnpack)->Unit(benchmark::kMillisecond);

// The same asset in pieces of the given size, each piece passed on before the
// next one is read, as a program with little memory does.
void BM_RleRead(benchmark::State &state) {
    const std::vector<unsigned char> packed = packed_mixed_asset();
    std::vector<unsigned char> piece(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // A fresh reader on each iteration, since reading moves it through the tokens.
        rle_reader reader;
        rle_reader_init(&reader, packed.data(), packed.size());
        long delivered = 0;
        // A positive count is one piece delivered and 0 marks the end. A negative count ends the
        // loop and is reported below.
        while ((delivered = rle_read(&reader, piece.data(), piece.size())) > 0) {
            benchmark::DoNotOptimize(piece.data());
            benchmark::ClobberMemory();
        }
        if (delivered < 0) {
            // Marks the benchmark failed and stops timing instead of reporting a bogus rate.
            state.SkipWithError("the packed asset is damaged");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kInputSize));
    state.SetLabel("mixed asset");
}
// 64-byte pieces show the per-call cost and 4096-byte pieces show near-bulk speed.
BENCHMARK(BM_RleRead)->Arg(64)->Arg(4096)->Unit(benchmark::kMillisecond);

} // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
