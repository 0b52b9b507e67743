/* The first source that uses the arrays: unpacks the packed picture, from
 * program memory on AVR. */
#include "firmware.h"
#include "picture.h"
#include "rle_unpack.h"

/* Known at compile time: no guessing of the unpacked length. */
static unsigned char picture_text[PICTURE_UNPACKED_SIZE];

const unsigned char *unpack_picture(void) {
#ifdef __AVR__
    const long size = rle_unpack_P(picture, PICTURE_SIZE, picture_text, sizeof picture_text);
#else
    const long size = rle_unpack(picture, PICTURE_SIZE, picture_text, sizeof picture_text);
#endif
    return size == PICTURE_UNPACKED_SIZE ? picture_text : NULL;
}
