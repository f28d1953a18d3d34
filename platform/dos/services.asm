; The services of platform/platform.h on a real PC, in 8086 instructions:
; BIOS and DOS interrupts and the port instructions, for VELDRAN.COM.
;
; Each is a macro that the translator (translate/) puts in line, or once
; behind a label with a ret when it is called from several places with
; arguments in registers.  The calling convention is the translator's:
; arguments in r12, r13, r14 = DX, AX, CX (a uint8_t in the low half, whose
; high half may hold anything), the result in r12 = DX.  A service keeps BX
; (r10, which the caller keeps) and SP, and may change every other register
; and the flags.  A parameter is the register or, where the caller loaded a
; constant, the constant.  None of these interrupts changes BX or SP,
; except as noted.

; Two bytes into the halves of a register: one word move when both are
; constants.
%macro load_halves 5                    ; word register, high half, low half, high, low
%ifnum %4
%ifnum %5
        mov     %1, (%4 << 8) | %5
%else
        mov     %2, %4
        mov     %3, %5
%endif
%else
        mov     %2, %4
        mov     %3, %5
%endif
%endmacro

; BIOS int 10h, AH = 00h: set video mode.
%macro select_text_mode 1               ; mode
%ifnum %1
        mov     ax, %1                  ; AH = 00h
%else
        mov     al, %1
        mov     ah, 0x00
%endif
        int     0x10
%endmacro

; BIOS int 10h, AH = 02h: cursor to row DH, column DL of page BH.
%macro place_cursor 3                   ; page, row, column
        push    bx
        mov     bh, %1                  ; first: the page may be in DL
        load_halves dx, dh, dl, %2, %3
        mov     ah, 0x02
        int     0x10
        pop     bx
%endmacro

; BIOS int 10h, AH = 0Eh: teletype output of AL, page BH, colour BL.  Some
; old BIOSes lose BP while scrolling the screen, which teletype output can
; do, so BP is kept across it.
%macro teletype_out 3                   ; character, page, colour
        push    bx
        load_halves bx, bh, bl, %2, %3
%ifnidni %1, al
        mov     al, %1
%endif
        mov     ah, 0x0E
        push    bp
        int     0x10
        pop     bp
        pop     bx
%endmacro

; BIOS int 16h, AH = 00h: wait for a keystroke and take it; AX = scan code
; and character, returned in DX.
%macro wait_key 0
        mov     ah, 0x00
        int     0x16
        xchg    ax, dx
%endmacro

; DOS int 21h, AH = 09h: write the string at DS:DX up to "$".
%macro print_dollar_string 1            ; text
%ifnidni %1, dx
        mov     dx, %1
%endif
        mov     ah, 0x09
        int     0x21
%endmacro

; DOS int 21h, AH = 4Ch: end the program with return code AL.  Control goes
; back to DOS and never comes here again.
%macro exit_program 1                   ; return code
%ifnum %1
        mov     ax, 0x4C00 | %1
%else
        mov     al, %1
        mov     ah, 0x4C
%endif
        int     0x21
%endmacro

; Byte input from a port; the result zero-extended into DX.
%macro read_port 1                      ; port
%ifnum %1
%if %1 < 256
        in      al, %1
%else
        mov     dx, %1
        in      al, dx
%endif
%else
        in      al, dx
%endif
        mov     ah, 0
        xchg    ax, dx
%endmacro

; Byte output to a port.
%macro write_port 2                     ; port, value
%ifnidni %2, al
        mov     al, %2
%endif
%ifnum %1
%if %1 < 256
        out     %1, al
%else
        mov     dx, %1
        out     dx, al
%endif
%else
        out     dx, al
%endif
%endmacro

; Real no-operation instructions, one per count, as the sound generator
; wants between command bytes on the PCjr's bus; CX counts them.
%macro pause_for_nops 1                 ; count
%ifnum %1
%if %1 > 0
        mov     cx, %1
%%next:
        nop
        loop    %%next
%endif
%else
        mov     cl, %1
        mov     ch, 0
        jcxz    %%done
%%next:
        nop
        loop    %%next
%%done:
%endif
%endmacro
