/*
 * Reads the packed form: a four-byte header giving the unpacked length, low byte first, then
 * tokens that each make one or more bytes. packed_length checks the header, packed_prefix walks
 * the tokens and writes what they make until the first fault, and packed_decode refuses a length
 * beyond capacity before handing the work to packed_prefix.
 */
#include "packed_format.h"

long packed_length(const unsigned char *packed, unsigned long size) {
    unsigned long length;
    if (size < PACKED_HEADER_SIZE) {
        return -1;
    }
    length = (unsigned long)packed[0] | (unsigned long)packed[1] << 8 | (unsigned long)packed[2] << 16 |
             (unsigned long)packed[3] << 24;
    /* A header with its top bit set stands for a negative signed 32-bit length, so it is rejected;
       the cast to long below then never overflows. */
    if (length > 0x7fffffffUL) {
        return -1;
    }
    return (long)length;
}

unsigned long packed_prefix(const unsigned char *packed, unsigned long size, unsigned char *out,
                            unsigned long capacity, int *well_formed) {
    const long length = packed_length(packed, size);
    unsigned long at = PACKED_HEADER_SIZE;
    unsigned long written = 0;
    *well_formed = 0;
    if (length < 0) {
        return 0;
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
            /* Here packed[at + 1] cannot be 0, since that case took the branch above, so n is 1 to
               255 and a run makes 2 to 256 bytes; 0, 4, 7 makes five 7s. */
            count = packed[at + 1] + 1UL;
            value = packed[at + 2];
            at += 3;
        } else {
            return written;
        }
        /* Written never exceeds the length or the capacity, so neither subtraction can wrap. */
        if (count > (unsigned long)length - written || count > capacity - written) {
            return written;
        }
        for (; count > 0; --count) {
            out[written++] = value;
        }
    }
    *well_formed = written == (unsigned long)length;
    return written;
}

long packed_decode(const unsigned char *packed, unsigned long size, unsigned char *out,
                   unsigned long capacity) {
    const long length = packed_length(packed, size);
    int well_formed;
    if (length < 0 || (unsigned long)length > capacity) {
        return -1;
    }
    (void)packed_prefix(packed, size, out, capacity, &well_formed);
    /* The length is returned only when the tokens made exactly that many bytes. */
    return well_formed ? length : -1;
}
