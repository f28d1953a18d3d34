// The SN76496 as the PCjr's two sound ports reach it, for whoever keeps a
// chip's state from the machine's writes (the renderer that makes its
// samples, the page that names the note sounding): system control (0x61)
// routes the chip to the audio output, the generator's port (0xC0) takes
// its command bytes.
#ifndef VELDRAN_PCJR_SOUND_SOUND_PORTS_H
#define VELDRAN_PCJR_SOUND_SOUND_PORTS_H

#include <stdint.h>

#include "pcjr/port_write.h"
#include "pcjr/sound/sn76496.h"
#include "platform/platform.h"

// Whether a value of port 0x61 routes the SN76496 to the audio output:
// bits 6 and 5 both set (route_to_sn76496); any other source, the speaker
// included, leaves it unheard.
inline bool routes_to_sn76496(uint8_t system_control)
{
    return (system_control & route_to_sn76496) == route_to_sn76496;
}

// One write applied to a chip and its routing; a write to any other port
// changes neither.
inline void apply_sound_port_write(const port_write& write, sn76496& chip, bool& routed)
{
    if (write.port == system_control_port)
        routed = routes_to_sn76496(write.value);
    else if (write.port == sound_generator_port)
        chip.write_command(write.value);
}

#endif
