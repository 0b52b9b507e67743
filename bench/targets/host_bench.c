/* The unpacker on the machine that builds: throughput of memcpy, rle_unpack
 * and rle_read in 4 KiB and 64-byte pieces on a packed asset and its raw
 * bytes, and of rle_lz4_unpack beside liblz4's LZ4_decompress_safe on an LZ4
 * array and its raw bytes (files made by bench/targets.py), warm, in CPU
 * time, the best of ROUNDS rounds.
 * Prints one line per step: its name and GB/s. Exits with 1 when a step's
 * bytes differ from the raw ones. */
/* Asks for clock_gettime. */
/* NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp) */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <lz4.h>

#include "rle_unpack.h"

#define ROUNDS 30

static unsigned char *load(const char *path, size_t *size) {
    FILE *file = fopen(path, "rb");
    unsigned char *bytes;
    long length;
    if (file == NULL || fseek(file, 0, SEEK_END) != 0 || (length = ftell(file)) < 0 ||
        fseek(file, 0, SEEK_SET) != 0 || (bytes = malloc((size_t)length + 1)) == NULL ||
        fread(bytes, 1, (size_t)length, file) != (size_t)length) {
        (void)fprintf(stderr, "cannot read %s\n", path);
        exit(1);
    }
    (void)fclose(file);
    *size = (size_t)length;
    return bytes;
}

static double now(void) {
    struct timespec t;
    /* The process's CPU time: a run that the system preempts on a busy
     * machine is not charged for the time it waited. */
    (void)clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* An array and the bytes it stands for. */
struct asset {
    const unsigned char *packed;
    size_t packed_size;
    const unsigned char *raw;
    size_t raw_size;
};

static struct asset run_length;
static struct asset lz4;
static unsigned char *out;

static long step_memcpy(size_t piece) {
    (void)piece;
    memcpy(out, run_length.raw, run_length.raw_size);
    return (long)run_length.raw_size;
}

static long step_unpack(size_t piece) {
    (void)piece;
    return rle_unpack(run_length.packed, run_length.packed_size, out, run_length.raw_size);
}

static long step_lz4_unpack(size_t piece) {
    (void)piece;
    return rle_lz4_unpack(lz4.packed, lz4.packed_size, out, lz4.raw_size);
}

/* liblz4's decoder on the block after the header. */
static long step_lz4_safe(size_t piece) {
    (void)piece;
    return LZ4_decompress_safe((const char *)lz4.packed + 4, (char *)out, (int)lz4.packed_size - 4,
                               (int)lz4.raw_size);
}

static long step_read(size_t piece) {
    const unsigned char *packed = run_length.packed;
    const size_t packed_size = run_length.packed_size;
    const size_t raw_size = run_length.raw_size;
    rle_reader reader;
    size_t done = 0;
    long count = 0;
    unsigned char probe;
    rle_reader_init(&reader, packed, packed_size);
    while (done < raw_size &&
           (count = rle_read(&reader, out + done, raw_size - done < piece ? raw_size - done : piece)) > 0) {
        done += (size_t)count;
    }
    return rle_read(&reader, &probe, 1) == 0 ? (long)done : -1;
}

struct step {
    const char *name;
    long (*run)(size_t);
    size_t piece;
    const struct asset *asset;
    double best;
};

/* The steps take turns, round after round, so that each meets the same load
 * on a busy machine; each keeps its best time. */
int main(int argc, char **argv) {
    struct step steps[] = {{"memcpy", step_memcpy, 0, &run_length, 1e30},
                           {"rle_unpack", step_unpack, 0, &run_length, 1e30},
                           {"rle_read_4096", step_read, 4096, &run_length, 1e30},
                           {"rle_read_64", step_read, 64, &run_length, 1e30},
                           {"lz4_decompress_safe", step_lz4_safe, 0, &lz4, 1e30},
                           {"rle_lz4_unpack", step_lz4_unpack, 0, &lz4, 1e30}};
    const size_t count = sizeof steps / sizeof steps[0];
    size_t i;
    int round;
    if (argc != 5) {
        (void)fprintf(stderr, "usage: %s packed raw lz4-array lz4-raw\n", argv[0]);
        return 2;
    }
    run_length.packed = load(argv[1], &run_length.packed_size);
    run_length.raw = load(argv[2], &run_length.raw_size);
    lz4.packed = load(argv[3], &lz4.packed_size);
    lz4.raw = load(argv[4], &lz4.raw_size);
    out = malloc(run_length.raw_size > lz4.raw_size ? run_length.raw_size : lz4.raw_size);
    if (out == NULL) {
        return 1;
    }
    for (round = 0; round < ROUNDS; ++round) {
        for (i = 0; i < count; ++i) {
            const struct asset *asset = steps[i].asset;
            double start;
            double took;
            memset(out, 0x5a, asset->raw_size);
            start = now();
            if (steps[i].run(steps[i].piece) != (long)asset->raw_size) {
                (void)fprintf(stderr, "%s failed\n", steps[i].name);
                return 1;
            }
            took = now() - start;
            if (took < steps[i].best) {
                steps[i].best = took;
            }
            if (memcmp(out, asset->raw, asset->raw_size) != 0) {
                (void)fprintf(stderr, "%s: wrong bytes\n", steps[i].name);
                return 1;
            }
        }
    }
    for (i = 0; i < count; ++i) {
        printf("%s %.3f\n", steps[i].name, (double)steps[i].asset->raw_size / steps[i].best / 1e9);
    }
    return 0;
}
