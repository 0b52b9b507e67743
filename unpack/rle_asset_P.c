/* The bundle entries of rle_asset.c for tables in AVR program memory (see
 * rle_unpack.h): each entry is copied into RAM for the moment its fields are
 * read, its name and data are read from flash. For AVR only; elsewhere (an
 * Arduino library compiles every source for every board) it holds nothing. */
#include "rle_unpack.h"

#ifdef __AVR__

#include <string.h>

/* The entry's fields, whose pointers still point into program memory. */
static void rle_read_entry_P(const rle_flash_asset *asset_P, rle_asset *entry) {
    memcpy_P(entry, &asset_P->in_flash, sizeof *entry);
}

long rle_asset_unpack_P(const rle_flash_asset *asset_P, unsigned char *out, size_t capacity) {
    rle_asset entry;
    if (asset_P == NULL) {
        return -1;
    }
    rle_read_entry_P(asset_P, &entry);
    if (entry.unpacked_size < 0 || (unsigned long)entry.unpacked_size > capacity ||
        (size_t)entry.size != entry.size) {
        return -1;
    }
    if (entry.packed == RLE_CODEC_RLE) {
        return rle_unpack_P(entry.data, (size_t)entry.size, out, capacity) == entry.unpacked_size
                   ? entry.unpacked_size
                   : -1;
    }
    if (entry.packed == RLE_CODEC_LZ4) {
        /* The table names the decoder, so that only a bundle with LZ4 entries links it. */
        return entry.lz4_unpack != NULL &&
                       entry.lz4_unpack(entry.data, (size_t)entry.size, out, capacity) == entry.unpacked_size
                   ? entry.unpacked_size
                   : -1;
    }
    if (entry.packed != RLE_CODEC_RAW || entry.size != (unsigned long)entry.unpacked_size ||
        (out == NULL && entry.size != 0)) {
        return -1;
    }
    if (entry.size != 0) {
        memcpy_P(out, entry.data, (size_t)entry.size);
    }
    return entry.unpacked_size;
}

const rle_flash_asset *rle_asset_find_P(const rle_flash_asset *assets_P, size_t count, const char *name) {
    size_t low = 0;
    size_t high = count;
    if (assets_P == NULL || name == NULL) {
        return NULL;
    }
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const int order = strcmp_P(name, rle_asset_name_P(&assets_P[middle]));
        if (order == 0) {
            return &assets_P[middle];
        }
        if (order < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return NULL;
}

long rle_asset_unpacked_size_P(const rle_flash_asset *asset_P) {
    rle_asset entry;
    rle_read_entry_P(asset_P, &entry);
    return entry.unpacked_size;
}

const char *rle_asset_name_P(const rle_flash_asset *asset_P) {
    rle_asset entry;
    rle_read_entry_P(asset_P, &entry);
    return entry.name;
}
#endif /* __AVR__ */
