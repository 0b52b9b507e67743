/* Unpacks the arrays that rlearray writes.
 *
 * The packed form: a 4-byte length, signed, least significant byte first,
 * then tokens up to the end of the array. A byte 1 to 255 stands for itself;
 * 0, 0 stands for one zero byte; 0, n, v (n from 1 to 255) stands for n + 1
 * bytes of value v.
 *
 * Plain C (C89 and later, or C++), no allocation, no I/O. */
#ifndef RLE_UNPACK_H
#define RLE_UNPACK_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The unpacked length stored in the header, or a negative value when fewer
 * than 4 bytes are given or the stored length is negative. */
long rle_unpacked_size(const unsigned char *packed, size_t packed_len);

/* Unpacks packed into out and returns the number of bytes written, which
 * equals the header's length. Returns a negative value, having written
 * nothing past capacity, when the header is missing or negative, when its
 * length exceeds capacity, when a token is cut short at the end, or when the
 * tokens unpack to more or fewer bytes than the header says. Never reads past
 * packed_len or writes past capacity, whatever the bytes. */
long rle_unpack(const unsigned char *packed, size_t packed_len, unsigned char *out,
                size_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* RLE_UNPACK_H */
