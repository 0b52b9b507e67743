/* The packed form read plainly from its description in README.md, for the
   tests to hold the packer and the unpacker against. One decoder for the unit
   tests, the fuzz targets and the programs that check generated arrays, which
   compile it as strict C89 for the machine under test. */
#ifndef PACKED_FORMAT_H
#define PACKED_FORMAT_H

#ifdef __cplusplus
extern "C" {
#endif

/* The header: the unpacked length, signed 32-bit, least significant byte first. */
#define PACKED_HEADER_SIZE 4

/* The length the header of an array of size bytes gives, or -1 when the array
   is shorter than the header or the length is negative. */
long packed_length(const unsigned char *packed, unsigned long size);

/* Writes the bytes that the tokens of an array of size bytes make into out,
   which has room for capacity bytes, up to the first fault: a token cut short
   by the end of the array, or one that makes more bytes than the header's
   length or the capacity leaves. Returns how many it wrote; *well_formed is
   1 when the array has a header, every token was taken and they made exactly
   the header's length, else 0 (with a capacity below the length, 0). */
unsigned long packed_prefix(const unsigned char *packed, unsigned long size, unsigned char *out,
                            unsigned long capacity, int *well_formed);

/* Unpacks an array of size bytes into out, which has room for capacity bytes:
   the number of bytes written, or -1 when the array is not well formed (no
   whole header, a negative length, a token cut short by the end of the array,
   tokens that stand for more or fewer bytes than the header's length) or its
   length is beyond capacity. */
long packed_decode(const unsigned char *packed, unsigned long size, unsigned char *out,
                   unsigned long capacity);

#ifdef __cplusplus
}
#endif

#endif
