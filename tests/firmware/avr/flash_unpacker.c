/* The unpacker's _P functions give, from program memory, what the plain ones
 * give from a copy in RAM, at every capacity: the same result at every call
 * and the same bytes whenever a call succeeds, for sound arrays and for the
 * damaged ones that the tests share (tests/format/damaged_arrays.h). So does
 * rle_lz4_unpack_P for a sound LZ4 array, and it refuses, as rle_lz4_unpack
 * does, each damaged LZ4 array of the shared table
 * (tests/format/damaged_lz4_arrays.h) at its capacity, writing nothing past
 * it. */
#include <avr/pgmspace.h>
#include <string.h>

#define DAMAGED_ARRAY_STORAGE PROGMEM
#include "../../format/damaged_arrays.h"
#include "../../format/damaged_lz4_arrays.h"
#include "flash_unpacker.h"
#include "picture.h"
#include "rle_unpack.h"
#include "uart.h"

/* Sound arrays (header, then tokens) and cuts of them. */
static const unsigned char empty_tokens[] PROGMEM = {0, 0, 0, 0};
static const unsigned char literal_zero_run[] PROGMEM = {7, 0, 0, 0, 'a', 0, 0, 0, 3, 'z', 0, 0};
/* 256 + 43 + 1 bytes: the longest run, where a capacity of 256 matters. */
static const unsigned char three_hundred[] PROGMEM = {44, 1, 0, 0, 0, 255, 'q', 0, 42, 'r', 's'};

struct flash_case {
    const unsigned char *packed_P; /* null: no array at all */
    size_t length;
};

static const struct flash_case cases[] PROGMEM = {
    {NULL, 0},
    {empty_tokens, 0},
    {empty_tokens, sizeof empty_tokens},
    {literal_zero_run, sizeof literal_zero_run},
    {literal_zero_run, sizeof literal_zero_run - 1},
    {three_hundred, sizeof three_hundred},
    {three_hundred, sizeof three_hundred - 1},
    {picture, PICTURE_SIZE},
    {picture, PICTURE_SIZE - 1},
};

/* "abc" and a match of 22 bytes 3 back, then 5 literals: 30 bytes. */
static const unsigned char abc_lz4[] PROGMEM = {30, 0, 0,    0x80, 0x3f, 'a', 'b', 'c', 3,
                                                0,  3, 0x50, 'x',  'y',  'z', 'z', 'y'};

static const unsigned int capacities[] PROGMEM = {0, 1, 2, 3, 6, 7, 255, 256, 257, 299, 300, 512};

#define OUT_SIZE 512
static unsigned char in_ram[PICTURE_SIZE];
static unsigned char out_from_ram[OUT_SIZE];
static unsigned char out_from_flash[OUT_SIZE];

static void clear_outputs(void) {
    memset(out_from_ram, 0xA5, sizeof out_from_ram);
    memset(out_from_flash, 0xA5, sizeof out_from_flash);
}

static int unpack_agrees(const unsigned char *packed_P, const unsigned char *packed, size_t length,
                         size_t capacity) {
    long from_ram;
    long from_flash;
    clear_outputs();
    from_ram = rle_unpack(packed, length, out_from_ram, capacity);
    from_flash = rle_unpack_P(packed_P, length, out_from_flash, capacity);
    /* What a failing call wrote means nothing. */
    return from_ram == from_flash &&
           rle_unpacked_size(packed, length) == rle_unpacked_size_P(packed_P, length) &&
           (from_ram < 0 || memcmp(out_from_ram, out_from_flash, OUT_SIZE) == 0);
}

/* Every call until the reader from RAM has ended, and one call more: each
 * gives the same result from flash, and the same bytes when it succeeds. */
static int readers_agree(const unsigned char *packed_P, const unsigned char *packed, size_t length,
                         size_t capacity) {
    rle_reader reader;
    rle_reader_P reader_P;
    long from_ram;
    long from_flash;
    int after_end = 0;
    rle_reader_init(&reader, packed, length);
    rle_reader_init_P(&reader_P, packed_P, length);
    while (after_end < 2) {
        clear_outputs();
        from_ram = rle_read(&reader, out_from_ram, capacity);
        from_flash = rle_read_P(&reader_P, out_from_flash, capacity);
        if (from_ram != from_flash ||
            (from_ram > 0 && memcmp(out_from_ram, out_from_flash, (size_t)from_ram) != 0)) {
            return 0;
        }
        if (from_ram <= 0) {
            ++after_end;
        }
    }
    return 1;
}

/* Says on UART0 which case differs where. */
static void report(const char *kind_P, unsigned int at, size_t capacity) {
    uart_write_P(PSTR("FAIL: "));
    uart_write_P(kind_P);
    uart_write_P(PSTR(" case "));
    uart_write_number(at);
    uart_write_P(PSTR(" differs from flash at capacity "));
    uart_write_number((long)capacity);
    uart_write_P(PSTR("\n"));
}

/* Both checks at every capacity. */
static int agree(const unsigned char *packed_P, size_t length, const char *kind_P, unsigned int at) {
    const unsigned char *packed = packed_P == NULL ? NULL : in_ram;
    unsigned int c;
    int matches = 1;
    memcpy_P(in_ram, packed_P, length);
    for (c = 0; c < sizeof capacities / sizeof capacities[0]; ++c) {
        const size_t capacity = pgm_read_word(&capacities[c]);
        if (!unpack_agrees(packed_P, packed, length, capacity) ||
            !readers_agree(packed_P, packed, length, capacity)) {
            report(kind_P, at, capacity);
            matches = 0;
        }
    }
    return matches;
}

/* rle_lz4_unpack_P from flash and rle_lz4_unpack from a copy in RAM give
 * the result expected, the same bytes when they succeed, and nothing past
 * capacity. */
static int lz4_agrees(const unsigned char *packed_P, size_t length, size_t capacity, long expected) {
    long from_ram;
    long from_flash;
    memcpy_P(in_ram, packed_P, length);
    clear_outputs();
    from_ram = rle_lz4_unpack(in_ram, length, out_from_ram, capacity);
    from_flash = rle_lz4_unpack_P(packed_P, length, out_from_flash, capacity);
    return from_ram == expected && from_flash == expected && out_from_ram[capacity] == 0xA5 &&
           out_from_flash[capacity] == 0xA5 && memcmp(out_from_ram, out_from_flash, OUT_SIZE) == 0;
}

static int lz4_matches(void) {
    unsigned int at;
    int matches = 1;
    for (at = 0; at < DAMAGED_LZ4_ARRAY_COUNT; ++at) {
        if (!lz4_agrees(damaged_lz4_arrays[at].bytes, pgm_read_byte(&damaged_lz4_arrays[at].size),
                        pgm_read_byte(&damaged_lz4_arrays[at].capacity), -1)) {
            report(PSTR("damaged LZ4"), at, pgm_read_byte(&damaged_lz4_arrays[at].capacity));
            matches = 0;
        }
    }
    for (at = 29; at <= 31; ++at) {
        if (!lz4_agrees(abc_lz4, sizeof abc_lz4, at, at < 30 ? -1 : 30)) {
            report(PSTR("sound LZ4"), 0, at);
            matches = 0;
        }
    }
    return matches;
}

int flash_unpacker_matches(void) {
    unsigned int at;
    int matches = 1;
    for (at = 0; at < sizeof cases / sizeof cases[0]; ++at) {
        struct flash_case one;
        memcpy_P(&one, &cases[at], sizeof one);
        matches &= agree(one.packed_P, one.length, PSTR("sound"), at);
    }
    for (at = 0; at < DAMAGED_ARRAY_COUNT; ++at) {
        matches &=
            agree(damaged_arrays[at].bytes, pgm_read_byte(&damaged_arrays[at].size), PSTR("damaged"), at);
    }
    return lz4_matches() && matches;
}
