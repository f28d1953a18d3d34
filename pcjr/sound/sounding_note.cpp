#include "pcjr/sound/sounding_note.h"

#include "pcjr/sound/sound_ports.h"

namespace {

// 2^((k + 1/2) / 12) for k = 0 to 11: the tops of the twelve semitones
// above A, as ratios to A.  A ratio at or past the last is the next octave's.
const double semitone_tops[12] = {
    1.029302236643492,  1.0905077326652577, 1.155352696872273, 1.2240535433046553,
    1.2968395546510096, 1.3739536474580891, 1.4556531828421873, 1.5422108254079407,
    1.6339154532411,    1.731073122012286,  1.8340080864093424, 1.9430638823072117,
};
const char* const names_from_c[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// MIDI's numbering: A4 is 69, and each octave starts at C.
const int a4_number = 69;

// The equal-tempered note nearest `hz`, numbered as MIDI numbers them.
int nearest_note(double hz)
{
    // Whole octaves first, exactly (a power of two), then the semitone.
    double ratio = hz / 440.0;
    int octaves = 0;
    while (ratio >= semitone_tops[11]) {
        ratio /= 2;
        ++octaves;
    }
    while (ratio < semitone_tops[11] / 2) {
        ratio *= 2;
        --octaves;
    }
    int semitones = 0;
    while (semitones < 11 && ratio >= semitone_tops[semitones])
        ++semitones;
    return a4_number + 12 * octaves + semitones;
}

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
}

void sounding_note_hear(sounding_note& note, const port_write& write)
{
    uint16_t divider = note.written.divider[0];
    uint8_t attenuation = note.written.attenuation[0];
    bool routed = note.routed;
    apply_sound_port_write(write, note.written, note.routed);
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
    int number = nearest_note(static_cast<double>(sn76496_clock_hz) / static_cast<double>(steps));
    // Floor division: a period far longer than the chip's would be below C-1.
    int octave = (number >= 0 ? number / 12 : (number - 11) / 12) - 1;
    char* at = put_text(text, names_from_c[number - 12 * (octave + 1)]);
    if (octave < 0)
        *at++ = '-';
    at = put_number(at, static_cast<uint32_t>(octave < 0 ? -octave : octave));
    *at++ = ' ';
    at = put_number(at, static_cast<uint32_t>(tenths / 10));
    *at++ = '.';
    *at++ = static_cast<char>('0' + tenths % 10);
    *put_text(at, " Hz") = '\0';
}
