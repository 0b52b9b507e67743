/* picture: packed from picture.txt by rlearray. Made by the build: do not edit. */
/* The array is defined once, in picture.array.c, which the build compiles in;
 * this file, for sources that take it in with #include "picture.c", declares it. */
#include "picture.h"
