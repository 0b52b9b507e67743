/* The unpacker where int and size_t are 16 bits, run in sim65: arrays that
 * rlearray packed from the inputs of test_inputs.c unpack whole and in small
 * pieces, a capacity one byte short, a cut array and a length beyond what
 * size_t counts fail cleanly. Whole arrays go through both the assembly
 * rle_unpack (rle_unpack_6502.s) and the C one, built here as rle_unpack_c;
 * both give the same results on the damaged arrays the tests share
 * (tests/format/damaged_arrays.h), which the reader refuses too. The LZ4
 * arrays of the same inputs (liblz4's blocks) go alike through the assembly
 * rle_lz4_unpack (rle_lz4_unpack_6502.s) and the C one, rle_lz4_unpack_c,
 * and the shared damaged LZ4 arrays (tests/format/damaged_lz4_arrays.h)
 * through both. The exit status is the verdict. */
#include <stdio.h>
#include <string.h>

#include "../format/damaged_arrays.h"
#include "../format/damaged_lz4_arrays.h"
#include "rle_unpack.h"
#include "test_inputs.h"

/* Packed by rlearray when the test runs, each declaring an array of its name. */
#include "runs.c"
#include "zeros.c"
#include "mixed.c"
#include "beyond_16_bits.c"
/* Made with liblz4 when the test runs, each declaring NAME_lz4. */
#include "runs_lz4.c"
#include "zeros_lz4.c"
#include "mixed_lz4.c"
#include "beyond_16_bits_lz4.c"

#define GUARD 0xA5

/* rle_unpack.c compiled with rle_unpack renamed. */
long rle_unpack_c(const unsigned char *packed, size_t packed_len, unsigned char *out, size_t capacity);

typedef long (*unpacker)(const unsigned char *packed, size_t packed_len, unsigned char *out, size_t capacity);

/* rle_lz4_unpack.c compiled with rle_lz4_unpack renamed. */
long rle_lz4_unpack_c(const unsigned char *packed, size_t packed_len, unsigned char *out, size_t capacity);

static const unpacker unpackers[] = {rle_unpack, rle_unpack_c};
static const unpacker lz4_unpackers[] = {rle_lz4_unpack, rle_lz4_unpack_c};
static const char *const unpacker_names[] = {"assembly", "C"};
static unpacker unpack;

/* Sound arrays for the calls without a buffer. */
static const unsigned char empty[] = {0, 0, 0, 0};
static const unsigned char run_of_five[] = {5, 0, 0, 0, 0, 4, 7};

/* Room for an altered copy of the largest packed input that fits whole. */
static unsigned char altered[4096];

struct packed_input {
    const unsigned char *packed;
    size_t size;
    int name;
};

static const struct packed_input inputs[] = {{runs, sizeof runs, INPUT_RUNS},
                                             {zeros, sizeof zeros, INPUT_ZEROS},
                                             {mixed, sizeof mixed, INPUT_MIXED},
                                             {beyond_16_bits, sizeof beyond_16_bits, INPUT_BEYOND_16_BITS}};

static const struct packed_input lz4_inputs[] = {{runs_lz4, sizeof runs_lz4, INPUT_RUNS},
                                                 {zeros_lz4, sizeof zeros_lz4, INPUT_ZEROS},
                                                 {mixed_lz4, sizeof mixed_lz4, INPUT_MIXED},
                                                 {beyond_16_bits_lz4, sizeof beyond_16_bits_lz4,
                                                  INPUT_BEYOND_16_BITS}};

/* A header of 70000 with tokens for only 256 bytes. */
static const unsigned char short_of_70000[] = {0x70, 0x11, 0x01, 0x00, 0, 255, 1};

static const size_t pieces[] = {1, 7, 64};

/* Room for the inputs that fit whole, and one guard byte. */
static unsigned char whole[4096 + 1];
static unsigned char piece_buffer[64 + 1];

static int checks;
static int failures;

static void check(int ok, const char *input, const char *what, unsigned int piece) {
    ++checks;
    if (!ok) {
        ++failures;
        printf("FAIL %s: %s %u\n", input, what, piece);
    }
}

/* Compares count bytes with the next ones of the input, made again. */
static int matches(test_input *expected, const unsigned char *bytes, size_t count) {
    size_t i;
    for (i = 0; i < count; ++i) {
        if (test_input_next(expected) != bytes[i]) {
            return 0;
        }
    }
    return 1;
}

static int unpacks_whole(const struct packed_input *in) {
    const unsigned long length = test_input_length(in->name);
    test_input expected;
    test_input_start(&expected, in->name);
    memset(whole, GUARD, sizeof whole);
    return unpack(in->packed, in->size, whole, (size_t)length) == (long)length &&
           matches(&expected, whole, (size_t)length) && whole[length] == GUARD;
}

static int refuses_one_byte_less(const struct packed_input *in) {
    const size_t capacity = (size_t)test_input_length(in->name) - 1;
    memset(whole, GUARD, sizeof whole);
    return unpack(in->packed, in->size, whole, capacity) < 0 && whole[capacity] == GUARD;
}

/* The array with its header's length one more or one less, or cut at every
 * 61st byte: refused, and nothing written past the header's length. */
static int refuses_alterations(const struct packed_input *in) {
    const size_t length = (size_t)test_input_length(in->name);
    size_t cut;
    int change;
    if (in->size > sizeof altered) {
        return 0;
    }
    for (change = -1; change <= 1; change += 2) {
        const size_t altered_length = length + change;
        memcpy(altered, in->packed, in->size);
        altered[0] = (unsigned char)altered_length;
        altered[1] = (unsigned char)(altered_length >> 8);
        memset(whole, GUARD, sizeof whole);
        if (unpack(altered, in->size, whole, sizeof whole - 1) >= 0 || whole[altered_length] != GUARD) {
            return 0;
        }
    }
    for (cut = 4; cut < in->size; cut += 61) {
        if (unpack(in->packed, cut, whole, sizeof whole - 1) >= 0) {
            return 0;
        }
    }
    return 1;
}

/* Each damaged array refused with room for a little more than its header
 * announces, or for all the buffer has, and nothing written past it. */
static void check_damaged(void) {
    unsigned int i;
    for (i = 0; i < DAMAGED_ARRAY_COUNT; ++i) {
        const struct damaged_array *c = &damaged_arrays[i];
        const long length = rle_unpacked_size(c->bytes, c->size);
        const size_t capacity = length >= 0 && length < 16 ? (size_t)length + 1 : sizeof whole - 1;
        memset(whole, GUARD, sizeof whole);
        check(unpack(c->bytes, c->size, whole, capacity) < 0 && whole[capacity] == GUARD, c->what,
              "refused by rle_unpack", 0);
    }
    check(unpack(NULL, 10, whole, 10) < 0, "no array", "refused by rle_unpack", 0);
    check(unpack(run_of_five, sizeof run_of_five, NULL, 10) < 0, "no buffer", "refused by rle_unpack", 0);
    check(unpack(empty, sizeof empty, NULL, 0) == 0, "empty array, no buffer", "unpacks to nothing", 0);
    check(unpack(empty, sizeof empty, whole, 0) == 0, "empty array", "unpacks to nothing", 0);
}

/* Every byte of the input, in pieces of the given size, then 0 twice. */
static int streams(const struct packed_input *in, size_t piece) {
    const unsigned long length = test_input_length(in->name);
    unsigned long delivered = 0;
    rle_reader reader;
    test_input expected;
    long count;
    test_input_start(&expected, in->name);
    rle_reader_init(&reader, in->packed, in->size);
    piece_buffer[piece] = GUARD;
    while ((count = rle_read(&reader, piece_buffer, piece)) > 0) {
        delivered += (unsigned long)count;
        if ((unsigned long)count > piece || delivered > length ||
            !matches(&expected, piece_buffer, (size_t)count)) {
            return 0;
        }
    }
    return count == 0 && delivered == length && rle_read(&reader, piece_buffer, piece) == 0 &&
           piece_buffer[piece] == GUARD;
}

/* Reading ends negative, and stays so, having delivered no more than the
 * header's length. */
static int read_fails(const unsigned char *packed, size_t size, size_t piece) {
    const long length = rle_unpacked_size(packed, size);
    unsigned long delivered = 0;
    rle_reader reader;
    long count;
    rle_reader_init(&reader, packed, size);
    while ((count = rle_read(&reader, piece_buffer, piece)) > 0) {
        delivered += (unsigned long)count;
        if (length < 0 || delivered > (unsigned long)length) {
            return 0;
        }
    }
    return count < 0 && rle_read(&reader, piece_buffer, piece) < 0;
}

/* The checks of whole arrays, for either codec's inputs. */
static void check_whole_arrays(const struct packed_input *ins) {
    unsigned int i;
    for (i = 0; i < INPUT_COUNT; ++i) {
        const struct packed_input *in = &ins[i];
        const char *name = test_input_file_name(in->name);
        const unsigned long length = test_input_length(in->name);
        if (length < sizeof whole) {
            check(unpacks_whole(in), name, "unpacks whole", 0);
            check(refuses_one_byte_less(in), name, "refuses a capacity one byte too small", 0);
            check(refuses_alterations(in), name, "refuses a changed length and cuts", 0);
        } else {
            check(unpack(in->packed, in->size, whole, sizeof whole) < 0, name,
                  "refuses a length beyond the buffer", 0);
            check(unpack(in->packed, in->size, whole, (size_t)-1) < 0, name, "refuses a length beyond size_t",
                  0);
        }
        check(unpack(in->packed, in->size - 1, whole, sizeof whole - 1) < 0, name,
              "refuses the array cut short by a byte", 0);
        check(unpack(in->packed, 3, whole, sizeof whole - 1) < 0, name, "refuses a cut header", 0);
    }
}

/* Each damaged LZ4 array refused at its capacity, nothing written past it;
 * and the calls without an array or a buffer. */
static void check_damaged_lz4(void) {
    static const unsigned char empty_lz4[] = {0, 0, 0, 0x80, 0};
    static const unsigned char five_lz4[] = {5, 0, 0, 0x80, 0x50, 'a', 'b', 'c', 'd', 'e'};
    unsigned int i;
    for (i = 0; i < DAMAGED_LZ4_ARRAY_COUNT; ++i) {
        const struct damaged_lz4_array *c = &damaged_lz4_arrays[i];
        memset(whole, GUARD, sizeof whole);
        check(unpack(c->bytes, c->size, whole, c->capacity) < 0 && whole[c->capacity] == GUARD, c->what,
              "refused by rle_lz4_unpack", 0);
    }
    check(unpack(NULL, 10, whole, 10) < 0, "no array", "refused by rle_lz4_unpack", 0);
    check(unpack(five_lz4, sizeof five_lz4, NULL, 10) < 0, "no buffer", "refused by rle_lz4_unpack", 0);
    check(unpack(empty_lz4, sizeof empty_lz4, NULL, 0) == 0, "empty LZ4 array, no buffer",
          "unpacks to nothing", 0);
    check(unpack(five_lz4, sizeof five_lz4, whole, 5) == 5 && memcmp(whole, "abcde", 5) == 0, "five literals",
          "unpack", 0);
}

int main(void) {
    unsigned int i;
    unsigned int p;
    unsigned int u;
    for (u = 0; u < sizeof unpackers / sizeof unpackers[0]; ++u) {
        unpack = unpackers[u];
        printf("rle_unpack in %s\n", unpacker_names[u]);
        check_whole_arrays(inputs);
        check(unpack(short_of_70000, sizeof short_of_70000, whole, (size_t)-1) < 0, "short of 70000",
              "refuses a length beyond size_t", 0);
        check_damaged();
    }
    for (u = 0; u < sizeof lz4_unpackers / sizeof lz4_unpackers[0]; ++u) {
        unpack = lz4_unpackers[u];
        printf("rle_lz4_unpack in %s\n", unpacker_names[u]);
        check_whole_arrays(lz4_inputs);
        check_damaged_lz4();
    }
    for (i = 0; i < sizeof inputs / sizeof inputs[0]; ++i) {
        const struct packed_input *in = &inputs[i];
        const char *name = test_input_file_name(in->name);
        check(rle_unpacked_size(in->packed, in->size) == (long)test_input_length(in->name), name,
              "header length", 0);
        for (p = 0; p < sizeof pieces / sizeof pieces[0]; ++p) {
            check(streams(in, pieces[p]), name, "streams in pieces of", pieces[p]);
            check(read_fails(in->packed, in->size - 1, pieces[p]), name,
                  "reading the array cut short by a byte fails in pieces of", pieces[p]);
        }
        check(read_fails(in->packed, 3, 1), name, "reading a cut header fails", 0);
    }
    for (i = 0; i < DAMAGED_ARRAY_COUNT; ++i) {
        for (p = 0; p < sizeof pieces / sizeof pieces[0]; ++p) {
            check(read_fails(damaged_arrays[i].bytes, damaged_arrays[i].size, pieces[p]),
                  damaged_arrays[i].what, "reading fails in pieces of", pieces[p]);
        }
    }
    check(rle_unpacked_size(short_of_70000, sizeof short_of_70000) == 70000L, "short of 70000",
          "header length", 0);
    check(read_fails(short_of_70000, sizeof short_of_70000, 64), "short of 70000",
          "reading fails in pieces of", 64);
    printf("%d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
