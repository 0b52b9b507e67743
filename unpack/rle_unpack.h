/* Unpacks the arrays that rlearray and rlearray-embed write: a 4-byte
 * length, then run-length tokens, or, with the length's top bit set, one LZ4
 * block. The formats are described in doc/format.md (installed as
 * share/doc/rlearray/format.md).
 *
 * Plain C (C89 and later, or C++), no allocation, no I/O. Works where int
 * and size_t are 16 bits. */
#ifndef RLE_UNPACK_H
#define RLE_UNPACK_H

#include <stddef.h>
#ifdef __AVR__
#include <avr/pgmspace.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The unpacked length stored in the header, or a negative value when fewer
 * than 4 bytes are given or the stored length is negative. */
long rle_unpacked_size(const unsigned char *packed, size_t packed_len);

/* Unpacks packed into out and returns the number of bytes written, which
 * equals the header's length. Returns a negative value, having written
 * nothing past capacity, when the header is missing or negative, when its
 * length exceeds capacity, when a token is cut short at the end, or when the
 * tokens unpack to more or fewer bytes than the header says. Never reads past
 * packed_len or writes past capacity, whatever the bytes. */
long rle_unpack(const unsigned char *packed, size_t packed_len, unsigned char *out, size_t capacity);

/* How an array's bytes are stored, as rlearray-embed's NAME_CODEC says:
 * as they are, run-length packed (rle_unpack), or as an LZ4 array
 * (rle_lz4_unpack). */
#define RLE_CODEC_RAW 0
#define RLE_CODEC_RLE 1
#define RLE_CODEC_LZ4 2

/* Unpacks an LZ4 array (the header's length with its top bit set, then one
 * LZ4 block) into out and returns the number of bytes written, which equals
 * the header's length. Returns -1, having written nothing past capacity,
 * when the header is missing or its top bit clear (a run-length array), when
 * its length exceeds capacity, when a sequence is cut short or its lengths
 * run past the end, when a match has an offset of 0 or reaches back before
 * out, when the block makes more or fewer bytes than the header says, or
 * when an empty array's block is other than the single token 0.
 * Never reads past packed_len or writes past capacity, whatever the bytes.
 * A block that keeps to the sequences' form but not to LZ4's end-of-block
 * rules (literals in the last 5 bytes, no match starting in the last 12) is
 * unpacked as its sequences say. There is no reader in pieces for LZ4: a
 * match refers back into what was already unpacked, so the whole output
 * must be in memory. */
long rle_lz4_unpack(const unsigned char *packed, size_t packed_len, unsigned char *out, size_t capacity);

/* A reader that unpacks in pieces, for programs that pass the bytes on and
 * have no room for all of them at once. Its members are private: only
 * rle_reader_init and rle_read may read or change them. */
typedef struct rle_reader {
    const unsigned char *next; /* the next token */
    const unsigned char *end;  /* the end of the array */
    unsigned long undecoded;   /* bytes announced and not yet taken from tokens */
    unsigned int run;          /* bytes of a run cut at capacity still to deliver */
    unsigned char value;       /* their value */
    int damaged;
} rle_reader;

/* Starts reading the packed array. The array must stay in place while it is
 * read; the reader holds no other resource. */
void rle_reader_init(rle_reader *reader, const unsigned char *packed, size_t packed_len);

/* Writes the next bytes into out, as many as fit in capacity unless fewer
 * remain, and returns their count: a run longer than capacity comes over
 * several calls. Returns 0 once every byte the header announces has been
 * delivered and the tokens end exactly there, and 0 again on every later
 * call. Returns a negative value as soon as it comes upon damage: the header
 * missing or negative, a token cut short at the end, or tokens that make more
 * or fewer bytes than the header says; every later call returns a negative
 * value too, and what a failing call wrote into out means nothing; the bytes
 * delivered before it are what the tokens said up to the damage. A capacity
 * of 0 or a null out gives a negative value and leaves the reader as it was.
 * The bytes left are counted in an unsigned long, so that a machine with a
 * 16-bit size_t streams any length the header holds. Never reads past
 * packed_len or writes past capacity, whatever the bytes. */
long rle_read(rle_reader *reader, unsigned char *out, size_t capacity);

/* A file of a bundle that rlearray-embed writes (--bundle): its name, the
 * array holding it, packed or as it is, and its length. A bundle's table is
 * sorted by name in the byte order of strcmp. */
typedef struct rle_asset {
    const char *name;          /* relative path, '/' between folders */
    const unsigned char *data; /* the array: packed, or the bytes as they are */
    unsigned long size;        /* bytes in data */
    long unpacked_size;        /* the file's length */
    unsigned char packed;      /* the codec: RLE_CODEC_RAW, RLE_CODEC_RLE or RLE_CODEC_LZ4 */
    /* An LZ4 entry's decoder: rle_lz4_unpack, or rle_lz4_unpack_P for an
     * entry in program memory. Null for the other codecs, so that a bundle
     * without LZ4 entries takes no LZ4 decoder into the program; a table
     * that leaves the field out leaves it null. */
    long (*lz4_unpack)(const unsigned char *packed, size_t packed_len, unsigned char *out, size_t capacity);
} rle_asset;

/* Unpacks a packed entry or copies a raw one into out and returns the file's
 * length. Returns a negative value, having written nothing past capacity, when
 * the file's length exceeds capacity, when a packed entry is damaged as
 * rle_unpack or rle_lz4_unpack finds it or its header disagrees with
 * unpacked_size, when a raw entry's size differs from unpacked_size, when an
 * LZ4 entry has no decoder, or when the codec is none of the three. */
long rle_asset_unpack(const rle_asset *asset, unsigned char *out, size_t capacity);

/* The entry called name among the count entries of assets, sorted by name as
 * strcmp orders them, or NULL when none is: a binary search, at most
 * log2(count) + 1 calls of strcmp. The lookup every bundle's NAME_find makes. */
const rle_asset *rle_asset_find(const rle_asset *assets, size_t count, const char *name);

#ifdef __AVR__
/* On AVR, arrays in program memory (PROGMEM), after avr-libc's _P
 * convention: the same functions, reading packed with pgm_read_byte. They
 * return what their counterparts above return for the same bytes, damaged
 * ones included, and write the same bytes into out. The arrays are those
 * below 64 KiB of flash, where a 16-bit address reaches. */

long rle_unpacked_size_P(const unsigned char *packed_P, size_t packed_len);

long rle_unpack_P(const unsigned char *packed_P, size_t packed_len, unsigned char *out, size_t capacity);

long rle_lz4_unpack_P(const unsigned char *packed_P, size_t packed_len, unsigned char *out, size_t capacity);

/* The reader of rle_read, for an array in program memory. Its members are
 * private: only rle_reader_init_P and rle_read_P may read or change them. */
typedef struct rle_reader_P {
    const unsigned char *packed_P;
    size_t packed_len;
    size_t next;             /* offset of the next token */
    unsigned long undecoded; /* bytes announced and not yet taken from tokens */
    unsigned int run;        /* bytes of the current token still to deliver */
    unsigned char value;     /* their value */
    unsigned char damaged;
} rle_reader_P;

void rle_reader_init_P(rle_reader_P *reader, const unsigned char *packed_P, size_t packed_len);

long rle_read_P(rle_reader_P *reader, unsigned char *out, size_t capacity);

/* A bundle's entry in program memory, as bundles hold them on AVR: a type of
 * its own, so that an entry in flash is never handed to a function that
 * would read it as RAM. Its member is private: the functions below read it. */
typedef struct rle_flash_asset {
    rle_asset in_flash;
} rle_flash_asset;

/* rle_asset_unpack for an entry in program memory whose data is there too. */
long rle_asset_unpack_P(const rle_flash_asset *asset_P, unsigned char *out, size_t capacity);

/* rle_asset_find over a table in program memory, comparing with strcmp_P:
 * name is in RAM, the entries' names in flash. */
const rle_flash_asset *rle_asset_find_P(const rle_flash_asset *assets_P, size_t count, const char *name);

/* The entry's file length, and its name: a pointer into program memory. */
long rle_asset_unpacked_size_P(const rle_flash_asset *asset_P);
const char *rle_asset_name_P(const rle_flash_asset *asset_P);
#endif /* __AVR__ */

#ifdef __cplusplus
}
#endif

#endif /* RLE_UNPACK_H */
