/* picture: packed from picture.txt by rlearray. Made by the build: do not edit. */
#ifndef RLEARRAY_EMBEDDED_PICTURE_H
#define RLEARRAY_EMBEDDED_PICTURE_H

/* The number of values in picture. */
#define PICTURE_SIZE 806
/* The number of bytes it unpacks to. */
#define PICTURE_UNPACKED_SIZE 3012

#ifdef __AVR__
/* In program memory: read with pgm_read_byte, memcpy_P or rle_unpack_P. */
#include <avr/pgmspace.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

extern const unsigned char picture[PICTURE_SIZE]
#ifdef __AVR__
    PROGMEM
#endif
;

#ifdef __cplusplus
}
#endif

#endif
