#include "midi/midi_keys.h"

#include "pcjr/sound/midi_pitch.h"

namespace {

const int8_t lowest_octave = -3;
const int8_t highest_octave = 3;
const int octave_zero_c = 60;
const uint8_t key_space = 0x20;
// As the program folds them: clearing bit 5 makes "a".."z" "A".."Z".
const uint8_t fold_to_upper = 0xDF;

// The note keys by the semitones they sound above the octave's C, 0 for
// none: the program's rows, naturals on the home row, sharps above.
const uint8_t key_of_semitone[15] = {
    'A', 'W', 'S', 'E', 'D', 'F', 'T', 'G', 'Y', 'H', 'U', 'J', 'K', 0, 'L',
};

bool is_note_key(uint8_t key)
{
    for (uint8_t candidate : key_of_semitone)
        if (candidate != 0 && candidate == key)
            return true;
    return false;
}

// The key for the note in that octave, or 0.
uint8_t key_in_octave(int note, int octave)
{
    int semitone = note - octave_zero_c - 12 * octave;
    if (semitone < 0 || semitone >= static_cast<int>(sizeof key_of_semitone))
        return 0;
    return key_of_semitone[semitone];
}

void append(char*& at, const char* end, const char* text)
{
    while (*text && at < end)
        *at++ = *text++;
}

// The name of `note`, then rest, with the name of `other` where rest has
// an '@'.
void tell(midi_keystrokes& out, int note, const char* rest, int other = -1)
{
    char* at = out.notice;
    const char* end = out.notice + midi_notice_bytes - 1;
    char name[midi_note_name_bytes];
    name_midi_note(note, name);
    append(at, end, name);
    for (; *rest; ++rest) {
        if (*rest == '@' && other >= 0) {
            name_midi_note(other, name);
            append(at, end, name);
        } else if (at < end) {
            *at++ = *rest;
        }
    }
    *at = '\0';
}

void press(midi_keys& keys, midi_keystrokes& out, uint8_t code)
{
    midi_keys_hear_key(keys, code);
    out.keys[out.count++] = code;
}

void note_on(midi_keys& keys, int note, midi_keystrokes& out)
{
    if (note < midi_lowest_played || note > midi_highest_played) {
        bool& told = note < midi_lowest_played ? keys.told_below : keys.told_above;
        if (!told)
            tell(out, note,
                 note < midi_lowest_played ? " is below the lowest note VELDRAN plays"
                                           : " is above the highest note VELDRAN plays");
        told = true;
        return;
    }
    // The nearest octave first, each way at each distance; two octaves a
    // step apart share 72 and 74 (relative), so the current one wins there.
    int target = keys.octave;
    uint8_t key = 0;
    for (int distance = 0; key == 0 && distance <= highest_octave - lowest_octave; ++distance) {
        for (int direction = -1; direction <= 1; direction += 2) {
            int octave = keys.octave + direction * distance;
            if (octave < lowest_octave || octave > highest_octave)
                continue;
            key = key_in_octave(note, octave);
            if (key != 0) {
                target = octave;
                break;
            }
        }
    }
    if (key == 0) {
        if (!keys.told_no_key)
            tell(out, note, " has no key in VELDRAN's highest octave");
        keys.told_no_key = true;
        return;
    }
    while (keys.octave > target)
        press(keys, out, 'Z');
    while (keys.octave < target)
        press(keys, out, 'X');
    press(keys, out, key);
    keys.sounding = true;
    keys.sounding_note = static_cast<uint8_t>(note);
    if (note < midi_chip_lowest && !keys.told_chip_lowest) {
        tell(out, note, " sounds as @, the chip's lowest note", midi_chip_lowest);
        keys.told_chip_lowest = true;
    }
}

}  // namespace

void midi_note_keys(midi_keys& keys, const midi_note_event& event, midi_keystrokes& out)
{
    out.count = 0;
    out.notice[0] = '\0';
    if (event.kind == midi_note_kind::note_on) {
        note_on(keys, event.note, out);
        return;
    }
    if (keys.sounding && keys.sounding_note == event.note)
        press(keys, out, key_space);
}

void midi_keys_hear_key(midi_keys& keys, uint8_t code)
{
    if (code == key_space) {
        keys.sounding = false;
        return;
    }
    uint8_t key = code & fold_to_upper;
    if (key == 'Z' && keys.octave > lowest_octave)
        --keys.octave;
    else if (key == 'X' && keys.octave < highest_octave)
        ++keys.octave;
    else if (is_note_key(key))
        keys.sounding = false;
}
