/* Streams a logo that the build packed into the program with rlearray to
 * standard output through a 64-byte buffer, the way a small machine passes
 * packed data on to a display or a port without room for all of it. */
#include <stdio.h>

#include "rle_unpack.h"
#include "packed_logo.c"

int main(void) {
    unsigned char piece[64];
    rle_reader reader;
    long count;
    rle_reader_init(&reader, packed_logo, sizeof packed_logo);
    while ((count = rle_read(&reader, piece, sizeof piece)) > 0) {
        if (fwrite(piece, 1, (size_t)count, stdout) != (size_t)count) {
            return 1;
        }
    }
    if (count < 0) {
        (void)fputs("the packed logo is damaged\n", stderr);
        return 1;
    }
    return fflush(stdout) != 0;
}
