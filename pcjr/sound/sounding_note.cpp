#include "pcjr/sound/sounding_note.h"

#include "pcjr/sound/midi_pitch.h"
#include "pcjr/sound/sound_ports.h"

namespace {

char* put_text(char* at, const char* text)
{
    while (*text)
        *at++ = *text++;
    return at;
}

char* put_number(char* at, uint32_t value)
{
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (count > 0)
        *at++ = digits[--count];
    return at;
}

}  // namespace

void sounding_note_reset(sounding_note& note)
{
    note.written.reset();
    note.routed = false;
    note.changes = 0;
    note.notes_played = 0;
}

void sounding_note_hear(sounding_note& note, const port_write& write)
{
    uint16_t divider = note.written.divider[0];
    uint8_t attenuation = note.written.attenuation[0];
    bool routed = note.routed;
    apply_sound_port_write(write, note.written, note.routed);
    // 1 (latch), 00 (channel 0), 0 (tone): the byte every note begins with.
    if (write.port == sound_generator_port && (write.value & 0xF0) == 0x80)
        ++note.notes_played;
    if (note.written.divider[0] != divider || note.written.attenuation[0] != attenuation ||
        note.routed != routed)
        ++note.changes;
}

uint32_t sounding_divider(const sounding_note& note)
{
    if (!note.routed || note.written.attenuation[0] == sn76496_silent)
        return 0;
    return sn76496_tone_period(note.written.divider[0]);
}

int divider_midi_note(uint32_t divider)
{
    return nearest_midi_note(static_cast<double>(sn76496_clock_hz) / (32.0 * divider));
}

void name_note(uint32_t divider, char (&text)[note_name_bytes])
{
    if (divider == 0) {
        *put_text(text, "silent") = '\0';
        return;
    }
    // A tone with divider N flips its output every N steps of 16 clocks:
    // 3,579,545 Hz / (32 N); 254 gives 440.4 Hz.  In tenths of a hertz,
    // rounded half up: (2 * 35,795,450 + 32 N) / (64 N).
    uint64_t steps = 32ull * divider;
    uint64_t tenths = (2ull * 10 * sn76496_clock_hz + steps) / (2 * steps);
    char note_name[midi_note_name_bytes];
    name_midi_note(divider_midi_note(divider), note_name);
    char* at = put_text(text, note_name);
    *at++ = ' ';
    at = put_number(at, static_cast<uint32_t>(tenths / 10));
    *at++ = '.';
    *at++ = static_cast<char>('0' + tenths % 10);
    *put_text(at, " Hz") = '\0';
}
