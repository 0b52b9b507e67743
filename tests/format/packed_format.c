#include "packed_format.h"

long packed_length(const unsigned char *packed, unsigned long size) {
    unsigned long length;
    if (size < PACKED_HEADER_SIZE) {
        return -1;
    }
    length = (unsigned long)packed[0] | (unsigned long)packed[1] << 8 | (unsigned long)packed[2] << 16 |
             (unsigned long)packed[3] << 24;
    if (length > 0x7fffffffUL) {
        return -1;
    }
    return (long)length;
}

long packed_decode(const unsigned char *packed, unsigned long size, unsigned char *out,
                   unsigned long capacity) {
    const long length = packed_length(packed, size);
    unsigned long at = PACKED_HEADER_SIZE;
    unsigned long written = 0;
    if (length < 0 || (unsigned long)length > capacity) {
        return -1;
    }
    while (at < size) {
        /* A byte other than 0 stands for itself; 0,0 for one zero; 0,n,v for n + 1 bytes v. */
        unsigned long count = 1;
        unsigned char value = packed[at];
        if (value != 0) {
            at += 1;
        } else if (at + 1 < size && packed[at + 1] == 0) {
            at += 2;
        } else if (at + 2 < size) {
            count = packed[at + 1] + 1UL;
            value = packed[at + 2];
            at += 3;
        } else {
            return -1;
        }
        if (count > (unsigned long)length - written) {
            return -1;
        }
        for (; count > 0; --count) {
            out[written++] = value;
        }
    }
    return written == (unsigned long)length ? length : -1;
}
