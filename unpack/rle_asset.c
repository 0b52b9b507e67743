/* The entries of the bundles that rlearray-embed writes (see rle_unpack.h):
 * unpacking or copying one, and finding one by name. Plain C89, as
 * rle_unpack.c. */
#include "rle_unpack.h"

#include <string.h>

long rle_asset_unpack(const rle_asset *asset, unsigned char *out, size_t capacity) {
    if (asset == NULL || asset->unpacked_size < 0 || (unsigned long)asset->unpacked_size > capacity ||
        (size_t)asset->size != asset->size) {
        return -1;
    }
    if (asset->packed == RLE_CODEC_RLE) {
        return rle_unpack(asset->data, (size_t)asset->size, out, capacity) == asset->unpacked_size
                   ? asset->unpacked_size
                   : -1;
    }
    if (asset->packed == RLE_CODEC_LZ4) {
        /* The table names the decoder, so that only a bundle with LZ4 entries links it. */
        return asset->lz4_unpack != NULL && asset->lz4_unpack(asset->data, (size_t)asset->size, out,
                                                              capacity) == asset->unpacked_size
                   ? asset->unpacked_size
                   : -1;
    }
    if (asset->packed != RLE_CODEC_RAW || asset->size != (unsigned long)asset->unpacked_size ||
        (out == NULL && asset->size != 0)) {
        return -1;
    }
    if (asset->size != 0) {
        memcpy(out, asset->data, (size_t)asset->size);
    }
    return asset->unpacked_size;
}

const rle_asset *rle_asset_find(const rle_asset *assets, size_t count, const char *name) {
    /* The entry sought lies in [low, high). */
    size_t low = 0;
    size_t high = count;
    if (assets == NULL || name == NULL) {
        return NULL;
    }
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const int order = strcmp(name, assets[middle].name);
        if (order == 0) {
            return &assets[middle];
        }
        if (order < 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return NULL;
}
