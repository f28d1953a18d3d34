#ifndef VELDRAN_OCTAVE_H
#define VELDRAN_OCTAVE_H

#include <stdint.h>

// The octave shift, -3 to +3, 0 at start.  Only octave_down and octave_up
// change it; the indicator reads it.
extern int8_t octave;

// Z: one octave lower, unless already at -3 (then nothing, not even a redraw).
void octave_down();
// X: one octave higher, unless already at +3.
void octave_up();

// Shifts a note's divider by the octave: right (higher notes) held at 14 or
// more, left (lower notes) held at 1023 or less, the generator's largest.
uint16_t scale_divider(uint16_t divider);

#endif
