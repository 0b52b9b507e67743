/* Flash ahead of the bundle, so that it lies beyond the first 64 KiB. */
#include <avr/pgmspace.h>

#define FILLER(name) __attribute__((used)) const unsigned char name[30000] PROGMEM = {1}
FILLER(filler_1);
FILLER(filler_2);
FILLER(filler_3);
