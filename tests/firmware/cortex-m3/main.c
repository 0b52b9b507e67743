/* Unpacks the packed picture into a buffer of PICTURE_UNPACKED_SIZE and
 * compares it with the raw one; the arrays stay in flash. */
#include "firmware.h"
#include "picture.h"
#include "semihosting.h"

int main(void) {
    const unsigned char *unpacked = unpack_picture();
    if (unpacked == NULL) {
        semihost_write("FAIL: the packed picture did not unpack\n");
        return 1;
    }
    if (!same_as_raw_picture(unpacked, PICTURE_UNPACKED_SIZE)) {
        semihost_write("FAIL: the unpacked picture differs from the raw one\n");
        return 1;
    }
    semihost_write("PASS: the picture unpacked from flash equals the raw one\n");
    return 0;
}
