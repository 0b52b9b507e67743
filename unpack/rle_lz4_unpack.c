/* The LZ4 unpacker (doc/format.md): one checked decoder of the block's
 * sequences. Where the machine copies 16 bytes as cheaply as one, the
 * literal and match copies go in whole blocks while the room allows; the
 * checks are the same everywhere. rle_lz4_unpack_P.c builds this file again
 * with the packed bytes read from AVR program memory. */
#include "rle_unpack.h"

#include <string.h>

#define RLE_LZ4_HEADER_SIZE 4
#define RLE_LZ4_SHORTEST_MATCH 4
/* A length nibble of 15 goes on in the bytes after it. */
#define RLE_LZ4_LENGTH_GOES_ON 15

/* Where the packed bytes are read from, and the entry point's name: RAM, or
 * program memory for rle_lz4_unpack_P.c. Matches are read from out, in RAM
 * either way. */
#if defined(RLE_FROM_PROGRAM_MEMORY)
#define RLE_LZ4_BYTE(at) pgm_read_byte(at)
#define RLE_LZ4_NAME(name) name##_P
#else
#define RLE_LZ4_BYTE(at) (*(at))
#define RLE_LZ4_NAME(name) name
#endif

#if defined(__GNUC__)
#define RLE_LZ4_INLINE __inline__ __attribute__((always_inline))
#else
#define RLE_LZ4_INLINE
#endif

#if !defined(RLE_FROM_PROGRAM_MEMORY) &&                                                               \
    (defined(__SSE2__) || (defined(__ARM_NEON) && defined(__aarch64__))) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
/* Copies in blocks of 16 bytes, which may reach past the bytes asked for
 * while the room holds them: later sequences write over them. */
#define RLE_LZ4_BLOCK 16

static RLE_LZ4_INLINE void rle_lz4_literals(unsigned char **to_at, const unsigned char *from, size_t count,
                                            size_t readable, size_t room) {
    if (count <= RLE_LZ4_BLOCK && readable >= RLE_LZ4_BLOCK && room >= RLE_LZ4_BLOCK) {
        memcpy(*to_at, from, RLE_LZ4_BLOCK);
    } else {
        memcpy(*to_at, from, count);
    }
    *to_at += count;
}

/* A match of count bytes from match on; room bytes may be written. A block
 * at a time when the match lies a block or more back, since each then reads
 * only bytes already written; a run of one byte as a fill. */
static RLE_LZ4_INLINE void rle_lz4_match(unsigned char **to_at, const unsigned char *match, size_t count,
                                         size_t room) {
    unsigned char *to = *to_at;
    const size_t offset = (size_t)(to - match);
    size_t done;
    *to_at = to + count;
    if (offset >= RLE_LZ4_BLOCK && room - count >= RLE_LZ4_BLOCK - 1) {
        memcpy(to, match, RLE_LZ4_BLOCK);
        for (done = RLE_LZ4_BLOCK; done < count; done += RLE_LZ4_BLOCK) {
            memcpy(to + done, match + done, RLE_LZ4_BLOCK);
        }
    } else if (offset == 1) {
        memset(to, *match, count);
    } else if (offset >= 8 && room - count >= 7) {
        for (done = 0; done < count; done += 8) {
            memcpy(to + done, match + done, 8);
        }
    } else {
        for (done = 0; done < count; ++done) {
            to[done] = match[done];
        }
    }
}

/* Where both ends are far, a sequence of fewer than 15 literals and a match
 * of fewer than 19 bytes, the most common, in a few fixed copies: a block of
 * literals, then two of the match when it lies a block or more back. Moves
 * *from_at and *to_at past it and returns 1; returns 0, having moved
 * nothing, for any other sequence, or -1 for an offset beyond out. The ends
 * leave room for the copies and a token after the match. */
#define RLE_LZ4_FAR_IN 20
#define RLE_LZ4_FAR_OUT 48
static RLE_LZ4_INLINE int rle_lz4_short_sequence(const unsigned char **from_at, const unsigned char *end,
                                                 unsigned char **to_at, const unsigned char *to_end,
                                                 const unsigned char *out) {
    const unsigned char *from = *from_at;
    unsigned char *to = *to_at;
    const unsigned int token = *from;
    const size_t literals = token >> 4;
    const size_t length = (token & 15) + RLE_LZ4_SHORTEST_MATCH;
    size_t offset;
    if (end - from < RLE_LZ4_FAR_IN || to_end - to < RLE_LZ4_FAR_OUT || literals == RLE_LZ4_LENGTH_GOES_ON ||
        length == RLE_LZ4_LENGTH_GOES_ON + RLE_LZ4_SHORTEST_MATCH) {
        return 0;
    }
    memcpy(to, from + 1, RLE_LZ4_BLOCK);
    from += 1 + literals;
    to += literals;
    offset = (size_t)from[0] | (size_t)from[1] << 8;
    if (offset - 1 >= (size_t)(to - out)) {
        return -1;
    }
    *from_at = from + 2;
    *to_at = to + length;
    if (offset >= RLE_LZ4_BLOCK) {
        memcpy(to, to - offset, RLE_LZ4_BLOCK);
        memcpy(to + RLE_LZ4_BLOCK, to - offset + RLE_LZ4_BLOCK, RLE_LZ4_BLOCK);
    } else {
        rle_lz4_match(&to, to - offset, length, (size_t)(to_end - to));
    }
    return 1;
}
#define RLE_LZ4_SHORT_SEQUENCE(from, end, to, to_end, out) \
    rle_lz4_short_sequence(&(from), end, &(to), to_end, out)

#else
/* Byte by byte, every sequence alike. */
#define RLE_LZ4_SHORT_SEQUENCE(from, end, to, to_end, out) 0

static RLE_LZ4_INLINE void rle_lz4_literals(unsigned char **to_at, const unsigned char *from, size_t count,
                                            size_t readable, size_t room) {
    unsigned char *to = *to_at;
    (void)readable;
    (void)room;
    while (count != 0) {
        *to++ = RLE_LZ4_BYTE(from);
        ++from;
        --count;
    }
    *to_at = to;
}

static RLE_LZ4_INLINE void rle_lz4_match(unsigned char **to_at, const unsigned char *match, size_t count,
                                         size_t room) {
    unsigned char *to = *to_at;
    (void)room;
    do {
        *to++ = *match++;
    } while (--count != 0);
    *to_at = to;
}
#endif

/* The header's length into *length, or 0 when the array is too short for a
 * header and a token or the top bit is clear. In size_t's own width: a
 * length of 64 KiB or more where it has 16 bits exceeds every capacity and
 * is refused here. Shifts of 8 stay within any width. */
static RLE_LZ4_INLINE int rle_lz4_header(const unsigned char *packed, size_t packed_len, size_t *length) {
    if (packed == NULL || packed_len <= RLE_LZ4_HEADER_SIZE || RLE_LZ4_BYTE(packed + 3) < 0x80 ||
        (sizeof(size_t) < 4 && (RLE_LZ4_BYTE(packed + 2) | (RLE_LZ4_BYTE(packed + 3) & 0x7F)) != 0)) {
        return 0;
    }
    *length = (size_t)RLE_LZ4_BYTE(packed) | (size_t)RLE_LZ4_BYTE(packed + 1) << 8 |
              (size_t)RLE_LZ4_BYTE(packed + 2) << 8 << 8 |
              (size_t)(RLE_LZ4_BYTE(packed + 3) & 0x7F) << 8 << 8 << 8;
    return 1;
}

/* A length whose nibble is 15 goes on: the bytes at *from_at up to the
 * first below 255 are added to *length_at, and *from_at moves past them.
 * Gives 0 when they run past end or the length past room: it is checked as
 * it grows, so it never wraps, whatever the width of size_t. */
static RLE_LZ4_INLINE int rle_lz4_goes_on(const unsigned char **from_at, const unsigned char *end,
                                          size_t *length_at, size_t room) {
    const unsigned char *from = *from_at;
    size_t length = *length_at;
    unsigned char more;
    do {
        if (from == end) {
            return 0;
        }
        more = RLE_LZ4_BYTE(from);
        ++from;
        if (more > room - length) {
            return 0;
        }
        length += more;
    } while (more == 255);
    *from_at = from;
    *length_at = length;
    return 1;
}

/* The sequences from from to end, unpacked into out up to to_end: the
 * length they make, or -1. The sequences go round in two steps, literals and
 * then the match, which read their lengths alike: one copy of that code,
 * which a small CPU feels. */
static RLE_LZ4_INLINE long rle_lz4_sequences(const unsigned char *from, const unsigned char *end,
                                             unsigned char *out, unsigned char *to_end) {
    size_t length;
    size_t room;
    size_t offset;
    unsigned char token;
    int taken;
    const unsigned char *match = NULL; /* none while the literals are read */
    unsigned char *to = out;
    for (;;) {
        if (match == NULL) {
            taken = RLE_LZ4_SHORT_SEQUENCE(from, end, to, to_end, out);
            if (taken != 0) {
                if (taken < 0) {
                    return -1;
                }
                continue;
            }
            token = RLE_LZ4_BYTE(from);
            ++from;
            length = token >> 4;
        } else {
            length = token & 15;
        }
        room = (size_t)(to_end - to);
        if (length > room ||
            (length == RLE_LZ4_LENGTH_GOES_ON && !rle_lz4_goes_on(&from, end, &length, room))) {
            return -1;
        }
        if (match == NULL) {
            if (length > (size_t)(end - from)) {
                return -1;
            }
            rle_lz4_literals(&to, from, length, (size_t)(end - from), room);
            from += length;
            /* The end: right when the bytes are all there. */
            if (from == end) {
                return to == to_end ? (long)(to - out) : -1;
            }
            /* An offset and a token at least must follow. */
            if (end - from < 3) {
                return -1;
            }
            offset = (size_t)RLE_LZ4_BYTE(from) | (size_t)RLE_LZ4_BYTE(from + 1) << 8;
            from += 2;
            /* An offset of 0 wraps round and is refused with those before
             * out. */
            if (offset - 1 >= (size_t)(to - out)) {
                return -1;
            }
            match = to - offset;
        } else {
            if (from == end || RLE_LZ4_SHORTEST_MATCH > room - length) {
                return -1;
            }
            length += RLE_LZ4_SHORTEST_MATCH;
            rle_lz4_match(&to, match, length, room);
            match = NULL;
        }
    }
}

/* cc65 programs may link rle_lz4_unpack_6502.s in its place. */
#if !defined(RLE_LZ4_UNPACK_IN_ASSEMBLY)
long RLE_LZ4_NAME(rle_lz4_unpack)(const unsigned char *packed, size_t packed_len, unsigned char *out,
                                  size_t capacity) {
    size_t length;
    if (!rle_lz4_header(packed, packed_len, &length)) {
        return -1;
    }
    if (out == NULL) {
        /* Nothing to write: right only for an empty block, which never
         * writes, so out may point at the array, as rle_unpack does. */
        out = (unsigned char *)packed;
        capacity = 0;
    }
    if (length > capacity) {
        return -1;
    }
    /* An empty array's block is the one token 0, as liblz4 has it. */
    if (length == 0) {
        return packed_len == RLE_LZ4_HEADER_SIZE + 1 && RLE_LZ4_BYTE(packed + RLE_LZ4_HEADER_SIZE) == 0 ? 0
                                                                                                        : -1;
    }
    return rle_lz4_sequences(packed + RLE_LZ4_HEADER_SIZE, packed + packed_len, out, out + length);
}
#endif
