#include "rle_unpack.h"

#define RLE_HEADER_SIZE 4

long rle_unpacked_size(const unsigned char *packed, size_t packed_len) {
    unsigned long length;
    if (packed == NULL || packed_len < RLE_HEADER_SIZE) {
        return -1;
    }
    length = (unsigned long)packed[0] | (unsigned long)packed[1] << 8 |
             (unsigned long)packed[2] << 16 | (unsigned long)packed[3] << 24;
    /* The sign bit of the 32-bit length. */
    if (length > 0x7FFFFFFFUL) {
        return -1;
    }
    return (long)length;
}

long rle_unpack(const unsigned char *packed, size_t packed_len, unsigned char *out,
                size_t capacity) {
    const long length = rle_unpacked_size(packed, packed_len);
    size_t expected;
    size_t in = RLE_HEADER_SIZE;
    size_t written = 0;
    if (length < 0 || (unsigned long)length > capacity || (out == NULL && length > 0)) {
        return -1;
    }
    expected = (size_t)length;
    while (in < packed_len) {
        size_t run = 1;
        unsigned char value = packed[in];
        if (value != 0) {
            in += 1;
        } else {
            if (packed_len - in < 2) {
                return -1; /* a lone 0 at the end */
            }
            if (packed[in + 1] == 0) {
                in += 2;
            } else {
                if (packed_len - in < 3) {
                    return -1; /* 0 and a count without its value */
                }
                run = (size_t)packed[in + 1] + 1;
                value = packed[in + 2];
                in += 3;
            }
        }
        if (run > expected - written) {
            return -1; /* more bytes than the header says */
        }
        while (run-- > 0) {
            out[written++] = value;
        }
    }
    if (written != expected) {
        return -1; /* fewer bytes than the header says */
    }
    return length;
}
