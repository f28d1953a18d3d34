; LOSESBP.COM, for the DOS tests: stays resident and makes the BIOS's
; teletype output (int 10h, AH = 0Eh) come back with BP changed, as the
; teletype of some PC BIOSes does when it scrolls.  DOSBox's own BIOS keeps
; BP, so without this a program that trusts it would pass there and fail on
; such a machine.  Before it stays it tries its own hook: errorlevel 0 when
; a teletype call lost BP, 1 when it did not (the fixture would prove
; nothing).

        cpu     8086
        org     0x100

        jmp     install

bios_video:
        dd      0

video:
        cmp     ah, 0x0E
        je      teletype
        jmp     far [cs:bios_video]
teletype:
        pushf
        call    far [cs:bios_video]
        not     bp
        iret

; Everything from here on is let go when the program stays.
install:
        mov     ax, 0x3510              ; the vector of int 10h, in ES:BX
        int     0x21
        mov     [bios_video], bx
        mov     [bios_video+2], es
        mov     dx, video
        mov     ax, 0x2510              ; int 10h to DS:DX
        int     0x21

        mov     bp, 0x1234
        mov     ax, 0x0E20              ; a space, which the program's mode set clears
        mov     bx, 0x0007
        int     0x10
        mov     al, 0
        cmp     bp, 0x1234
        jne     stay
        mov     al, 1
stay:
        mov     dx, (install - $$ + 0x100 + 15) / 16   ; paragraphs kept, from the PSP on
        mov     ah, 0x31
        int     0x21
