// The LZ4 packer beside liblz4's LZ4_compress_HC at its highest level, on
// the same generated mixed asset: array bytes, seconds and peak memory of
// each, one after the other in one run; a small asset is packed several
// times and the shortest time kept. Each packs in a process of its own,
// so that its peak memory is its own: the peak resident size less that of a
// process that holds the asset and packs nothing.
//
//     lz4_pack_bench [MIB...]      (default: 1 48)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "lz4_corpus.h"
#include "lz4_pack.h"

namespace {

using lz4_corpus::Bytes;

struct Run {
    std::size_t array_size = 0;
    double seconds = 0;
    double cpu_seconds = 0;
    double peak_mib = 0;
};

std::size_t pack_ours(const Bytes &input) { return lz4_corpus::lz4_array(input).size(); }

std::size_t pack_level_12(const Bytes &input) {
    std::vector<char> block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(input.size()))));
    const int size =
        LZ4_compress_HC(reinterpret_cast<const char *>(input.data()), block.data(),
                        static_cast<int>(input.size()), static_cast<int>(block.size()), LZ4HC_CLEVEL_MAX);
    return size > 0 ? lz4::kHeaderSize + static_cast<std::size_t>(size) : 0;
}

double seconds(const timeval &time) {
    return static_cast<double>(time.tv_sec) + 1e-6 * static_cast<double>(time.tv_usec);
}

// Runs pack in a child `repeats` times: the array size and the shortest
// time come back through a pipe; the processor time is the mean.
Run in_child(std::size_t (*pack)(const Bytes &), const Bytes &input, int repeats) {
    int ends[2];
    if (pipe(ends) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        Run run;
        for (int i = 0; i < repeats; ++i) {
            const auto start = std::chrono::steady_clock::now();
            run.array_size = pack != nullptr ? pack(input) : 0;
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            run.seconds = i == 0 ? seconds : std::min(run.seconds, seconds);
        }
        const bool sent = write(ends[1], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
        _exit(sent ? 0 : 1);
    }
    close(ends[1]);
    Run run;
    const bool received = read(ends[0], &run, sizeof run) == static_cast<ssize_t>(sizeof run);
    close(ends[0]);
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !received || status != 0) {
        static_cast<void>(std::fputs("a packing process failed\n", stderr));
        std::exit(1);
    }
    run.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024; // kilobytes on Linux
    run.cpu_seconds = (seconds(usage.ru_utime) + seconds(usage.ru_stime)) / repeats;
    return run;
}

// Prints the two rows of the table, and returns what they come to.
std::string measure(std::size_t mib) {
    const Bytes input = lz4_corpus::mixed(mib << 20, 2026);
    // Small assets again and again, for times that a busy moment does not spoil.
    const int repeats = static_cast<int>(std::max<std::size_t>(1, 16 / mib));
    const double baseline = in_child(nullptr, input, 1).peak_mib;
    Run ours = in_child(pack_ours, input, repeats);
    Run theirs = in_child(pack_level_12, input, repeats);
    ours.peak_mib -= baseline;
    theirs.peak_mib -= baseline;
    const double allowed_mib = 16.0 * static_cast<double>(mib) + 16;
    // The shortest time of each: the machine may be busy with more than this run.
    const double time_ratio = ours.seconds / theirs.seconds;
    const double size_excess =
        100.0 * (static_cast<double>(ours.array_size) / static_cast<double>(theirs.array_size) - 1);
    for (const auto &[name, run] : {std::pair{"ours", ours}, std::pair{"liblz4 level 12", theirs}}) {
        std::printf("| %zu MiB | %s | %zu | %.2f | %.2f | %.1f |\n", mib, name, run.array_size, run.seconds,
                    run.cpu_seconds, run.peak_mib);
    }
    char summary[200];
    static_cast<void>(std::snprintf(
        summary, sizeof summary,
        "%zu MiB: size %+.4f %%, time %.2f x (at most 2: %s), peak %.1f MiB (at most %.0f: %s)\n", mib,
        size_excess, time_ratio, time_ratio <= 2 ? "met" : "NOT MET", ours.peak_mib, allowed_mib,
        ours.peak_mib <= allowed_mib ? "met" : "NOT MET"));
    return summary;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<std::size_t> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes.push_back(std::stoul(argv[i]));
    }
    if (sizes.empty()) {
        sizes = {1, 48};
    }
    std::puts("| asset | packer | array bytes | seconds (best) | processor seconds (mean) | peak MiB beyond "
              "the asset |\n"
              "|---|---|---|---|---|---|");
    std::string summaries;
    for (const std::size_t mib : sizes) {
        summaries += measure(mib);
    }
    std::printf("\n%s", summaries.c_str());
}
