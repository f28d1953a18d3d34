#include "pcjr/sound/midi_pitch.h"

#include "pcjr/sound/sn76496.h"

namespace {

// 2^((k + 1/2) / 12) for k = 0 to 11: the tops of the twelve semitones
// above A, as ratios to A.  A ratio at or past the last is the next octave's.
const double semitone_tops[12] = {
    1.029302236643492,  1.0905077326652577, 1.155352696872273,  1.2240535433046553,
    1.2968395546510096, 1.3739536474580891, 1.4556531828421873, 1.5422108254079407,
    1.6339154532411,    1.731073122012286,  1.8340080864093424, 1.9430638823072117,
};
const char* const names_from_c[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                      "F#", "G",  "G#", "A",  "A#", "B"};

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

// ---- The chip's tones as MIDI notes with a pitch bend (the MIDI recorder) ----

namespace {

// 2^(k / 12) for k = 0 to 11: the equal-tempered semitones above A.
const double semitone_ratios[12] = {
    1.0,
    1.0594630943592953,
    1.122462048309373,
    1.189207115002721,
    1.2599210498948732,
    1.3348398541700344,
    1.4142135623730951,
    1.4983070768766815,
    1.5874010519681994,
    1.681792830507429,
    1.7817974362806785,
    1.8877486253633868,
};

const double ln_2 = 0.6931471805599453;

// ln x for x near 1 (within a semitone or so): 2 atanh((x - 1) / (x + 1)),
// whose series in y = (x - 1) / (x + 1) has only odd powers; |y| stays
// under 0.03 here, so each term is a thousandth of the one before and six
// of them reach double precision.
double log_near_one(double x)
{
    double y = (x - 1) / (x + 1);
    double y2 = y * y;
    double term = y;
    double sum = 0;
    for (int odd = 1; odd <= 13; odd += 2) {
        sum += term / odd;
        term *= y2;
    }
    return 2 * sum;
}

}  // namespace

double cents_above_midi_note(double hz, int number)
{
    // The note's frequency: whole octaves exactly, then the semitone.
    int from_a4 = number - midi_a4_number;
    int octaves = from_a4 >= 0 ? from_a4 / 12 : (from_a4 - 11) / 12;
    double note_hz = midi_a4_hz * semitone_ratios[from_a4 - 12 * octaves];
    for (; octaves > 0; --octaves)
        note_hz *= 2;
    for (; octaves < 0; ++octaves)
        note_hz /= 2;
    return 1200 * log_near_one(hz / note_hz) / ln_2;
}

midi_bent_note midi_note_of_period(uint32_t period)
{
    double hz = static_cast<double>(sn76496_clock_hz) / (32.0 * period);
    midi_bent_note note;
    note.number = nearest_midi_note(hz);
    // 8192 steps of bend to the range's semitones, 100 cents each.
    double steps =
        cents_above_midi_note(hz, note.number) * 8192 / (100 * midi_bend_range_semitones);
    int bend = static_cast<int>(steps < 0 ? steps - 0.5 : steps + 0.5);
    note.bend = bend < midi_bend_lowest    ? midi_bend_lowest
                : bend > midi_bend_highest ? midi_bend_highest
                                           : bend;
    return note;
}
