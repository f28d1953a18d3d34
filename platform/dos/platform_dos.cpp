// The services of platform.h on a real PC: BIOS and DOS interrupts and x86
// port instructions, for VELDRAN.COM.  Built with g++ -m16 (see com.ld for
// the memory layout): every pointer is an offset into the one segment that
// CS, DS, ES and SS share.
//
// Registers: interrupt 10h and 16h return in AX or leave it undefined, and
// keep every other register; DOS 09h returns AL = "$".  Some old BIOSes lose
// BP while scrolling the screen, which teletype output can do, so BP is
// saved around that call.  The function number goes straight into AH inside
// the assembly: g++ -m16 would load the whole of EAX, twice the bytes.
#include "platform/platform.h"

void select_text_mode(uint8_t mode)
{
    uint16_t ax = mode;  // AH = 00h: set video mode
    asm volatile("int $0x10" : "+a"(ax) : : "memory");
}

void place_cursor(uint8_t page, uint8_t row, uint8_t column)
{
    asm volatile("movb $0x02, %%ah\n\t"  // AH = 02h: set cursor position
                 "int $0x10"
                 :
                 : "b"(static_cast<uint16_t>(page << 8)),
                   "d"(static_cast<uint16_t>(row << 8 | column))
                 : "ax", "memory");
}

void teletype_out(uint8_t character, uint8_t page, uint8_t colour)
{
    uint16_t ax = static_cast<uint16_t>(0x0E00 | character);  // AH = 0Eh: teletype
    asm volatile("push %%bp\n\t"
                 "int $0x10\n\t"
                 "pop %%bp"
                 : "+a"(ax)
                 : "b"(static_cast<uint16_t>(page << 8 | colour))
                 : "memory");
}

uint16_t wait_key()
{
    uint16_t ax;
    asm volatile("movb $0x00, %%ah\n\t"  // AH = 00h: wait for a keystroke and take it
                 "int $0x16"
                 : "=a"(ax)
                 :
                 : "memory");
    return ax;
}

void print_dollar_string(const char* text)
{
    asm volatile("movb $0x09, %%ah\n\t"  // AH = 09h: write the string at DS:DX up to "$"
                 "int $0x21"
                 :
                 : "d"(text)
                 : "ax", "memory");
}

void exit_program(uint8_t return_code)
{
    // AH = 4Ch: end the program with return code AL; control goes back to
    // DOS and never comes here again.
    asm volatile("movb $0x4C, %%ah\n\t"
                 "int $0x21"
                 :
                 : "a"(return_code)
                 : "memory");
    __builtin_unreachable();
}

uint8_t read_port(uint16_t port)
{
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port) : "memory");
    return value;
}

void write_port(uint16_t port, uint8_t value)
{
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port) : "memory");
}

void pause_for_nops(uint8_t count)
{
    // Real no-operation instructions, one per count, as the sound generator
    // wants between command bytes on the PCjr's bus.
    for (uint8_t done = 0; done < count; ++done)
        asm volatile("nop");
}
