/* motto: the bytes of motto.txt, by rawarray. Made by the build: do not edit. */
/* The array is defined once, in motto.array.c, which the build compiles in;
 * this file, for sources that take it in with #include "motto.c", declares it. */
#include "motto.h"
