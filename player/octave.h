#ifndef VELDRAN_OCTAVE_H
#define VELDRAN_OCTAVE_H

#include <stdint.h>

#include "player/shared_octave.h"

// Z: one octave lower, unless already at -3 (then nothing, not even a redraw).
void octave_down();
// X: one octave higher, unless already at +3.
void octave_up();

// Shifts a note's divider by the octave: right (higher notes) held at 14 or
// more, left (lower notes) held at 1023 or less, the generator's largest.
uint16_t scale_divider(uint16_t divider);

#endif
