; rle_unpack for cc65 programs, by hand for the 6502: the function of
; rle_unpack.c with the same prototype, results and checks, in a fraction of
; its cycles and bytes. Link it in place of the C function: compile
; rle_unpack.c with -DRLE_UNPACK_IN_ASSEMBLY when the program also reads in
; pieces. (Not named rle_unpack.s: cl65 writes, then removes, that file
; beside rle_unpack.c when it compiles it.)
;
; long __fastcall__ rle_unpack (const unsigned char *packed, size_t packed_len,
;                               unsigned char *out, size_t capacity);
;
; capacity comes in A/X, the other arguments on the C stack; the result
; goes back in A/X and sreg. A length of 64 KiB or more exceeds every
; capacity where size_t has 16 bits.

        .export         _rle_unpack
        .import         incsp6
        .importzp       sp, sreg, regsave, ptr1, ptr2, ptr3, ptr4, tmp1, tmp2, tmp3

from    = ptr1          ; the next token
to      = ptr2          ; the next byte to write
left    = ptr3          ; bytes of tokens left
room    = ptr4          ; bytes still to write: the header's length at first
length  = regsave       ; the header's length, the result
limit   = tmp2          ; literals the current step may copy
count   = tmp3          ; a run's count less one

.code

_rle_unpack:
        sta     tmp1            ; capacity, low byte
        stx     tmp3            ; and high byte, for the header's check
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

; The header: present, its two high bytes 0, its length within capacity.
        lda     from
        ora     from+1
        beq     fail
        lda     left+1
        bne     :+
        lda     left
        cmp     #4
        bcc     fail
:       ldy     #3
        lda     (from),y
        dey
        ora     (from),y
        bne     fail
        dey
        lda     (from),y
        sta     room+1
        sta     length+1
        dey
        lda     (from),y
        sta     room
        sta     length
        lda     tmp1            ; capacity - length: a borrow when it does not fit
        cmp     room
        lda     tmp3
        sbc     room+1
        bcc     fail
        lda     #4
        jsr     take            ; past the header
        lda     room
        ora     room+1
        beq     finish          ; nothing to write: right when nothing follows
        lda     to
        ora     to+1
        bne     next
fail:   lda     #$FF
        tax
        sta     sreg
        sta     sreg+1
        rts

; Literals: at most as many as both sides hold, and 255 at a time, copied
; until a 0.
next:   ldx     room+1
        lda     room
        ldy     left+1
        cpy     room+1
        bcc     fewer_left
        bne     have
        cmp     left
        bcc     have
fewer_left:
        ldx     left+1
        lda     left
have:   cpx     #0
        beq     :+
        lda     #$FF
:       cmp     #0
        beq     finish          ; a side is used up
        sta     limit
        ldy     #0
literal:
        lda     (from),y
        beq     escape
        sta     (to),y
        iny
        cpy     limit
        bne     literal
        tya
        jsr     take
        tya
        jsr     put
        jmp     next

finish: lda     left
        ora     left+1
        bne     fail            ; tokens left and no room for them
        lda     room
        ora     room+1
        bne     fail            ; fewer bytes than the header says
        sta     sreg
        sta     sreg+1
        lda     length
        ldx     length+1
        rts

; A 0 at from + y, with room for at least one byte.
escape: tya
        jsr     take
        tya
        jsr     put
        lda     left+1
        bne     :+
        lda     left
        cmp     #2
        bcc     fail            ; a lone 0 at the end
:       ldy     #1
        lda     (from),y
        bne     run
        dey                     ; 0, 0: one zero
        sta     (to),y
        lda     #2
        jsr     take
        lda     #1
        jsr     put
        jmp     next

fail_far:
        jmp     fail

run:    sta     count
        lda     left+1
        bne     :+
        lda     left
        cmp     #3
        bcc     fail_far        ; 0 and a count without its value
:       lda     room+1
        bne     :+
        lda     count
        cmp     room
        bcs     fail_far        ; count + 1 bytes, more than the room
:       ldy     #2
        lda     (from),y
        ldy     count
store:  sta     (to),y          ; count + 1 bytes, the last first
        dey
        bne     store
        sta     (to),y
        lda     #3
        jsr     take
        ldy     count           ; count + 1 may be 256: one page and none
        iny
        tya
        bne     :+
        inc     to+1
        dec     room+1
:       jsr     put
        jmp     next

; Moves from on by A bytes and counts them off left.
take:   sta     tmp1
        clc
        adc     from
        sta     from
        bcc     :+
        inc     from+1
:       lda     left
        sec
        sbc     tmp1
        sta     left
        bcs     :+
        dec     left+1
:       rts

; Moves to on by A bytes and counts them off room.
put:    sta     tmp1
        clc
        adc     to
        sta     to
        bcc     :+
        inc     to+1
:       lda     room
        sec
        sbc     tmp1
        sta     room
        bcs     :+
        dec     room+1
:       rts
