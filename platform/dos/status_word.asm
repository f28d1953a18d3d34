; msp430_status_word: BP = the MSP430 status register built from the 8086
; flags, for translated code that reads it as a value: C in bit 0 (CF, which
; the caller has turned to the MSP430's sense), Z in bit 1 (ZF), N in bit 2
; (SF), V in bit 8 (OF).  The other bits are 0.  Keeps every flag and every
; register but BP.  8086 shifts by more than one need the count in CL.
msp430_status_word:
        pushf
        push    ax
        push    cx
        pushf
        pop     ax                      ; CF bit 0, ZF bit 6, SF bit 7, OF bit 11
        mov     bp, ax
        and     bp, 1
        mov     cl, 5
        shr     ax, cl                  ; ZF to bit 1, SF to bit 2, OF to bit 6
        mov     cx, ax
        and     cx, 6
        or      bp, cx
        and     ax, 0x40
        mov     cl, 2
        shl     ax, cl                  ; OF to bit 8
        or      bp, ax
        pop     cx
        pop     ax
        popf
        ret
