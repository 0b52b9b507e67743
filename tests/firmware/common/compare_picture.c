/* The second source that uses the arrays: compares with the raw picture,
 * read from program memory on AVR. */
#include <string.h>

#include "firmware.h"
#include "picture.h"
#include "picture_raw.h"

/* The two constants of one file agree, checked by the compiler. */
typedef char unpacked_size_is_the_file_size[PICTURE_UNPACKED_SIZE == PICTURE_RAW_SIZE ? 1 : -1];

int same_as_raw_picture(const unsigned char *bytes, size_t size) {
    if (size != sizeof picture_raw) {
        return 0;
    }
#ifdef __AVR__
    return memcmp_P(bytes, picture_raw, size) == 0;
#else
    return memcmp(bytes, picture_raw, size) == 0;
#endif
}
