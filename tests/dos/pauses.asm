; PAUSES.COM, for the instruction check's own test: three pause loops of
; nops.  The first and the last set all of CX before they count it down;
; the middle one loads CL alone, so it also counts whatever CH holds.

        cpu     8086
        org     0x100

        mov     cx, 5
whole:
        nop
        loop    whole
        mov     cl, 7                   ; CH is left as the loop above left it
low_only:
        nop
        loop    low_only
        mov     cl, dl
        mov     ch, 0
        jcxz    done
halves:
        nop
        loop    halves
done:
        mov     ax, 0x4C00
        int     0x21
