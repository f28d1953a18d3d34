#ifndef VELDRAN_SOUND_H
#define VELDRAN_SOUND_H

#include <stdint.h>

// Routes the SN76496 to the audio output and silences its four channels.
// Start-up ends with every channel silent.
void prepare_sound();

// Plays divider 1..1023 on tone channel 0 at full volume.
void play_divider(uint16_t divider);

// Silences tone channel 0.
void silence_voice();

#endif
