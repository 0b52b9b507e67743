/* Takes the arrays in through their headers and checks the sizes these give
 * at compile time against the arrays, and the alignment asked for. */
#include <stdio.h>

#include "banner.h"
#include "motto.h"
#include "rle_unpack.h"

/* Known at compile time: a buffer of exactly the unpacked length. */
static unsigned char unpacked_banner[BANNER_UNPACKED_SIZE];

int main(void) {
    const int sizes_agree =
        sizeof banner == BANNER_SIZE && sizeof motto == MOTTO_SIZE &&
        rle_unpacked_size(banner, BANNER_SIZE) == BANNER_UNPACKED_SIZE &&
        rle_unpack(banner, BANNER_SIZE, unpacked_banner, sizeof unpacked_banner) == BANNER_UNPACKED_SIZE;
    if (!sizes_agree) {
        (void)fputs("the headers' sizes differ from the arrays\n", stderr);
        return 1;
    }
    if ((unsigned long)motto % 64 != 0) {
        (void)fputs("motto is not aligned to 64 bytes\n", stderr);
        return 1;
    }
    printf("banner: %d bytes for %d, motto: %d bytes\n", BANNER_SIZE, BANNER_UNPACKED_SIZE, MOTTO_SIZE);
    return 0;
}
