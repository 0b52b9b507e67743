#include "rle_unpack.h"

#include <string.h>

/* Blocks of 16 bytes where the compiler targets them, as the packer's are. */
#if defined(__SSE2__)
#include <emmintrin.h>
#define RLE_BLOCKS 1
#elif defined(__ARM_NEON) && defined(__aarch64__) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#include <arm_neon.h>
#define RLE_BLOCKS 1
#endif

#define RLE_HEADER_SIZE 4
#define RLE_BLOCK 16
#define RLE_LONGEST_RUN 256

/* Counts that a small CPU keeps in one register: literals are copied in steps
 * of at most RLE_STEP_MOST with a counter of this type. */
#if defined(__CC65__) || defined(__AVR__)
typedef unsigned char rle_step;
#define RLE_STEP_MOST 255U
#else
typedef size_t rle_step;
#define RLE_STEP_MOST ((size_t)-1)
#endif

/* The decoder's loops go into each entry point: no call between them, its
 * pointers in registers, and a program that calls one links one copy. */
#if defined(__GNUC__)
#define RLE_INLINE __inline__ __attribute__((always_inline))
#else
#define RLE_INLINE
#endif

/* cc65 keeps register variables in zero page, where pointers are fastest;
 * C++17 has no register. */
#if defined(__CC65__)
#define RLE_REGISTER register
#else
#define RLE_REGISTER
#endif

/* The header's length, or -1: shared by two entry points, copied into each. */
static RLE_INLINE long rle_header(const unsigned char *packed, size_t packed_len) {
    if (packed == NULL || packed_len < RLE_HEADER_SIZE || packed[3] > 0x7F) {
        return -1; /* missing, cut, or with the sign bit of the 32-bit length */
    }
    return (long)((unsigned long)packed[0] | (unsigned long)packed[1] << 8 | (unsigned long)packed[2] << 16 |
                  (unsigned long)packed[3] << 24);
}

long rle_unpacked_size(const unsigned char *packed, size_t packed_len) {
    return rle_header(packed, packed_len);
}

#if defined(RLE_BLOCKS)
/* The offset of the first zero among the 16 bytes at from, RLE_BLOCK when
 * there is none; with to, the bytes are stored there too. */
static RLE_INLINE unsigned int rle_block(const unsigned char *from, unsigned char *to) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128((const __m128i *)(const void *)from);
    const unsigned int zeros = (unsigned int)_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    if (to != NULL) {
        _mm_storeu_si128((__m128i *)(void *)to, bytes);
    }
    return zeros == 0 ? RLE_BLOCK : (unsigned int)__builtin_ctz(zeros);
#else
    /* Four bits of the mask stand for each byte. */
    const uint8x16_t bytes = vld1q_u8(from);
    const uint8x8_t nibbles = vshrn_n_u16(vreinterpretq_u16_u8(vceqzq_u8(bytes)), 4);
    const unsigned long zeros = (unsigned long)vget_lane_u64(vreinterpret_u64_u8(nibbles), 0);
    if (to != NULL) {
        vst1q_u8(to, bytes);
    }
    return zeros == 0 ? RLE_BLOCK : (unsigned int)__builtin_ctzl(zeros) / 4;
#endif
}

#if defined(__SSE2__)
/* Four blocks at once: a stretch of literals mostly ends within them, so that
 * a stretch costs one branch the processor foresees, not a loop's end. */
#define RLE_WIDE 64U /* four blocks */

/* A bit per byte of RLE_WIDE: GCC and clang, which alone see the wide path's
 * builtins, have this type in every mode. */
__extension__ typedef unsigned long long rle_wide_mask;

/* The offset of the first zero among the RLE_WIDE bytes at from, RLE_WIDE
 * when there is none. */
static RLE_INLINE unsigned int rle_wide_zero(const unsigned char *from) {
    const __m128i zero = _mm_setzero_si128();
#define RLE_ZEROS_AT(place)                                                                      \
    ((rle_wide_mask)(unsigned int)_mm_movemask_epi8(                                             \
         _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(const void *)(from + (place))), zero)) \
     << (place))
    const rle_wide_mask zeros = RLE_ZEROS_AT(0) | RLE_ZEROS_AT(16) | RLE_ZEROS_AT(32) | RLE_ZEROS_AT(48);
#undef RLE_ZEROS_AT
    return zeros == 0 ? RLE_WIDE : (unsigned int)__builtin_ctzll(zeros);
}

/* Copies count bytes, 16 to RLE_WIDE, with four blocks, the later ones moved
 * back to end where the copy does: no branch on the count. */
static RLE_INLINE void rle_copy_wide(unsigned char *to, const unsigned char *from, size_t count) {
    const size_t last = count - RLE_BLOCK;
#define RLE_COPY_AT(place)                              \
    _mm_storeu_si128((__m128i *)(void *)(to + (place)), \
                     _mm_loadu_si128((const __m128i *)(const void *)(from + (place))))
    RLE_COPY_AT(0);
    RLE_COPY_AT(last < 16 ? last : 16);
    RLE_COPY_AT(last < 32 ? last : 32);
    RLE_COPY_AT(last);
#undef RLE_COPY_AT
}
#endif

/* Copies count bytes, 1 to 15, with two copies of a fixed size that may
 * overlap: fewer branches than a loop. */
static RLE_INLINE void rle_copy_short(unsigned char *to, const unsigned char *from, size_t count) {
    if (count >= 8) {
        memcpy(to, from, 8);
        memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
        memcpy(to, from, 4);
        memcpy(to + count - 4, from + count - 4, 4);
    } else {
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

/* Stores count bytes of value at to, count from 0 to 256, where room bytes
 * from to may be written: whole blocks that may reach past the run but not
 * past the room, whose bytes beyond the run later tokens overwrite. */
static RLE_INLINE void rle_fill(unsigned char *to, unsigned char value, size_t count, size_t room) {
#if defined(__SSE2__)
    const __m128i block = _mm_set1_epi8((char)value);
#define RLE_STORE(at) _mm_storeu_si128((__m128i *)(void *)(at), block)
#define RLE_STORE_HALF(at) _mm_storel_epi64((__m128i *)(void *)(at), block)
#else
    const uint8x16_t block = vdupq_n_u8(value);
#define RLE_STORE(at) vst1q_u8(at, block)
#define RLE_STORE_HALF(at) vst1_u8(at, vget_low_u8(block))
#endif
    size_t done = 0;
    if (room >= RLE_LONGEST_RUN) {
        /* The longest run's blocks, whatever the count: sixteen stores cost
         * less than a loop whose end the processor cannot foresee. */
        for (; done < RLE_LONGEST_RUN; done += RLE_BLOCK) {
            RLE_STORE(to + done);
        }
    } else if (count >= RLE_BLOCK) {
        /* Whole blocks, then four for the last 16 to 64 bytes, the later ones
         * moved back to end where the run does: no branch on the count there. */
        const size_t last = count - RLE_BLOCK;
        for (; done + 64U < count; done += RLE_BLOCK) {
            RLE_STORE(to + done);
        }
        RLE_STORE(to + done);
        RLE_STORE(to + (done + 16U < last ? done + 16U : last));
        RLE_STORE(to + (done + 32U < last ? done + 32U : last));
        RLE_STORE(to + last);
    } else if (room >= RLE_BLOCK) {
        RLE_STORE(to); /* past the run, within the room */
    } else if (count >= RLE_BLOCK / 2) {
        RLE_STORE_HALF(to);
        RLE_STORE_HALF(to + count - RLE_BLOCK / 2);
    } else if (count >= 4) {
        memset(to, value, 4);
        memset(to + count - 4, value, 4);
    } else if (count != 0) {
        to[0] = value;
        to[count / 2] = value;
        to[count - 1] = value;
    }
#undef RLE_STORE
#undef RLE_STORE_HALF
}
#endif

/* count bytes of value at to, where room bytes from to may be written. */
#if defined(RLE_BLOCKS)
#define RLE_FILL(to, value, count, room) rle_fill(to, value, count, room)
#else
#define RLE_FILL(to, value, count, room) memset(to, value, count)
#endif

/* The decoder both entry points share: whole tokens from *from_at, up to end,
 * into *to_at, up to to_end, while each fits. Stops at the end of the tokens,
 * when to_end is reached, or at a token that does not fit or is cut short by
 * end, and leaves both pointers there. Bytes in [*to_at, to_end) past the
 * ones decoded may have been written over: the callers fail or fill them. */
static RLE_INLINE void rle_tokens(const unsigned char **from_at, const unsigned char *end,
                                  unsigned char **to_at, unsigned char *to_end) {
    RLE_REGISTER const unsigned char *from = *from_at;
    RLE_REGISTER unsigned char *to = *to_at;
    for (;;) {
        /* Literals: while none is 0, as many as both sides hold, with no
         * other check. */
        size_t count = (size_t)(end - from);
        size_t run;
        rle_step step;
#if !defined(__CC65__)
        rle_step i;
#endif
        unsigned char byte;
#if defined(RLE_BLOCKS)
        unsigned int copied;
#endif
        if (count > (size_t)(to_end - to)) {
            count = (size_t)(to_end - to);
        }
        if (count == 0) {
            break;
        }
#if defined(__SSE2__)
        /* Where four blocks may be read: up to their first 0, or to the end
         * of the room when it is nearer, in a branch or two that the
         * processor foresees rather than a loop's end. */
        if (count >= RLE_BLOCK && (size_t)(end - from) >= RLE_WIDE) {
            copied = rle_wide_zero(from);
            if (count >= RLE_WIDE) {
                rle_copy_wide(to, from, RLE_WIDE);
                from += copied;
                to += copied;
                if (copied == RLE_WIDE) {
                    continue;
                }
                goto token; /* a 0 at from, with bytes after it on both sides */
            }
            if (copied > count) {
                copied = (unsigned int)count;
            }
            if (copied >= RLE_BLOCK) {
                rle_copy_wide(to, from, copied);
            } else if (copied != 0) {
                rle_copy_short(to, from, copied);
            }
            from += copied;
            to += copied;
            if (copied == count) {
                continue; /* the room ends here */
            }
            goto token;
        }
#endif
#if defined(RLE_BLOCKS)
        /* Whole blocks while no 0 is among them, then the last few bytes. */
        while (count >= RLE_BLOCK && (copied = rle_block(from, to)) == RLE_BLOCK) {
            from += RLE_BLOCK;
            to += RLE_BLOCK;
            count -= RLE_BLOCK;
        }
        if (count == 0) {
            continue; /* a side ends at a block's end */
        }
        if (count >= RLE_BLOCK) {
            from += copied;
            to += copied;
        } else if (end - from >= RLE_BLOCK) {
            /* Fewer than a block fit: the block's first 0 found all the same. */
            copied = rle_block(from, NULL);
            if (copied >= count) {
                rle_copy_short(to, from, count);
                from += count;
                to += count;
                continue;
            }
            if (copied != 0) {
                rle_copy_short(to, from, copied);
                from += copied;
                to += copied;
            }
        } else
#endif
        {
            step = count < RLE_STEP_MOST ? (rle_step)count : (rle_step)RLE_STEP_MOST;
#if defined(__CC65__)
            /* cc65 reaches an indexed byte through a pointer it copies each
             * time; its own zero-page pointers it walks directly. */
            do {
                byte = *from;
                if (byte == 0) {
                    break;
                }
                ++from;
                *to++ = byte;
            } while (--step != 0);
            if (byte != 0) {
                continue;
            }
#else
            /* An index avr-gcc keeps in one register, the pointers in X and Z. */
            for (i = 0; i != step; ++i) {
                byte = from[i];
                if (byte == 0) {
                    break;
                }
                to[i] = byte;
            }
            from += i;
            to += i;
            if (i == step) {
                continue;
            }
#endif
        }
#if defined(__SSE2__)
    token:
#endif
        /* A 0 at from, and room for at least one byte: 0,0 is one 0 and
         * 0,n,v is n + 1 bytes of v, both written by the same fill. */
        count = (size_t)(end - from);
        if (count < 2) {
            break;
        }
        run = from[1];
        byte = 0;
        if (run != 0) {
            if (count < 3 || run >= (size_t)(to_end - to)) {
                break; /* cut short, or more than the room */
            }
            byte = from[2];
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
/* Where a null out points: room for nothing, never written. */
static unsigned char rle_no_room;

long rle_unpack(const unsigned char *packed, size_t packed_len, unsigned char *out, size_t capacity) {
    size_t size;
    const unsigned char *from;
    unsigned char *to;
    /* The header, read here so that a program calling only this function
     * links nothing else: present, and without the sign bit of the 32-bit
     * length. In size_t's own width: a length of 64 KiB or more where it has
     * 16 bits exceeds every capacity. Shifts of 8 stay within any width. */
    if (packed == NULL || packed_len < RLE_HEADER_SIZE ||
        (sizeof(size_t) < 4 ? (packed[2] | packed[3]) != 0 : packed[3] > 0x7F)) {
        return -1;
    }
    size = (size_t)packed[0] | (size_t)packed[1] << 8 | (size_t)packed[2] << 8 << 8 |
           (size_t)packed[3] << 8 << 8 << 8;
    if (out == NULL) {
        /* Nothing to write: right only when nothing is announced or follows,
         * which the decoder sees itself when it has no room. One path is
         * shorter than two. */
        out = &rle_no_room;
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

void rle_reader_init(rle_reader *reader, const unsigned char *packed, size_t packed_len) {
    const long length = rle_header(packed, packed_len);
    if (reader == NULL) {
        return;
    }
    reader->next = packed;
    reader->end = packed;
    reader->undecoded = 0;
    reader->run = 0;
    reader->value = 0;
    reader->damaged = 1;
    if (length >= 0) {
        reader->next = packed + RLE_HEADER_SIZE;
        reader->end = packed + packed_len;
        reader->undecoded = (unsigned long)length;
        reader->damaged = 0;
    }
}

static long rle_reader_fail(rle_reader *reader) {
    reader->damaged = 1;
    return -1;
}

/* Per call: the rest of a run an earlier call cut, the decoder's loops over
 * min(capacity, bytes still announced), then at most one run cut at capacity.
 * The 32-bit count and the damage checks come once per call. */
long rle_read(rle_reader *reader, unsigned char *out, size_t capacity) {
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
    from = reader->next;
    end = reader->end;
    rle_tokens(&from, end, &to, to_end);
    reader->undecoded -= (size_t)(to - (out + written));
    reader->next = from;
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
    if (end - from < 3 || from[1] == 0) {
        return rle_reader_fail(reader);
    }
    run = from[1] + 1U;
    if (run > reader->undecoded) {
        return rle_reader_fail(reader);
    }
    reader->undecoded -= run;
    reader->value = from[2];
    reader->next = from + 3;
    reader->run = (unsigned int)(run - (capacity - written));
    RLE_FILL(to, from[2], capacity - written, capacity - written);
    return (long)capacity;
}
