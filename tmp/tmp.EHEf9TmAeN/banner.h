/* banner: packed from banner.txt by rlearray. Made by the build: do not edit. */
#ifndef RLEARRAY_EMBEDDED_BANNER_H
#define RLEARRAY_EMBEDDED_BANNER_H

/* The number of values in banner. */
#define BANNER_SIZE 72
/* The number of bytes it unpacks to. */
#define BANNER_UNPACKED_SIZE 325

#ifdef __AVR__
/* In program memory: read with pgm_read_byte, memcpy_P or rle_unpack_P. */
#include <avr/pgmspace.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

extern const unsigned char banner[BANNER_SIZE]
#ifdef __AVR__
    PROGMEM
#endif
;

#ifdef __cplusplus
}
#endif

#endif
