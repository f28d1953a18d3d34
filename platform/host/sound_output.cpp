#include "platform/host/sound_output.h"

// Nothing sounds yet: writes are only traced by the machine.
void sound_output_start(const sound_settings& settings)
{
    if (settings.wav)
        fclose(settings.wav);
    if (settings.vgm)
        fclose(settings.vgm);
}

void sound_output_write(uint16_t, uint8_t, uint64_t) {}

void sound_output_finish(uint64_t) {}
