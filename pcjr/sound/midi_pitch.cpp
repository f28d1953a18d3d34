#include "pcjr/sound/midi_pitch.h"

namespace {

// 2^((k + 1/2) / 12) for k = 0 to 11: the tops of the twelve semitones
// above A, as ratios to A.  A ratio at or past the last is the next octave's.
const double semitone_tops[12] = {
    1.029302236643492,  1.0905077326652577, 1.155352696872273, 1.2240535433046553,
    1.2968395546510096, 1.3739536474580891, 1.4556531828421873, 1.5422108254079407,
    1.6339154532411,    1.731073122012286,  1.8340080864093424, 1.9430638823072117,
};
const char* const names_from_c[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

}  // namespace

int nearest_midi_note(double hz)
{
    // Whole octaves first, exactly (a power of two), then the semitone.
    double ratio = hz / midi_a4_hz;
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
    return midi_a4_number + 12 * octaves + semitones;
}

char* name_midi_note(int number, char (&text)[midi_note_name_bytes])
{
    // Floor division: below MIDI's 0 the octave numbers go on down past -1.
    int octave = (number >= 0 ? number / 12 : (number - 11) / 12) - 1;
    char* at = text;
    for (const char* name = names_from_c[number - 12 * (octave + 1)]; *name; ++name)
        *at++ = *name;
    if (octave < 0)
        *at++ = '-';
    int magnitude = octave < 0 ? -octave : octave;
    char digits[4];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0 && count < 4);
    while (count > 0)
        *at++ = digits[--count];
    *at = '\0';
    return at;
}
