#include "sound/sound.h"

#include "platform/platform.h"

namespace {

// Register bytes: 1 cc t dddd, channel cc, t = 1 for attenuation.
const uint8_t silence_bytes[] = {0x9F, 0xBF, 0xDF, 0xFF};  // channels 0..3, attenuation 15
const uint8_t channel0_silent = 0x9F;
const uint8_t channel0_loudest = 0x90;
const uint8_t channel0_divider = 0x80;

const uint8_t start_up_pause_nops = 6;
const uint8_t note_pause_nops = 3;

}  // namespace

void prepare_sound()
{
    write_port(system_control_port, read_port(system_control_port) | route_to_sn76496);
    for (uint8_t silence : silence_bytes) {
        write_port(sound_generator_port, silence);
        pause_for_nops(start_up_pause_nops);
    }
    // Channel 0 stays silent: unmuting it here would sound whatever divider
    // the chip held at power-on until the first note key.
}

void play_divider(uint16_t divider)
{
    // Low four bits in the register byte, bits 9..4 in the data byte that
    // follows at once.
    write_port(sound_generator_port, static_cast<uint8_t>(channel0_divider | (divider & 0x0F)));
    write_port(sound_generator_port, static_cast<uint8_t>((divider >> 4) & 0x3F));
    pause_for_nops(note_pause_nops);
    // Sent with every note, so a note sounds again after SPACE.
    write_port(sound_generator_port, channel0_loudest);
}

void silence_voice()
{
    write_port(sound_generator_port, channel0_silent);
}
