; DUMPSCR.COM, for the DOS tests: writes SCREEN.DMP in the current directory
; with what the text screen holds, for the test on the host to read:
;   4000 bytes  page 0 of the 80x25 text screen at B800:0000, a character and
;               an attribute byte per cell, 160 bytes a row
;   2 bytes     the cursor of page 0: row, then column
; Ends with errorlevel 0, or 1 when the file cannot be written.

        org     0x100

        mov     ah, 0x03                ; read the cursor first: nothing
        xor     bh, bh                  ; below may move it
        int     0x10
        mov     [cursor], dh
        mov     [cursor + 1], dl

        mov     ah, 0x3C                ; create the file, normal attributes
        xor     cx, cx
        mov     dx, file_name
        int     0x21
        jc      failed
        mov     bx, ax

        push    ds
        mov     ax, 0xB800
        mov     ds, ax
        mov     ah, 0x40                ; write from DS:DX
        mov     cx, 80 * 25 * 2
        xor     dx, dx
        int     0x21
        pop     ds
        jc      failed
        cmp     ax, 80 * 25 * 2
        jne     failed

        mov     ah, 0x40
        mov     cx, 2
        mov     dx, cursor
        int     0x21
        jc      failed
        cmp     ax, 2
        jne     failed

        mov     ah, 0x3E                ; close
        int     0x21
        jc      failed
        mov     ax, 0x4C00
        int     0x21

failed: mov     ax, 0x4C01
        int     0x21

file_name:      db      "SCREEN.DMP", 0
cursor:         db      0, 0
