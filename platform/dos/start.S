// Entry of VELDRAN.COM.  DOS loads a .COM at offset 0x100 of one segment with
// CS = DS = ES = SS, SP near the top of the segment, and jumps to its first
// byte; com.ld places this section there.
//
// The C++ is compiled with -m16: it addresses memory through 32-bit registers
// (with address-size prefixes) and calls and returns with 32-bit return
// addresses, so ESP must hold SP with its upper half clear, and DOS leaves
// that half undefined.  GCC also assumes the direction flag is clear.
// DOS does not clear the memory behind the file image, so .bss is zeroed
// here before any C++ runs.

    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    movzwl  %sp, %esp
    cld
    mov     $__bss_start, %di
    mov     $__bss_end, %cx
    sub     %di, %cx
    xor     %al, %al
    rep stosb
    // run_keyboard() under its C++ name; it never returns (ESC leaves
    // through int 21h, function 4Ch).
    calll   _Z12run_keyboardv
