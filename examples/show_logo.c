/* Prints a logo that the build packed into the program with rlearray.
 * Given a file, it also checks that the unpacked logo equals it. */
#include <stdio.h>

#include "rle_unpack.h"
#include "logo.c"

static unsigned char logo_text[4096];

static int same_as_file(const char *path, long size) {
    FILE *file = fopen(path, "rb");
    long at = 0;
    int c = 0;
    if (file == NULL) {
        return 0;
    }
    while (at < size && (c = getc(file)) != EOF && (unsigned char)c == logo_text[at]) {
        ++at;
    }
    c = getc(file);
    (void)fclose(file); /* only read from */
    return at == size && c == EOF;
}

int main(int argc, char **argv) {
    const long size = rle_unpacked_size(logo, sizeof logo);
    if (size < 0 || (unsigned long)size > sizeof logo_text) {
        (void)fputs("the packed logo does not fit\n", stderr);
        return 1;
    }
    if (rle_unpack(logo, sizeof logo, logo_text, sizeof logo_text) != size) {
        (void)fputs("the packed logo is damaged\n", stderr);
        return 1;
    }
    if (argc > 1 && !same_as_file(argv[1], size)) {
        (void)fprintf(stderr, "the unpacked logo differs from %s\n", argv[1]);
        return 1;
    }
    if (fwrite(logo_text, 1, (size_t)size, stdout) != (size_t)size) {
        return 1;
    }
    printf("(%lu bytes packed, %ld unpacked)\n", (unsigned long)sizeof logo, size);
    return 0;
}
