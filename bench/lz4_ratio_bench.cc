// The array bytes of each file of the LZ4 corpus: run-length, our LZ4 packer,
// liblz4's level 12 under the same 4-byte header, and gzip -9 (the command,
// where there is one), as a Markdown table for doc/performance.md.
//
//     lz4_ratio_bench
#include <lz4.h>
#include <lz4hc.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lz4_corpus.h"
#include "lz4_pack.h"
#include "rle_pack.h"

namespace {

using lz4_corpus::Bytes;

struct CorpusFile {
    const char *name;
    Bytes bytes;
};

std::vector<CorpusFile> corpus() {
    using namespace lz4_corpus;
    return {{"text", text(35149, 1)},   {"sprite sheet", sprite_sheet(2)}, {"font", font_table(3)},
            {"code", code(52176, 4)},   {"runs", runs(30000, 5)},          {"random", random_bytes(16384, 6)},
            {"mixed", mixed(400000, 7)}};
}

std::string run_length_size(const Bytes &input) {
    Bytes out(run_length::packed_capacity(input.size()));
    const std::optional<std::size_t> size = run_length::rle_pack(input, out);
    return size ? std::to_string(*size) : "does not pay";
}

std::size_t level_12(const Bytes &input) {
    std::vector<char> out(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(input.size()))));
    const int size =
        LZ4_compress_HC(reinterpret_cast<const char *>(input.data()), out.data(),
                        static_cast<int>(input.size()), static_cast<int>(out.size()), LZ4HC_CLEVEL_MAX);
    return lz4::kHeaderSize + static_cast<std::size_t>(size);
}

// gzip -9 -n of the bytes, through a file of their own; "-" without gzip.
std::string gzip(const Bytes &input) {
    char path[] = "/tmp/lz4-ratio-XXXXXX";
    const int descriptor = mkstemp(path);
    if (descriptor < 0) {
        return "-";
    }
    std::FILE *file = fdopen(descriptor, "wb");
    const bool written = file != nullptr && std::fwrite(input.data(), 1, input.size(), file) == input.size();
    if (file != nullptr && std::fclose(file) != 0) {
        return "-";
    }
    std::string size = "-";
    const std::string command = "gzip -9 -n -c " + std::string(path) + " | wc -c";
    // NOLINTNEXTLINE(cert-env33-c): the size is the gzip command's, run on a path of our own
    if (std::FILE *pipe = written ? popen(command.c_str(), "r") : nullptr) {
        char line[32] = {};
        const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
        if (pclose(pipe) == 0 && read && std::strtoul(line, nullptr, 10) > 0) {
            size = std::to_string(std::strtoul(line, nullptr, 10));
        }
    }
    static_cast<void>(std::remove(path));
    return size;
}

} // namespace

int main() {
    std::printf("| file | bytes | run-length | our LZ4 | liblz4 level 12 | ours / level 12 | gzip -9 |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const CorpusFile &file : corpus()) {
        Bytes out(lz4::packed_capacity(file.bytes.size()));
        const lz4::PackResult ours = lz4::lz4_pack(file.bytes, out, lz4::Payoff::not_required);
        if (!ours) {
            static_cast<void>(std::fprintf(stderr, "%s: not packed\n", file.name));
            return 1;
        }
        const std::size_t theirs = level_12(file.bytes);
        std::printf("| %s | %zu | %s | %zu | %zu | %.4f | %s |\n", file.name, file.bytes.size(),
                    run_length_size(file.bytes).c_str(), ours.size(), theirs,
                    static_cast<double>(ours.size()) / static_cast<double>(theirs), gzip(file.bytes).c_str());
    }
    return 0;
}
