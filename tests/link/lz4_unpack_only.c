/* Calls rle_lz4_unpack and nothing else of the unpacker: linked with
 * --gc-sections, the program holds none of the run-length functions. */
#include "rle_unpack.h"

static const unsigned char packed[] = {0, 0, 0, 0x80, 0};

int main(void) {
    unsigned char out[1];
    return rle_lz4_unpack(packed, sizeof packed, out, sizeof out) == 0 ? 0 : 1;
}
