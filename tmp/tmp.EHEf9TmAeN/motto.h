/* motto: the bytes of motto.txt, by rawarray. Made by the build: do not edit. */
#ifndef RLEARRAY_EMBEDDED_MOTTO_H
#define RLEARRAY_EMBEDDED_MOTTO_H

/* The number of values in motto. */
#define MOTTO_SIZE 59

#ifdef __AVR__
/* In program memory: read with pgm_read_byte, memcpy_P or rle_unpack_P. */
#include <avr/pgmspace.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

extern const unsigned char motto[MOTTO_SIZE]
#ifdef __AVR__
    PROGMEM
#endif
;

#ifdef __cplusplus
}
#endif

#endif
