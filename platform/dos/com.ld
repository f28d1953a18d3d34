/* VELDRAN.COM: a flat image that DOS loads at offset 0x100 of one segment
   and enters at its first byte.  Code first (the entry before everything),
   then the data, packed without padding (x86 needs no alignment).  DOS does
   not clear the memory behind the image, so there must be no .bss: the
   compiler puts even zeroed variables in .data. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    .rodata . : SUBALIGN(1) { *(.rodata .rodata.*) }
    .data . : SUBALIGN(1) { *(.data .data.*) }
    .bss (NOLOAD) : { *(.bss .bss.*) *(COMMON) }
    ASSERT(SIZEOF(.bss) == 0, "VELDRAN.COM: a variable landed in .bss, which DOS does not clear")
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) }
}
