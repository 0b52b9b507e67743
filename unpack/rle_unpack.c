/* The unpacker: one plain decoder of the tokens (doc/format.md). What each
 * machine does faster, copying a stretch of literals and filling a run, sits
 * behind two small helpers that the ladder below chooses; the decoder itself
 * is the same everywhere. rle_unpack_P.c builds this file again with the
 * packed bytes read from AVR program memory. */
#include "rle_unpack.h"

#include <string.h>

#define RLE_HEADER_SIZE 4
#define RLE_BLOCK 16
#define RLE_LONGEST_RUN 256

/* Where the packed bytes are read from, and the names and reader of the entry
 * points that read them there: RAM, or program memory for rle_unpack_P.c. */
#if defined(RLE_FROM_PROGRAM_MEMORY)
#define RLE_BYTE(at) pgm_read_byte(at)
#define RLE_NAME(name) name##_P
typedef rle_reader_P rle_state;
/* The reader keeps offsets from the start of the array. */
#define RLE_KEEP_ARRAY(reader, packed) ((reader)->packed_P = (packed))
#define RLE_KEEP_TOKENS(reader, from, end)                   \
    ((reader)->next = (size_t)((from) - (reader)->packed_P), \
     (reader)->packed_len = (size_t)((end) - (reader)->packed_P))
#define RLE_KEEP_NEXT(reader, from) ((reader)->next = (size_t)((from) - (reader)->packed_P))
#define RLE_NEXT_TOKEN(reader) ((reader)->packed_P + (reader)->next)
#define RLE_TOKENS_END(reader) ((reader)->packed_P + (reader)->packed_len)
#else
#define RLE_BYTE(at) (*(at))
#define RLE_NAME(name) name
typedef rle_reader rle_state;
#define RLE_KEEP_ARRAY(reader, packed) ((void)(reader))
#define RLE_KEEP_TOKENS(reader, from, to) ((reader)->next = (from), (reader)->end = (to))
#define RLE_KEEP_NEXT(reader, from) ((reader)->next = (from))
#define RLE_NEXT_TOKEN(reader) ((reader)->next)
#define RLE_TOKENS_END(reader) ((reader)->end)
#endif

/* The decoder's helpers go into each entry point: no call between them, its
 * pointers in registers, and a program that calls one links one copy. */
#if defined(__GNUC__)
#define RLE_INLINE __inline__ __attribute__((always_inline))
#else
#define RLE_INLINE
#endif

/* Each machine's helpers, chosen once:
 *
 * RLE_LITERALS(from, to, count, readable, byte) copies the literals at from
 * to to, at most count of them (1 to RLE_STEP_MOST), and stops before a 0;
 * it moves from and to past what it copied and leaves count 0 when it copied
 * all count, not 0 when a 0 is at from. readable is how many bytes may be
 * read from from (at least count); byte is the caller's to use as it likes.
 *
 * RLE_FILL(to, value, count, room) stores count bytes of value at to (0 to
 * 256), where room bytes from to may be written: it may write past the run
 * up to the room, bytes that later tokens overwrite.
 *
 * rle_step counts a step of literals: small CPUs keep it in one register.
 * RLE_REGISTER marks the decoder's two pointers.
 *
 * With blocks of 16 bytes, rle_block(from, to) gives the offset of the first
 * zero among the 16 bytes at from, RLE_BLOCK when there is none, and with a
 * to stores the bytes there too; RLE_STORE and RLE_STORE_HALF store 16 and 8
 * bytes of a RLE_FILL_BLOCK. */
#if defined(__SSE2__)
/* Four blocks of 16 bytes at once, then single blocks. */
#include <emmintrin.h>
#define RLE_BLOCKS 1
#define RLE_WIDE_BLOCKS 1
typedef size_t rle_step;
#define RLE_STEP_MOST ((size_t)-1)
#define RLE_REGISTER
#define RLE_LITERALS(from, to, count, readable, byte) \
    ((count) = rle_copy_literals_wide(&(from), &(to), count, readable))
#define RLE_FILL(to, value, count, room) rle_fill_blocks(to, value, count, room)

static RLE_INLINE size_t rle_block(const unsigned char *from, unsigned char *to) {
    const __m128i bytes = _mm_loadu_si128((const __m128i *)(const void *)from);
    const unsigned int zeros = (unsigned int)_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    if (to != NULL) {
        _mm_storeu_si128((__m128i *)(void *)to, bytes);
    }
    return zeros == 0 ? RLE_BLOCK : (size_t)__builtin_ctz(zeros);
}

#define RLE_FILL_BLOCK __m128i
#define RLE_FILL_VALUE(value) _mm_set1_epi8((char)(value))
#define RLE_STORE(at, block) _mm_storeu_si128((__m128i *)(void *)(at), block)
#define RLE_STORE_HALF(at, block) _mm_storel_epi64((__m128i *)(void *)(at), block)

#elif defined(__ARM_NEON) && defined(__aarch64__) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
/* Blocks of 16 bytes. */
#include <arm_neon.h>
#define RLE_BLOCKS 1
typedef size_t rle_step;
#define RLE_STEP_MOST ((size_t)-1)
#define RLE_REGISTER
#define RLE_LITERALS(from, to, count, readable, byte) \
    ((count) = rle_copy_literal_blocks(&(from), &(to), count, readable))
#define RLE_FILL(to, value, count, room) rle_fill_blocks(to, value, count, room)

static RLE_INLINE size_t rle_block(const unsigned char *from, unsigned char *to) {
    /* Four bits of the mask stand for each byte. */
    const uint8x16_t bytes = vld1q_u8(from);
    const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(vceqzq_u8(bytes)), 4);
    const unsigned long zeros = (unsigned long)vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
    if (to != NULL) {
        vst1q_u8(to, bytes);
    }
    return zeros == 0 ? RLE_BLOCK : (size_t)__builtin_ctzl(zeros) / 4;
}

#define RLE_FILL_BLOCK uint8x16_t
#define RLE_FILL_VALUE(value) vdupq_n_u8(value)
#define RLE_STORE(at, block) vst1q_u8(at, block)
#define RLE_STORE_HALF(at, block) vst1_u8(at, vget_low_u8(block))

#elif defined(__CC65__)
/* cc65 calls every function it is given, and reaches an indexed byte through
 * a pointer it copies each time: the copy is a macro, so that no call is made
 * per token, and walks the pointers themselves, which as register variables
 * it keeps in zero page (C++17 has no register; cc65 is C alone). */
typedef unsigned char rle_step;
#define RLE_STEP_MOST 255U
#define RLE_REGISTER register
#define RLE_LITERALS(from, to, count, readable, byte) \
    do {                                              \
        byte = *(from);                               \
        if (byte == 0) {                              \
            break;                                    \
        }                                             \
        ++(from);                                     \
        *(to)++ = byte;                               \
    } while (--(count) != 0)
#define RLE_FILL(to, value, count, room) memset(to, value, count)

#elif defined(__AVR__)
/* Byte by byte, with an index that avr-gcc keeps in one register and the
 * pointers in X and Z. */
typedef unsigned char rle_step;
#define RLE_STEP_MOST 255U
#define RLE_REGISTER
#define RLE_LITERALS(from, to, count, readable, byte) RLE_LITERAL_BYTES(from, to, count)
#define RLE_FILL(to, value, count, room) memset(to, value, count)

#else
/* The plain decoder: byte by byte. */
typedef size_t rle_step;
#define RLE_STEP_MOST ((size_t)-1)
#define RLE_REGISTER
#define RLE_LITERALS(from, to, count, readable, byte) RLE_LITERAL_BYTES(from, to, count)
#define RLE_FILL(to, value, count, room) memset(to, value, count)
#endif

/* The plain copy in the decoder's terms: what is left of count tells whether
 * a 0 stopped it. */
#define RLE_LITERAL_BYTES(from, to, count)                                   \
    do {                                                                     \
        const rle_step rle_copied = rle_copy_literal_bytes(to, from, count); \
        (from) += rle_copied;                                                \
        (to) += rle_copied;                                                  \
        (count) -= rle_copied;                                               \
    } while (0)

#if !defined(__CC65__)
/* The plain copy: up to count literals, byte by byte, up to the first 0;
 * returns how many it copied. */
static RLE_INLINE rle_step rle_copy_literal_bytes(unsigned char *to, const unsigned char *from,
                                                  rle_step count) {
    rle_step i;
    unsigned char byte;
    for (i = 0; i != count; ++i) {
        byte = RLE_BYTE(from + i);
        if (byte == 0) {
            break;
        }
        to[i] = byte;
    }
    return i;
}
#endif

#if defined(RLE_BLOCKS)
/* Copies count bytes, 0 to 15, with two copies of a fixed size that may
 * overlap: fewer branches than a loop. */
static RLE_INLINE void rle_copy_short(unsigned char *to, const unsigned char *from, size_t count) {
    if (count >= 8) {
        memcpy(to, from, 8);
        memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
        memcpy(to, from, 4);
        memcpy(to + count - 4, from + count - 4, 4);
    } else if (count != 0) {
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

/* The copy in blocks: whole blocks while no 0 is among them; fewer than a
 * block found in one all the same where it may be read, byte by byte near the
 * end of the array. Moves *from_at and *to_at past the literals, and returns
 * 1 when it stopped before a 0, 0 when it copied count. */
static RLE_INLINE size_t rle_copy_literal_blocks(const unsigned char **from_at, unsigned char **to_at,
                                                 size_t count, size_t readable) {
    const unsigned char *from = *from_at;
    unsigned char *to = *to_at;
    size_t copied;
    while (count >= RLE_BLOCK) {
        copied = rle_block(from, to);
        if (copied != RLE_BLOCK) {
            *from_at = from + copied;
            *to_at = to + copied;
            return 1;
        }
        from += RLE_BLOCK;
        to += RLE_BLOCK;
        count -= RLE_BLOCK;
        readable -= RLE_BLOCK;
    }
    if (count == 0) {
        copied = 0;
    } else if (readable < RLE_BLOCK) {
        copied = rle_copy_literal_bytes(to, from, count);
    } else {
        copied = rle_block(from, NULL);
        if (copied > count) {
            copied = count;
        }
        rle_copy_short(to, from, copied);
    }
    *from_at = from + copied;
    *to_at = to + copied;
    return copied != count;
}

/* Stores count bytes of value at to, count from 0 to 256, where room bytes
 * from to may be written: whole blocks that may reach past the run but not
 * past the room. */
static RLE_INLINE void rle_fill_blocks(unsigned char *to, unsigned char value, size_t count, size_t room) {
    const RLE_FILL_BLOCK block = RLE_FILL_VALUE(value);
    size_t done = 0;
    if (room >= RLE_LONGEST_RUN) {
        /* The longest run's blocks, whatever the count: sixteen stores cost
         * less than a loop whose end the processor cannot foresee. */
        for (; done < RLE_LONGEST_RUN; done += RLE_BLOCK) {
            RLE_STORE(to + done, block);
        }
    } else if (count >= RLE_BLOCK) {
        /* Whole blocks, then four for the last 16 to 64 bytes, the later ones
         * moved back to end where the run does: no branch on the count there. */
        const size_t last = count - RLE_BLOCK;
        for (; done + 64U < count; done += RLE_BLOCK) {
            RLE_STORE(to + done, block);
        }
        RLE_STORE(to + done, block);
        RLE_STORE(to + (done + 16U < last ? done + 16U : last), block);
        RLE_STORE(to + (done + 32U < last ? done + 32U : last), block);
        RLE_STORE(to + last, block);
    } else if (room >= RLE_BLOCK) {
        RLE_STORE(to, block); /* past the run, within the room */
    } else if (count >= RLE_BLOCK / 2) {
        RLE_STORE_HALF(to, block);
        RLE_STORE_HALF(to + count - RLE_BLOCK / 2, block);
    } else if (count >= 4) {
        memset(to, value, 4);
        memset(to + count - 4, value, 4);
    } else if (count != 0) {
        to[0] = value;
        to[count / 2] = value;
        to[count - 1] = value;
    }
}
#endif

#if defined(RLE_WIDE_BLOCKS)
/* Four blocks at once: a stretch of literals mostly ends within them, so that
 * a stretch costs one branch the processor foresees, not a loop's end. */
#define RLE_WIDE 64U

/* A bit per byte of RLE_WIDE: GCC and clang, which alone see the wide path's
 * builtins, have this type in every mode. */
__extension__ typedef unsigned long long rle_wide_mask;

/* The zeros among the 16 bytes at from + place, as bits from place on. */
#define RLE_ZEROS_AT(from, place)                                                           \
    ((rle_wide_mask)(unsigned int)_mm_movemask_epi8(                                        \
         _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(const void *)((from) + (place))), \
                        _mm_setzero_si128()))                                               \
     << (place))

/* The offset of the first zero among the RLE_WIDE bytes at from, RLE_WIDE
 * when there is none. */
static RLE_INLINE size_t rle_wide_zero(const unsigned char *from) {
    const rle_wide_mask zeros =
        RLE_ZEROS_AT(from, 0) | RLE_ZEROS_AT(from, 16) | RLE_ZEROS_AT(from, 32) | RLE_ZEROS_AT(from, 48);
    return zeros == 0 ? RLE_WIDE : (size_t)__builtin_ctzll(zeros);
}

/* Copies the 16 bytes at from + place to to + place. */
#define RLE_COPY_AT(to, from, place)                      \
    _mm_storeu_si128((__m128i *)(void *)((to) + (place)), \
                     _mm_loadu_si128((const __m128i *)(const void *)((from) + (place))))

/* Copies count bytes, 16 to RLE_WIDE, with four blocks, the later ones moved
 * back to end where the copy does: no branch on the count. */
static RLE_INLINE void rle_copy_wide(unsigned char *to, const unsigned char *from, size_t count) {
    const size_t last = count - RLE_BLOCK;
    RLE_COPY_AT(to, from, 0);
    RLE_COPY_AT(to, from, last < 16 ? last : 16);
    RLE_COPY_AT(to, from, last < 32 ? last : 32);
    RLE_COPY_AT(to, from, last);
}

/* The copy four blocks at a time while they may be read, up to their first 0
 * or the end of the room when it is nearer; then in single blocks. Moves
 * *from_at and *to_at past the literals, and returns 1 when it stopped before
 * a 0, 0 when it copied count. */
static RLE_INLINE size_t rle_copy_literals_wide(const unsigned char **from_at, unsigned char **to_at,
                                                size_t count, size_t readable) {
    const unsigned char *from = *from_at;
    unsigned char *to = *to_at;
    size_t copied;
    while (count >= RLE_BLOCK && readable >= RLE_WIDE) {
        copied = rle_wide_zero(from);
        if (count < RLE_WIDE) {
            if (copied > count) {
                copied = count;
            }
            if (copied >= RLE_BLOCK) {
                rle_copy_wide(to, from, copied);
            } else {
                rle_copy_short(to, from, copied);
            }
            *from_at = from + copied;
            *to_at = to + copied;
            return copied != count;
        }
        rle_copy_wide(to, from, RLE_WIDE);
        if (copied != RLE_WIDE) {
            *from_at = from + copied;
            *to_at = to + copied;
            return 1;
        }
        from += RLE_WIDE;
        to += RLE_WIDE;
        count -= RLE_WIDE;
        readable -= RLE_WIDE;
    }
    *from_at = from;
    *to_at = to;
    return rle_copy_literal_blocks(from_at, to_at, count, readable);
}
#endif

/* The header's length, or -1: missing, cut, or with the sign bit of the
 * 32-bit length. */
static RLE_INLINE long rle_header(const unsigned char *packed, size_t packed_len) {
    if (packed == NULL || packed_len < RLE_HEADER_SIZE || RLE_BYTE(packed + 3) > 0x7F) {
        return -1;
    }
    return (long)((unsigned long)RLE_BYTE(packed) | (unsigned long)RLE_BYTE(packed + 1) << 8 |
                  (unsigned long)RLE_BYTE(packed + 2) << 16 | (unsigned long)RLE_BYTE(packed + 3) << 24);
}

long RLE_NAME(rle_unpacked_size)(const unsigned char *packed, size_t packed_len) {
    return rle_header(packed, packed_len);
}

/* The decoder: whole tokens from *from_at, up to end, into *to_at, up to
 * to_end, while each fits. Stops at the end of the tokens, when to_end is
 * reached, or at a token that does not fit or is cut short by end, and leaves
 * both pointers there. Bytes in [*to_at, to_end) past the ones decoded may
 * have been written over: the callers fail or fill them. */
static RLE_INLINE void rle_tokens(const unsigned char **from_at, const unsigned char *end,
                                  unsigned char **to_at, unsigned char *to_end) {
    RLE_REGISTER const unsigned char *from = *from_at;
    RLE_REGISTER unsigned char *to = *to_at;
    size_t left;
    size_t run;
    rle_step count;
    unsigned char byte;
    for (;;) {
        /* Literals: while none is 0, as many as both sides hold. */
        left = (size_t)(end - from);
        if (left > (size_t)(to_end - to)) {
            left = (size_t)(to_end - to);
        }
        if (left == 0) {
            break;
        }
        count = left < RLE_STEP_MOST ? (rle_step)left : (rle_step)RLE_STEP_MOST;
        RLE_LITERALS(from, to, count, (size_t)(end - from), byte);
        if (count == 0) {
            continue;
        }
        /* A 0 at from, and room for at least one byte: 0,0 is one 0 and
         * 0,n,v is n + 1 bytes of v, both written by the same fill. */
        left = (size_t)(end - from);
        if (left < 2) {
            break;
        }
        run = RLE_BYTE(from + 1);
        byte = 0;
        if (run != 0) {
            if (left < 3 || run >= (size_t)(to_end - to)) {
                break; /* cut short, or more than the room */
            }
            byte = RLE_BYTE(from + 2);
            ++from;
        }
        from += 2;
        ++run;
        /* to moves before the fill, so that run need not outlive its call:
         * one register pair fewer to save on a small CPU. */
        to += run;
        RLE_FILL(to - run, byte, run, (size_t)(to_end - to) + run);
    }
    *from_at = from;
    *to_at = to;
}

/* cc65 programs may link rle_unpack_6502.s in its place. */
#if !defined(RLE_UNPACK_IN_ASSEMBLY)
long RLE_NAME(rle_unpack)(const unsigned char *packed, size_t packed_len, unsigned char *out,
                          size_t capacity) {
    size_t size;
    const unsigned char *from;
    unsigned char *to;
    /* The header, read here so that a program calling only this function
     * links nothing else: present, and without the sign bit of the 32-bit
     * length. In size_t's own width: a length of 64 KiB or more where it has
     * 16 bits exceeds every capacity. Shifts of 8 stay within any width. */
    if (packed == NULL || packed_len < RLE_HEADER_SIZE ||
        (sizeof(size_t) < 4 ? (RLE_BYTE(packed + 2) | RLE_BYTE(packed + 3)) != 0
                            : RLE_BYTE(packed + 3) > 0x7F)) {
        return -1;
    }
    size = (size_t)RLE_BYTE(packed) | (size_t)RLE_BYTE(packed + 1) << 8 |
           (size_t)RLE_BYTE(packed + 2) << 8 << 8 | (size_t)RLE_BYTE(packed + 3) << 8 << 8 << 8;
    if (out == NULL) {
        /* Nothing to write: right only when nothing is announced or follows,
         * which the decoder sees itself when it has no room. It points out at
         * the array, which with no room it never writes: one path is shorter
         * than two, and a stand-in of its own would cost a program RAM. */
        out = (unsigned char *)packed;
        capacity = 0;
    }
    if (size > capacity) {
        return -1;
    }
    from = packed + RLE_HEADER_SIZE;
    to = out;
    rle_tokens(&from, packed + packed_len, &to, out + size);
    /* Every token taken, and they made exactly the header's length. */
    return from == packed + packed_len && to == out + size ? (long)size : -1;
}
#endif

void RLE_NAME(rle_reader_init)(rle_state *reader, const unsigned char *packed, size_t packed_len) {
    const long length = rle_header(packed, packed_len);
    if (reader == NULL) {
        return;
    }
    RLE_KEEP_ARRAY(reader, packed);
    RLE_KEEP_TOKENS(reader, packed, packed);
    reader->undecoded = 0;
    reader->run = 0;
    reader->value = 0;
    reader->damaged = 1;
    if (length >= 0) {
        RLE_KEEP_TOKENS(reader, packed + RLE_HEADER_SIZE, packed + packed_len);
        reader->undecoded = (unsigned long)length;
        reader->damaged = 0;
    }
}

static long rle_reader_fail(rle_state *reader) {
    reader->damaged = 1;
    return -1;
}

/* Per call: the rest of a run an earlier call cut, the decoder over
 * min(capacity, bytes still announced), then at most one run cut at capacity.
 * The 32-bit count and the damage checks come once per call. */
long RLE_NAME(rle_read)(rle_state *reader, unsigned char *out, size_t capacity) {
    const unsigned char *from;
    const unsigned char *end;
    unsigned char *to;
    unsigned char *to_end;
    size_t written;
    size_t run;
    if (reader == NULL || out == NULL || capacity == 0 || reader->damaged) {
        return -1;
    }
    /* The rest of a run an earlier call cut. */
    written = capacity < reader->run ? capacity : reader->run;
    if (written != 0) {
        RLE_FILL(out, reader->value, written, written);
        reader->run -= (unsigned int)written;
        if (written == capacity) {
            return (long)written;
        }
    }
    to = out + written;
    to_end = reader->undecoded < capacity - written ? to + (size_t)reader->undecoded : out + capacity;
    from = RLE_NEXT_TOKEN(reader);
    end = RLE_TOKENS_END(reader);
    rle_tokens(&from, end, &to, to_end);
    reader->undecoded -= (size_t)(to - (out + written));
    RLE_KEEP_NEXT(reader, from);
    written = (size_t)(to - out);
    if (from == end) {
        /* The tokens end: right when they made the header's length. */
        return reader->undecoded == 0 ? (long)written : rle_reader_fail(reader);
    }
    if (written == capacity) {
        return (long)written;
    }
    /* Stopped at a token: a run cut at capacity if it is whole and the header
     * has room for it, damage otherwise. */
    if (end - from < 3 || RLE_BYTE(from + 1) == 0) {
        return rle_reader_fail(reader);
    }
    run = RLE_BYTE(from + 1) + 1U;
    if (run > reader->undecoded) {
        return rle_reader_fail(reader);
    }
    reader->undecoded -= run;
    reader->value = RLE_BYTE(from + 2);
    RLE_KEEP_NEXT(reader, from + 3);
    reader->run = (unsigned int)(run - (capacity - written));
    RLE_FILL(to, RLE_BYTE(from + 2), capacity - written, capacity - written);
    return (long)capacity;
}
