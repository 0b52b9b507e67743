/* The unpacker's _P functions give, from program memory, what the plain ones
 * give from a copy in RAM, at every capacity: the same results and bytes for
 * sound arrays, and a failure for damaged ones (a reader may come upon the
 * damage a call sooner than the other). */
#include <avr/pgmspace.h>
#include <string.h>

#include "flash_unpacker.h"
#include "picture.h"
#include "rle_unpack.h"
#include "uart.h"

/* Header (length, least significant byte first), then tokens. */
static const unsigned char empty_tokens[] PROGMEM = {0, 0, 0, 0};
static const unsigned char cut_header[] PROGMEM = {5, 0, 0};
static const unsigned char negative_length[] PROGMEM = {1, 0, 0, 0x80, 'a'};
static const unsigned char fewer_than_announced[] PROGMEM = {5, 0, 0, 0, 'a', 'b'};
static const unsigned char more_than_announced[] PROGMEM = {1, 0, 0, 0, 'a', 'b'};
static const unsigned char token_past_empty_length[] PROGMEM = {0, 0, 0, 0, 'a'};
static const unsigned char lone_zero_at_end[] PROGMEM = {2, 0, 0, 0, 'a', 0};
static const unsigned char count_without_value[] PROGMEM = {10, 0, 0, 0, 0, 9};
static const unsigned char run_past_length[] PROGMEM = {3, 0, 0, 0, 0, 9, 'x'};
static const unsigned char literal_zero_run[] PROGMEM = {7, 0, 0, 0, 'a', 0, 0, 0, 3, 'z', 0, 0};
/* 256 + 43 + 1 bytes: the longest run, where a capacity of 256 matters. */
static const unsigned char three_hundred[] PROGMEM = {44, 1, 0, 0, 0, 255, 'q', 0, 42, 'r', 's'};
static const unsigned char too_large[] PROGMEM = {0xff, 0xff, 0xff, 0x7f, 'a'};

struct flash_case {
    const unsigned char *packed_P; /* null: no array at all */
    size_t length;
};

static const struct flash_case cases[] PROGMEM = {
    {NULL, 0},
    {empty_tokens, 0},
    {empty_tokens, sizeof empty_tokens},
    {cut_header, sizeof cut_header},
    {negative_length, sizeof negative_length},
    {fewer_than_announced, sizeof fewer_than_announced},
    {more_than_announced, sizeof more_than_announced},
    {token_past_empty_length, sizeof token_past_empty_length},
    {lone_zero_at_end, sizeof lone_zero_at_end},
    {count_without_value, sizeof count_without_value},
    {run_past_length, sizeof run_past_length},
    {literal_zero_run, sizeof literal_zero_run},
    {literal_zero_run, sizeof literal_zero_run - 1},
    {three_hundred, sizeof three_hundred},
    {three_hundred, sizeof three_hundred - 1},
    {too_large, sizeof too_large},
    {picture, PICTURE_SIZE},
    {picture, PICTURE_SIZE - 1},
};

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

/* Every call until both readers have ended, and one call more. While both
 * deliver, they deliver the same; one that ends first must end in damage, and
 * then the other must too. */
static int readers_agree(const unsigned char *packed_P, const unsigned char *packed, size_t length,
                         size_t capacity) {
    rle_reader reader;
    rle_reader_P reader_P;
    long from_ram;
    long from_flash;
    rle_reader_init(&reader, packed, length);
    rle_reader_init_P(&reader_P, packed_P, length);
    do {
        clear_outputs();
        from_ram = rle_read(&reader, out_from_ram, capacity);
        from_flash = rle_read_P(&reader_P, out_from_flash, capacity);
        if (from_ram > 0 && from_flash > 0 &&
            (from_ram != from_flash || memcmp(out_from_ram, out_from_flash, (size_t)from_ram) != 0)) {
            return 0;
        }
    } while (from_ram > 0 && from_flash > 0);
    if ((from_ram == 0 && from_flash != 0) || (from_flash == 0 && from_ram != 0)) {
        return 0;
    }
    while (from_ram > 0) {
        from_ram = rle_read(&reader, out_from_ram, capacity);
    }
    while (from_flash > 0) {
        from_flash = rle_read_P(&reader_P, out_from_flash, capacity);
    }
    return from_ram == from_flash &&
           rle_read(&reader, out_from_ram, capacity) == rle_read_P(&reader_P, out_from_flash, capacity);
}

int flash_unpacker_matches(void) {
    unsigned int at;
    int matches = 1;
    for (at = 0; at < sizeof cases / sizeof cases[0]; ++at) {
        struct flash_case one;
        const unsigned char *packed;
        unsigned int c;
        memcpy_P(&one, &cases[at], sizeof one);
        memcpy_P(in_ram, one.packed_P, one.length);
        packed = one.packed_P == NULL ? NULL : in_ram;
        for (c = 0; c < sizeof capacities / sizeof capacities[0]; ++c) {
            const size_t capacity = pgm_read_word(&capacities[c]);
            if (!unpack_agrees(one.packed_P, packed, one.length, capacity) ||
                !readers_agree(one.packed_P, packed, one.length, capacity)) {
                uart_write_P(PSTR("FAIL: case "));
                uart_write_number(at);
                uart_write_P(PSTR(" differs from flash at capacity "));
                uart_write_number((long)capacity);
                uart_write_P(PSTR("\n"));
                matches = 0;
            }
        }
    }
    return matches;
}
