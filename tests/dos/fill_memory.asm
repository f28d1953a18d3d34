; FILLMEM.COM, for the DOS tests: fills the rest of its own segment with
; 0xA5 and ends.  DOS loads the next .COM of the batch file into the same
; free memory, so a program that trusts memory it did not set to be zero
; (its .bss) finds 0xA5 there instead of the zero DOSBox starts with.

        org     0x100

        mov     di, end_of_image
        mov     cx, sp
        sub     cx, 64                  ; keep clear of our own stack
        sub     cx, di
        mov     al, 0xA5
        cld
        rep     stosb
        mov     ax, 0x4C00
        int     0x21

end_of_image:
