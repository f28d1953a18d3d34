; The floppy's boot sector.  The disk holds no DOS, so a PCjr started from
; it says what to do and waits; a key boots again, by then from the DOS
; disk.  (mformat's own boot code would try a hard disk the PCjr does not
; have and reboot from this disk again, over and over, with nothing shown.)
cpu 8086
org 0x7c00
        jmp short start
        nop
        db "VELDRAN "
        ; mformat writes the disk's parameter block over the rest of this.
        times 62 - ($ - $$) db 0
start:
        cli
        xor ax, ax
        mov ds, ax
        mov ss, ax
        mov sp, 0x7c00
        sti
        cld
        mov si, message
.next:
        lodsb
        test al, al
        jz .wait
        mov ah, 0x0e            ; teletype, page 0
        mov bx, 0x0007
        int 0x10
        jmp .next
.wait:
        xor ah, ah
        int 0x16
        int 0x19
message:
        ; Lines under 40 columns, the width a PCjr may start in.
        db 13, 10, "This disk holds no DOS.", 13, 10
        db "Start the PCjr from a PC-DOS disk, put", 13, 10
        db "this disk in drive A and type A:VELDRAN", 13, 10, 10
        db "Put in a DOS disk and press a key.", 13, 10, 0
        times 510 - ($ - $$) db 0
        dw 0xaa55
