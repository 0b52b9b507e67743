/* The LZ4 unpacker for arrays in AVR program memory (see rle_unpack.h): the
 * code of rle_lz4_unpack.c built a second time, its packed bytes read with
 * pgm_read_byte and its function named rle_lz4_unpack_P, so that an array
 * gives the same results from flash as from RAM, damage included. For AVR
 * only; elsewhere (an Arduino library compiles every source for every board)
 * it holds nothing. */
#ifdef __AVR__
#define RLE_FROM_PROGRAM_MEMORY 1
#include "rle_lz4_unpack.c"
#else
#include "rle_unpack.h" /* C wants a translation unit to declare something. */
#endif
