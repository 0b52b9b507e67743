/* A program with no .bss of its own, which with CALL calls rle_unpack on the
 * mixed asset of asset.h and without it touches the same arrays: what the
 * call adds counts anything the unpacker brings in, such as avr-libc's
 * clearing of a .bss. Built without rle_unpack.c when CALL is 0. Plain C89. */
#include "asset.h"
#include "rle_unpack.h"

unsigned char out[ASSET_SIZE] = {1};
volatile long result = 1;

int main(void) {
#if CALL
    result = rle_unpack(asset_packed, sizeof asset_packed, out, sizeof out);
#else
    result = asset_packed[0] + out[0];
#endif
    return 0;
}
