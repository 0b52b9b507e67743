/* Finds every file of the bundle in program memory by its name, unpacks or
 * copies it from flash, compares it with the bytes it should hold, checks
 * names that are not there, and says PASS or FAIL on UART0. */
#include <avr/pgmspace.h>
#include <stddef.h>
#include <string.h>

#include "assets.h"
#include "uart.h"

/* The file's bytes, as CMakeLists.txt writes them. */
static unsigned char expected_byte(unsigned int i, unsigned int k) {
    unsigned int index;
    if (i % 2 == 0) {
        return (unsigned char)('A' + (i + k / 16) % 7);
    }
    index = (i * 31U + k * 7U) % 62U;
    return (unsigned char)(index < 10 ? '0' + index : index < 36 ? 'A' + index - 10 : 'a' + index - 36);
}

static long expected_length(unsigned int i) { return i == 0 ? 300 : (long)((i * 37UL) % 200); }

/* dir<i % 3>/file<i>.txt */
static void file_name(unsigned int i, char *name) {
    char digits[6];
    int count = 0;
    strcpy(name, "dir0/file");
    name[3] = (char)('0' + i % 3);
    do {
        digits[count++] = (char)('0' + i % 10);
        i /= 10;
    } while (i != 0);
    name += strlen(name);
    while (count > 0) {
        *name++ = digits[--count];
    }
    strcpy(name, ".txt");
}

static unsigned char out[ASSETS_LARGEST_UNPACKED_SIZE];

static int check_file(unsigned int i) {
    char name[24];
    const rle_flash_asset *found;
    long length;
    long k;
    file_name(i, name);
    found = assets_find(name);
    if (found == NULL || strcmp_P(name, rle_asset_name_P(found)) != 0) {
        uart_write_P(PSTR("FAIL: not found: file "));
        uart_write_number((long)i);
        return 0;
    }
    length = rle_asset_unpack_P(found, out, sizeof out);
    if (length != expected_length(i) || rle_asset_unpacked_size_P(found) != length) {
        uart_write_P(PSTR("FAIL: wrong length: file "));
        uart_write_number((long)i);
        return 0;
    }
    for (k = 0; k < length; ++k) {
        if (out[k] != expected_byte(i, (unsigned int)k)) {
            uart_write_P(PSTR("FAIL: wrong bytes: file "));
            uart_write_number((long)i);
            return 0;
        }
    }
    /* One byte too little room is refused. */
    if (length > 0 && rle_asset_unpack_P(found, out, (size_t)length - 1) >= 0) {
        uart_write_P(PSTR("FAIL: unpacked into too little room: file "));
        uart_write_number((long)i);
        return 0;
    }
    return 1;
}

int main(void) {
    unsigned int i;
    int passed = ASSETS_COUNT == FILES;
    uart_start();
    for (i = 0; passed && i < FILES; ++i) {
        passed = check_file(i);
    }
    if (passed && (assets_find("") != NULL || assets_find("dir0/file0.tx") != NULL ||
                   assets_find("DIR0/file0.txt") != NULL || assets_find("dir9/file0.txt") != NULL)) {
        uart_write_P(PSTR("FAIL: found a name that is not there"));
        passed = 0;
    }
    if (passed) {
        uart_write_P(PSTR("PASS: every file of the bundle found and unpacked from program memory"));
    }
    uart_write_P(PSTR("\n"));
    stop();
    return 0;
}
