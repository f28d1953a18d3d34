// Entry of VELDRAN.COM.  DOS loads a .COM at offset 0x100 of one segment with
// CS = DS = ES = SS, SP near the top of the segment, and jumps to its first
// byte; com.ld places this section there.
//
// The C++ is compiled with -m16: it addresses memory through 32-bit registers
// (with address-size prefixes) and calls and returns with 32-bit return
// addresses, so ESP must hold SP with its upper half clear, and DOS leaves
// that half undefined.  GCC also assumes the direction flag is clear.
// DOS does not clear the memory behind the file image, so every variable is
// built into .data, its first value in the file (com.ld checks that no .bss
// is left).

    .code16
    .section .text.start, "ax"
    .globl _start
_start:
    movzwl  %sp, %esp
    cld
    // run_keyboard() under its C++ name; it never returns (ESC leaves
    // through int 21h, function 4Ch), so it needs no return address.
    jmp     _Z12run_keyboardv
