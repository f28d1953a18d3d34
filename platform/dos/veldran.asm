; VELDRAN.COM: the keyboard program, translated from clang's MSP430 output
; (program.asm, made by translate/ at build time), with the services of
; services.asm.  8086 instructions only: nasm refuses anything later.
;
; DOS loads a .COM at offset 0x100 of one segment with CS = DS = ES = SS and
; SP near the top of that segment, and jumps to its first byte, which is the
; entry function (the translator puts it first).  It never returns: ESC
; leaves through int 21h, function 4Ch.  DOS does not clear the memory
; behind the image, so every variable, zeroed ones too, is in the image.

        cpu     8086
        org     0x100

; -DMAP=file writes the sections' addresses and lengths there.
%ifdef MAP
[map sections MAP]
%endif

%include "services.asm"

section .text
section .data align=1 follows=.text
section .text

%include "program.asm"
