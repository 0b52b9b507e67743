/* What the firmwares share: the picture, packed and as it is, used from two
 * sources through the headers that the build makes for the arrays. */
#ifndef FIRMWARE_H
#define FIRMWARE_H

#include <stddef.h>

/* The picture unpacked into a buffer of PICTURE_UNPACKED_SIZE bytes, or
 * NULL when it did not unpack to that many. */
const unsigned char *unpack_picture(void);

/* Whether bytes, size of them, are the picture as it is. */
int same_as_raw_picture(const unsigned char *bytes, size_t size);

#endif
