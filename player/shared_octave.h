#ifndef VELDRAN_SHARED_OCTAVE_H
#define VELDRAN_SHARED_OCTAVE_H

#include <stdint.h>

// The octave shift, -3 to +3, 0 at start: the one piece of state the player
// and the screen share.  Only octave_down and octave_up (octave.h) change
// it; the indicator reads it, so the screen needs this and not them.
extern int8_t octave;

#endif
