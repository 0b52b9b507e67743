; rle_lz4_unpack for cc65 programs, by hand for the 6502: the function of
; rle_lz4_unpack.c with the same prototype, results and checks. Link it in
; place of the C function: compile rle_lz4_unpack.c with
; -DRLE_LZ4_UNPACK_IN_ASSEMBLY, or leave it out.
;
; long __fastcall__ rle_lz4_unpack (const unsigned char *packed, size_t packed_len,
;                                   unsigned char *out, size_t capacity);
;
; capacity comes in A/X, the other arguments on the C stack; the result
; goes back in A/X and sreg. A length of 64 KiB or more exceeds every
; capacity where size_t has 16 bits.

        .export         _rle_lz4_unpack
        .import         incsp6
        .importzp       sp, sreg, regsave, ptr1, ptr2, ptr3, ptr4, tmp1, tmp2, tmp3, tmp4

from    = ptr1          ; the next byte of the block
to      = ptr2          ; the next byte to write
left    = ptr3          ; bytes of the block left
room    = ptr4          ; bytes still to write: the header's length at first
source  = sreg          ; what a copy reads: literals or the match
size    = regsave       ; the header's length, the result
token   = regsave+2
length  = tmp3          ; and tmp4: the length being copied

.code

_rle_lz4_unpack:
        sta     tmp1            ; capacity
        stx     tmp2
        ldy     #5
        lda     (sp),y          ; packed
        sta     from+1
        dey
        lda     (sp),y
        sta     from
        dey
        lda     (sp),y          ; packed_len
        sta     left+1
        dey
        lda     (sp),y
        sta     left
        dey
        lda     (sp),y          ; out
        sta     to+1
        dey
        lda     (sp),y
        sta     to
        jsr     incsp6          ; the arguments off the C stack

; The header and a token at least: the length in the two low bytes, the top
; bit set above them and nothing else; no buffer is room for nothing.
        lda     from
        ora     from+1
        beq     fail
        lda     left+1
        bne     :+
        lda     left
        cmp     #5
        bcc     fail
:       jsr     next_byte
        sta     size
        sta     room
        jsr     next_byte
        sta     size+1
        sta     room+1
        jsr     next_byte
        sta     tmp4
        jsr     next_byte
        eor     #$80
        ora     tmp4
        bne     fail
        lda     to
        ora     to+1
        bne     :+
        sta     tmp1
        sta     tmp2
:       lda     tmp1            ; capacity - length: a borrow when it does not fit
        cmp     size
        lda     tmp2
        sbc     size+1
        bcs     sequence
fail:   lda     #$FF
        tax
        sta     sreg
        sta     sreg+1
        rts

; A sequence: its token, then its literals, as many as the block holds.
sequence:
        jsr     next_byte
        sta     token
        lsr
        lsr
        lsr
        lsr
        jsr     get_length
        bcc     fail
        lda     left
        cmp     length
        lda     left+1
        sbc     length+1
        bcc     fail
        lda     from
        sta     source
        lda     from+1
        sta     source+1
        jsr     copy
        lda     source
        sta     from
        lda     source+1
        sta     from+1
        lda     left
        sec
        sbc     length
        sta     left
        lda     left+1
        sbc     length+1
        sta     left+1
        ora     left
        beq     finish          ; the last sequence
        lda     left+1
        bne     :+
        lda     left
        cmp     #3
        bcc     fail            ; an offset and a token at least must follow

; The match: an offset from 1 to the bytes written, then its length.
:       jsr     next_byte
        sta     tmp1
        jsr     next_byte
        sta     tmp2
        ora     tmp1
        beq     fail            ; offset 0
        lda     size            ; the bytes written, less the offset
        sec
        sbc     room
        tax
        lda     size+1
        sbc     room+1
        cpx     tmp1
        sbc     tmp2
        bcc     fail            ; before the start
        lda     to
        sec
        sbc     tmp1
        sta     source
        lda     to+1
        sbc     tmp2
        sta     source+1
        lda     token
        and     #$0F
        jsr     get_length
        bcc     fail_far
        lda     left
        ora     left+1
        beq     fail_far        ; no token after the match
        lda     length          ; and the 4 bytes every match has
        adc     #3              ; carry set: 4
        sta     length
        bcc     :+
        inc     length+1
        beq     fail_far
:       lda     room
        cmp     length
        lda     room+1
        sbc     length+1
        bcc     fail_far
        jsr     copy
        jmp     sequence
fail_far:
        jmp     fail

; Right when every byte is written, and an empty array's block is the token
; 0 alone.
finish: lda     room
        ora     room+1
        bne     fail_far
        lda     size
        ora     size+1
        bne     :+
        lda     token
        bne     fail_far
:       lda     #0
        sta     sreg
        sta     sreg+1
        lda     size
        ldx     size+1
        rts

; The length A, and when it is 15 the bytes after it added, into length.
; Carry clear when they run past the block or the length past the room.
get_length:
        sta     length
        ldx     #0
        stx     length+1
        cmp     #15
        bne     within
more:   lda     left
        ora     left+1
        clc
        beq     done
        jsr     next_byte
        tax
        clc
        adc     length
        sta     length
        bcc     :+
        inc     length+1
        clc
        beq     done            ; past 64 KiB
:       cpx     #255
        beq     more
within: lda     room            ; room - length: no borrow when it fits
        cmp     length
        lda     room+1
        sbc     length+1
done:   rts

; The byte at from in A; moves from on and counts it off left.
next_byte:
        ldy     #0
        lda     (from),y
        inc     from
        bne     :+
        inc     from+1
:       ldy     left
        bne     :+
        dec     left+1
:       dec     left
        rts

; Copies length bytes from source to to, upwards, so that a match may read
; what it has just written; moves both on past them and counts them off
; room.
copy:   lda     room
        sec
        sbc     length
        sta     room
        lda     room+1
        sbc     length+1
        sta     room+1
        ldy     #0
        ldx     length+1
        beq     bytes
page:   lda     (source),y
        sta     (to),y
        iny
        bne     page
        inc     source+1
        inc     to+1
        dex
        bne     page
bytes:  ldx     length
        beq     copied
:       lda     (source),y
        sta     (to),y
        iny
        dex
        bne     :-
        tya
        clc
        adc     to
        sta     to
        bcc     :+
        inc     to+1
:       tya
        clc
        adc     source
        sta     source
        bcc     copied
        inc     source+1
copied: rts
