/* The banner, packed on its own, and the bundle of assets/, which holds the
 * same file and another. */
#include "check_arrays.h"

#include <stddef.h>
#include <string.h>

#include "assets.h"
#include "banner.h"
#include "rle_unpack.h"

/* Static buffers sized by the generated headers, so the unpacked copies need no heap or large
   stack. */
static unsigned char banner_bytes[BANNER_UNPACKED_SIZE];
static unsigned char entry_bytes[ASSETS_LARGEST_UNPACKED_SIZE];

const unsigned char *unpacked_banner(long *size) {
    *size = rle_unpack(banner, BANNER_SIZE, banner_bytes, sizeof banner_bytes);
    /* Any count other than the expected unpacked size, short or failed, gives NULL. */
    return *size == BANNER_UNPACKED_SIZE ? banner_bytes : NULL;
}

const char *check_bundle(void) {
    const rle_asset *entry = assets_find("banner.txt");
    long size = 0;
    /* Exactly two entries, and lookup by whole name only: "motto" must not find motto.txt. */
    if (ASSETS_COUNT != 2 || entry == NULL || assets_find("motto.txt") == NULL ||
        assets_find("motto") != NULL) {
        return "the bundle does not hold banner.txt and motto.txt alone\n";
    }
    if (unpacked_banner(&size) == NULL) {
        return "the banner did not unpack\n";
    }
    /* The bundle's copy must unpack to the banner's length and hold the same bytes. */
    if (rle_asset_unpack(entry, entry_bytes, sizeof entry_bytes) != size ||
        memcmp(entry_bytes, banner_bytes, (size_t)size) != 0) {
        return "the bundle's banner.txt differs from the banner\n";
    }
    return NULL;
}
