/* The unpacker for arrays in AVR program memory (see rle_unpack.h): the
 * functions of rle_unpack.c step for step, reading the packed bytes with
 * pgm_read_byte, so that an array gives the same results from flash as from
 * RAM. Compiled only for AVR. */
#include "rle_unpack.h"

#define RLE_HEADER_SIZE 4

long rle_unpacked_size_P(const unsigned char *packed_P, size_t packed_len) {
    unsigned long length = 0;
    int at = RLE_HEADER_SIZE;
    if (packed_P == NULL || packed_len < RLE_HEADER_SIZE) {
        return -1;
    }
    while (at-- > 0) {
        length = length << 8 | pgm_read_byte(packed_P + at);
    }
    /* The sign bit of the 32-bit length. */
    if (length > 0x7FFFFFFFUL) {
        return -1;
    }
    return (long)length;
}

void rle_reader_init_P(rle_reader_P *reader, const unsigned char *packed_P, size_t packed_len) {
    const long length = rle_unpacked_size_P(packed_P, packed_len);
    if (reader == NULL) {
        return;
    }
    reader->packed_P = packed_P;
    reader->packed_len = packed_len;
    reader->next = RLE_HEADER_SIZE;
    reader->undecoded = length < 0 ? 0 : (unsigned long)length;
    reader->run = 0;
    reader->value = 0;
    reader->damaged = length < 0;
}

static long rle_reader_fail_P(rle_reader_P *reader) {
    reader->damaged = 1;
    return -1;
}

/* Takes the token at reader->next into reader->run and reader->value and
 * counts its bytes off reader->undecoded; 0 when the token is cut short by
 * the end of the array or makes more bytes than the header has left. */
static int rle_take_token_P(rle_reader_P *reader) {
    const unsigned char *at = reader->packed_P + reader->next;
    const size_t left = reader->packed_len - reader->next;
    unsigned int run = 1;
    unsigned char value = pgm_read_byte(at);
    size_t length = 1;
    if (value == 0) {
        if (left < 2) {
            return 0; /* a lone 0 at the end */
        }
        value = pgm_read_byte(at + 1);
        length = 2;
        if (value != 0) {
            if (left < 3) {
                return 0; /* 0 and a count without its value */
            }
            run = value + 1U;
            value = pgm_read_byte(at + 2);
            length = 3;
        }
    }
    if (run > reader->undecoded) {
        return 0; /* more bytes than the header says */
    }
    reader->undecoded -= run;
    reader->run = run;
    reader->value = value;
    reader->next += length;
    return 1;
}

/* The longest run one token makes. */
#define RLE_LONGEST_RUN 256

/* The order of rle_read's steps, so that damage shows at the same call. */
long rle_read_P(rle_reader_P *reader, unsigned char *out, size_t capacity) {
    size_t written = 0;
    if (reader == NULL || out == NULL || capacity == 0 || reader->damaged) {
        return -1;
    }
    for (;;) {
        /* What fits of the current run. */
        while (written < capacity && reader->run > 0) {
            out[written++] = reader->value;
            --reader->run;
        }
        if (written == capacity) {
            break;
        }
        /* Whole tokens while they surely fit. */
        while (written < capacity && reader->next < reader->packed_len) {
            const unsigned char first = pgm_read_byte(reader->packed_P + reader->next);
            if (first != 0 && reader->undecoded != 0) {
                out[written++] = first;
                ++reader->next;
                --reader->undecoded;
            } else if (capacity - written < RLE_LONGEST_RUN) {
                break; /* a run that may not fit */
            } else if (!rle_take_token_P(reader)) {
                return rle_reader_fail_P(reader);
            } else {
                while (reader->run > 0) {
                    out[written++] = reader->value;
                    --reader->run;
                }
            }
        }
        if (reader->next == reader->packed_len) {
            if (reader->undecoded != 0) {
                return rle_reader_fail_P(reader); /* fewer bytes than the header says */
            }
            break;
        }
        if (written == capacity) {
            break;
        }
        /* A token that may not fit. */
        if (!rle_take_token_P(reader)) {
            return rle_reader_fail_P(reader);
        }
    }
    return (long)written;
}

long rle_unpack_P(const unsigned char *packed_P, size_t packed_len, unsigned char *out, size_t capacity) {
    const long length = rle_unpacked_size_P(packed_P, packed_len);
    rle_reader_P reader;
    unsigned char beyond;
    if (length < 0 || (unsigned long)length > capacity || (out == NULL && length > 0)) {
        return -1;
    }
    rle_reader_init_P(&reader, packed_P, packed_len);
    if (length > 0 && rle_read_P(&reader, out, (size_t)length) != length) {
        return -1;
    }
    if (rle_read_P(&reader, &beyond, 1) != 0) {
        return -1; /* more bytes than the header says */
    }
    return length;
}
