; USES386.COM, for the instruction check's own test: a program whose code
; reaches one 386 instruction and two that the 80186 added, and only through
; a conditional jump and a call, with bytes that would decode as 386 instructions where the check
; must not look: behind a jump, after a call that never returns, and after
; the program's end.

        cpu     386
        org     0x100

        mov     ax, 1
        test    ax, ax
        jz      skip
        call    widen                   ; 0x107
skip:
        jmp     over
        db      0x66, 0x50              ; push eax, were it decoded
over:
        call    finish
        db      0x0F, 0xB6, 0xC3        ; movzx ax, bl after a call that never returns
finish:
        mov     ax, 0x4C00
        int     0x21
        db      0x66, 0x58              ; pop eax after the end
widen:
        movzx   ax, bl                  ; the one 386 instruction on the way
        push    5                       ; the 80186's push of a constant
        shl     ax, 3                   ; and its shift by a count other than 1
        pop     ax
        ret
