/* The unpacker on the machine that builds: throughput of memcpy, rle_unpack
 * and rle_read in 4 KiB and 64-byte pieces on a packed asset and its raw
 * bytes (files made by bench/targets.py), warm, in CPU time, the best of
 * ROUNDS rounds.
 * Prints one line per step: its name and GB/s. Exits with 1 when a step's
 * bytes differ from the raw ones. */
/* Asks for clock_gettime. */
/* NOLINTNEXTLINE(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp) */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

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

static const unsigned char *packed;
static size_t packed_size;
static const unsigned char *raw;
static size_t raw_size;
static unsigned char *out;

static long step_memcpy(size_t piece) {
    (void)piece;
    memcpy(out, raw, raw_size);
    return (long)raw_size;
}

static long step_unpack(size_t piece) {
    (void)piece;
    return rle_unpack(packed, packed_size, out, raw_size);
}

static long step_read(size_t piece) {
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
    double best;
};

/* The steps take turns, round after round, so that each meets the same load
 * on a busy machine; each keeps its best time. */
int main(int argc, char **argv) {
    struct step steps[] = {{"memcpy", step_memcpy, 0, 1e30},
                           {"rle_unpack", step_unpack, 0, 1e30},
                           {"rle_read_4096", step_read, 4096, 1e30},
                           {"rle_read_64", step_read, 64, 1e30}};
    const size_t count = sizeof steps / sizeof steps[0];
    size_t i;
    int round;
    if (argc != 3) {
        (void)fprintf(stderr, "usage: %s packed raw\n", argv[0]);
        return 2;
    }
    packed = load(argv[1], &packed_size);
    raw = load(argv[2], &raw_size);
    out = malloc(raw_size);
    if (out == NULL) {
        return 1;
    }
    for (round = 0; round < ROUNDS; ++round) {
        for (i = 0; i < count; ++i) {
            double start;
            double took;
            memset(out, 0x5a, raw_size);
            start = now();
            if (steps[i].run(steps[i].piece) != (long)raw_size) {
                (void)fprintf(stderr, "%s failed\n", steps[i].name);
                return 1;
            }
            took = now() - start;
            if (took < steps[i].best) {
                steps[i].best = took;
            }
            if (memcmp(out, raw, raw_size) != 0) {
                (void)fprintf(stderr, "%s: wrong bytes\n", steps[i].name);
                return 1;
            }
        }
    }
    for (i = 0; i < count; ++i) {
        printf("%s %.3f\n", steps[i].name, (double)raw_size / steps[i].best / 1e9);
    }
    return 0;
}
