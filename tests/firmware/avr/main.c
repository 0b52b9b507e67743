/* Unpacks the packed picture from program memory into a buffer of
 * PICTURE_UNPACKED_SIZE, compares it with the raw one, checks the _P
 * unpacker against the plain one, and says PASS or FAIL on UART0. */
#include <avr/pgmspace.h>
#include <stddef.h>

#include "firmware.h"
#include "flash_unpacker.h"
#include "picture.h"
#include "uart.h"

int main(void) {
    const unsigned char *unpacked;
    int passed = 1;
    uart_start();
    unpacked = unpack_picture();
    if (unpacked == NULL) {
        uart_write_P(PSTR("FAIL: the packed picture did not unpack\n"));
        passed = 0;
    } else if (!same_as_raw_picture(unpacked, PICTURE_UNPACKED_SIZE)) {
        uart_write_P(PSTR("FAIL: the unpacked picture differs from the raw one\n"));
        passed = 0;
    }
    if (!flash_unpacker_matches()) {
        passed = 0;
    }
    if (passed) {
        uart_write_P(PSTR("PASS: the picture unpacked from program memory equals the raw one\n"));
    }
    stop();
    return 0;
}
