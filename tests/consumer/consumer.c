/* Embeds one packed and one raw file, the way a program using rlearray does,
 * and checks both arrays against the files given as arguments. */
#include <stdio.h>
#include <string.h>

#include "rle_unpack.h"
#include "banner.c"
#include "motto.c"

/* banner packs, run-length or LZ4; motto does not, so AUTO or the smallest
 * codec stores it as it is. */
#if BANNER_CODEC == RLE_CODEC_LZ4
#define unpack_banner rle_lz4_unpack
#elif BANNER_CODEC == RLE_CODEC_RLE
#define unpack_banner rle_unpack
#if BANNER_PACKED != 1
#error "banner is run-length but not packed"
#endif
#else
#error "banner is not packed"
#endif
#if BANNER_UNPACKED_SIZE <= BANNER_SIZE
#error "banner is not packed"
#endif
#if MOTTO_CODEC != RLE_CODEC_RAW || \
    (defined(MOTTO_PACKED) && (MOTTO_PACKED != 0 || MOTTO_UNPACKED_SIZE != MOTTO_SIZE))
#error "motto, which does not pack, is packed"
#endif

static unsigned char unpacked_banner[4096];
static unsigned char file_bytes[4096];

/* The file's size, or -1 when it cannot be read or is too large. */
static long read_file(const char *path) {
    FILE *file = fopen(path, "rb");
    size_t size = 0;
    int too_large = 0;
    if (file == NULL) {
        return -1;
    }
    size = fread(file_bytes, 1, sizeof file_bytes, file);
    too_large = getc(file) != EOF;
    (void)fclose(file); /* only read from */
    return too_large ? -1 : (long)size;
}

static int same_as_file(const char *path, const unsigned char *bytes, long size) {
    const long file_size = read_file(path);
    if (file_size != size || memcmp(file_bytes, bytes, (size_t)size) != 0) {
        (void)fprintf(stderr, "the array differs from %s\n", path);
        return 0;
    }
    return 1;
}

int main(int argc, char **argv) {
    long banner_size = 0;
    if (argc != 3) {
        (void)fputs("usage: consumer PACKED_FILE RAW_FILE\n", stderr);
        return 2;
    }
    banner_size = unpack_banner(banner, sizeof banner, unpacked_banner, sizeof unpacked_banner);
    if (banner_size < 0) {
        (void)fputs("the packed banner is damaged or too large\n", stderr);
        return 1;
    }
    if (!same_as_file(argv[1], unpacked_banner, banner_size) ||
        !same_as_file(argv[2], motto, (long)sizeof motto)) {
        return 1;
    }
    printf("packed: %lu bytes for %ld, raw: %lu bytes; both match their files\n",
           (unsigned long)sizeof banner, banner_size, (unsigned long)sizeof motto);
    return 0;
}
