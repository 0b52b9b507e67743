/* picture_raw: the bytes of picture.txt, by rawarray. Made by the build: do not edit. */
#ifndef RLEARRAY_EMBEDDED_PICTURE_RAW_H
#define RLEARRAY_EMBEDDED_PICTURE_RAW_H

/* The number of values in picture_raw. */
#define PICTURE_RAW_SIZE 3012

#ifdef __AVR__
/* In program memory: read with pgm_read_byte, memcpy_P or rle_unpack_P. */
#include <avr/pgmspace.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

extern const unsigned char picture_raw[PICTURE_RAW_SIZE]
#ifdef __AVR__
    PROGMEM
#endif
;

#ifdef __cplusplus
}
#endif

#endif
