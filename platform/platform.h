// The services the keyboard program reaches the machine through: the PC BIOS
// video and keyboard services, DOS, and byte-wide I/O ports.  Each target
// (platform/linux, platform/dos) links its own implementation; callers never
// test which one they run on.
#ifndef VELDRAN_PLATFORM_H
#define VELDRAN_PLATFORM_H

#include <stdint.h>

// BIOS int 10h, function 00h.  Mode 3 is 80x25 colour text: every cell becomes
// a space with attribute 7 and the cursor goes to row 0, column 0 of page 0.
void select_text_mode(uint8_t mode);

// BIOS int 10h, function 02h: the next teletype character lands at row, column.
void place_cursor(uint8_t page, uint8_t row, uint8_t column);

// BIOS int 10h, function 0Eh: writes the character at the cursor and moves it
// one column right; CR, LF, backspace and bell act as controls.  The colour
// only matters in graphics modes.
void teletype_out(uint8_t character, uint8_t page, uint8_t colour);

// BIOS int 16h, function 00h: waits for a keystroke, removes it from the
// keyboard buffer and returns scan code (high byte) and character code (low
// byte).  Nothing is echoed.
uint16_t wait_key();

// DOS int 21h, function 09h: writes every character before the "$" to the
// screen at the cursor.
void print_dollar_string(const char* text);

// DOS int 21h, function 4Ch: ends the program with the return code.
[[noreturn]] void exit_program(uint8_t return_code);

// Byte input and output on an x86 I/O port.
uint8_t read_port(uint16_t port);
void write_port(uint16_t port, uint8_t value);

// The PCjr's two sound ports, the same facts for the program that writes
// them and for the emulated machine that answers.  System control: bits 6
// and 5 choose the audio source (00 the timer's speaker, 01 the cassette, 10
// I/O channel audio, 11 the SN76496).
const uint16_t system_control_port = 0x61;
const uint8_t route_to_sn76496 = 0x60;
// The SN76496's command port, write-only.
const uint16_t sound_generator_port = 0xC0;

// Waits for about the time of `count` no-operation instructions.  Some sound
// hardware needs a moment between command bytes; where writes are not real
// bus cycles, this costs nothing.
void pause_for_nops(uint8_t count);

#endif
