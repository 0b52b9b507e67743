/* picture_raw: the bytes of picture.txt, by rawarray. Made by the build: do not edit. */
/* The array is defined once, in picture_raw.array.c, which the build compiles in;
 * this file, for sources that take it in with #include "picture_raw.c", declares it. */
#include "picture_raw.h"
