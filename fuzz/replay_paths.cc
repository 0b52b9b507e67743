// Runs fuzz_paths' checks without libFuzzer: on the files named on the
// command line, then on arrays made here from random tokens (whole, with
// the header's length off by one, or cut), so that a test can hold the
// unpacker's paths against each other on any machine, in an emulator too.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

std::vector<std::uint8_t> random_case(std::mt19937 &random) {
    std::vector<std::uint8_t> tokens;
    std::uint32_t length = 0;
    for (std::size_t count = random() % 40; count > 0; --count) {
        switch (random() % 4) {
        case 0:
        case 1: // a stretch of literals, up to three blocks long
            for (std::size_t n = random() % 50 + 1; n > 0; --n) {
                tokens.push_back(static_cast<std::uint8_t>(random() % 255 + 1));
                ++length;
            }
            break;
        case 2: // one zero
            tokens.insert(tokens.end(), {0, 0});
            ++length;
            break;
        default: { // a run of 2 to 256
            const auto n = static_cast<std::uint8_t>(random() % 255 + 1);
            tokens.insert(tokens.end(), {0, n, static_cast<std::uint8_t>(random() % 3 == 0 ? 0 : random())});
            length += n + 1U;
        }
        }
    }
    switch (random() % 6) {
    case 0:
        ++length;
        break;
    case 1:
        length -= length > 0 ? 1 : 0;
        break;
    case 2:
        tokens.resize(tokens.size() - (tokens.empty() ? 0 : random() % tokens.size() + 1));
        break;
    default:
        break;
    }
    // Piece sizes first: how many, then each (fuzz_paths reads them so).
    std::vector<std::uint8_t> input = {static_cast<std::uint8_t>(random() % 8)};
    for (std::size_t i = 0; i <= input[0]; ++i) {
        input.push_back(static_cast<std::uint8_t>(random()));
    }
    for (int shift = 0; shift < 32; shift += 8) {
        input.push_back(static_cast<std::uint8_t>(length >> shift));
    }
    input.insert(input.end(), tokens.begin(), tokens.end());
    return input;
}

} // namespace

int main(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                              std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::mt19937 random(23);
    for (int round = 0; round < 20000; ++round) {
        const std::vector<std::uint8_t> input = random_case(random);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%d files and 20000 made arrays: the paths agree\n", argc - 1);
    return 0;
}
