#ifndef VELDRAN_SCREEN_H
#define VELDRAN_SCREEN_H

#include <stdint.h>

// Text mode 3, then the help screen.
void show_help();

// Draws the octave indicator ("+0", "-2", ...) at row 8, columns 10 and 11,
// and a space after it; leaves the cursor at row 8, column 13.
void show_octave();

// One character at the cursor on page 0, colour 7.
void put_char(uint8_t character);

#endif
