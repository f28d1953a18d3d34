// The PCjr's two sound ports.
#ifndef VELDRAN_PCJR_PORTS_H
#define VELDRAN_PCJR_PORTS_H

#include <stdint.h>

// System control: bits 6 and 5 choose the audio source, both set the SN76496.
const uint16_t system_control_port = 0x61;
// The SN76496's command port, write-only.
const uint16_t sound_generator_port = 0xC0;

#endif
