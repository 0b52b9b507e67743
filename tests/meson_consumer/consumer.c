/* Checks the arrays against each other and the banner against the file
 * named on the command line. */
#include <stdio.h>
#include <string.h>

#include "check_arrays.h"

static unsigned char file_bytes[65536];

int main(int argc, char **argv) {
    const char *fault = check_bundle();
    const unsigned char *banner = NULL;
    long size = 0;
    size_t file_size = 0;
    FILE *file = NULL;
    if (argc != 2) {
        (void)fputs("usage: consumer BANNER_FILE\n", stderr);
        return 2;
    }
    if (fault != NULL) {
        (void)fputs(fault, stderr);
        return 1;
    }
    banner = unpacked_banner(&size);
    file = fopen(argv[1], "rb");
    if (file == NULL) {
        perror(argv[1]);
        return 1;
    }
    file_size = fread(file_bytes, 1, sizeof file_bytes, file);
    (void)fclose(file); /* only read from */
    if (banner == NULL || file_size != (size_t)size || memcmp(file_bytes, banner, file_size) != 0) {
        (void)fprintf(stderr, "the banner differs from %s\n", argv[1]);
        return 1;
    }
    return 0;
}
