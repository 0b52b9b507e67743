#include "rle_unpack.h"

#define RLE_HEADER_SIZE 4

long rle_unpacked_size(const unsigned char *packed, size_t packed_len) {
    unsigned long length;
    if (packed == NULL || packed_len < RLE_HEADER_SIZE) {
        return -1;
    }
    length = (unsigned long)packed[0] | (unsigned long)packed[1] << 8 | (unsigned long)packed[2] << 16 |
             (unsigned long)packed[3] << 24;
    /* The sign bit of the 32-bit length. */
    if (length > 0x7FFFFFFFUL) {
        return -1;
    }
    return (long)length;
}

void rle_reader_init(rle_reader *reader, const unsigned char *packed, size_t packed_len) {
    const long length = rle_unpacked_size(packed, packed_len);
    if (reader == NULL) {
        return;
    }
    reader->packed = packed;
    reader->packed_len = packed_len;
    reader->next = RLE_HEADER_SIZE;
    reader->undecoded = length < 0 ? 0 : (unsigned long)length;
    reader->run = 0;
    reader->value = 0;
    reader->damaged = length < 0;
}

static long rle_reader_fail(rle_reader *reader) {
    reader->damaged = 1;
    return -1;
}

/* Takes the token at *next into *run and *value and counts its bytes off
 * *undecoded; 0 when the token is cut short by the end of the array or makes
 * more bytes than the header has left. */
static int rle_take_token(const unsigned char *packed, size_t packed_len, size_t *next,
                          unsigned long *undecoded, unsigned int *run, unsigned char *value) {
    const size_t at = *next;
    if (packed[at] != 0) {
        *run = 1;
        *value = packed[at];
        *next = at + 1;
    } else {
        if (packed_len - at < 2) {
            return 0; /* a lone 0 at the end */
        }
        if (packed[at + 1] == 0) {
            *run = 1;
            *value = 0;
            *next = at + 2;
        } else if (packed_len - at < 3) {
            return 0; /* 0 and a count without its value */
        } else {
            *run = packed[at + 1] + 1U;
            *value = packed[at + 2];
            *next = at + 3;
        }
    }
    if (*run > *undecoded) {
        return 0; /* more bytes than the header says */
    }
    *undecoded -= *run;
    return 1;
}

/* The longest run one token makes. */
#define RLE_LONGEST_RUN 256

long rle_read(rle_reader *reader, unsigned char *out, size_t capacity) {
    const unsigned char *packed;
    size_t packed_len;
    size_t next;
    unsigned long undecoded;
    unsigned int run;
    unsigned char value;
    size_t written = 0;
    if (reader == NULL || out == NULL || capacity == 0 || reader->damaged) {
        return -1;
    }
    /* Kept in locals for the loop, stored back once. */
    packed = reader->packed;
    packed_len = reader->packed_len;
    next = reader->next;
    undecoded = reader->undecoded;
    run = reader->run;
    value = reader->value;
    for (;;) {
        /* What fits of the current run: one that an earlier call cut, or the
         * one taken at the loop's end. */
        size_t piece = capacity - written < run ? capacity - written : run;
        run -= (unsigned int)piece;
        while (piece-- > 0) {
            out[written++] = value;
        }
        if (written == capacity) {
            break;
        }
        /* Whole tokens while they surely fit: the fast path. */
        while (written < capacity && next < packed_len) {
            if (packed[next] != 0 && undecoded != 0) {
                /* A literal, the most common token, the short way. */
                out[written++] = packed[next++];
                --undecoded;
            } else if (capacity - written < RLE_LONGEST_RUN) {
                break; /* a run that may not fit */
            } else if (!rle_take_token(packed, packed_len, &next, &undecoded, &run, &value)) {
                return rle_reader_fail(reader);
            } else {
                while (run > 0) {
                    out[written++] = value;
                    --run;
                }
            }
        }
        if (next == packed_len) {
            if (undecoded != 0) {
                return rle_reader_fail(reader); /* fewer bytes than the header says */
            }
            break;
        }
        if (written == capacity) {
            break;
        }
        /* A token that may not fit. */
        if (!rle_take_token(packed, packed_len, &next, &undecoded, &run, &value)) {
            return rle_reader_fail(reader);
        }
    }
    reader->next = next;
    reader->undecoded = undecoded;
    reader->run = run;
    reader->value = value;
    return (long)written;
}

/* On the reader: one whole piece, then a probe that the tokens end there. */
long rle_unpack(const unsigned char *packed, size_t packed_len, unsigned char *out, size_t capacity) {
    const long length = rle_unpacked_size(packed, packed_len);
    rle_reader reader;
    unsigned char beyond;
    if (length < 0 || (unsigned long)length > capacity || (out == NULL && length > 0)) {
        return -1;
    }
    rle_reader_init(&reader, packed, packed_len);
    if (length > 0 && rle_read(&reader, out, (size_t)length) != length) {
        return -1;
    }
    if (rle_read(&reader, &beyond, 1) != 0) {
        return -1; /* more bytes than the header says */
    }
    return length;
}
