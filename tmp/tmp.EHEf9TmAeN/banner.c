/* banner: packed from banner.txt by rlearray. Made by the build: do not edit. */
/* The array is defined once, in banner.array.c, which the build compiles in;
 * this file, for sources that take it in with #include "banner.c", declares it. */
#include "banner.h"
