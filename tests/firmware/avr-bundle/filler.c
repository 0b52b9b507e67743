/* Flash ahead of the bundle, so that it lies beyond the first 64 KiB. */
#include <avr/pgmspace.h>

__attribute__((used)) const unsigned char filler_1[30000] PROGMEM = {1};
__attribute__((used)) const unsigned char filler_2[30000] PROGMEM = {1};
__attribute__((used)) const unsigned char filler_3[30000] PROGMEM = {1};
