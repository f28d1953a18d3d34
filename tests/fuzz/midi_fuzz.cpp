// Arbitrary bytes as MIDI: as a live input's stream through the parser and
// the note-to-key mapping, with the computer's keys typed in between, and
// as a Standard MIDI File.  The input's first byte is not MIDI: each of its
// bits, in turn, says whether the next byte of the stream is a key typed
// instead (its value the key), so typed keys land anywhere.
//
// What must hold whatever arrives:
// - every keystroke is a note key, Z, X or SPACE, at most seven for a note;
// - the octave stays within -3..+3, and the keys never take it past them;
// - a note-off gives SPACE or nothing, a note-on never SPACE;
// - a notice is a line: printable, no more than the room it has;
// - the file reader either refuses with a fault or gives its notes in time
//   order, no later than its last event and no later than a day.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "midi/midi_file.h"
#include "midi/midi_keys.h"
#include "midi/midi_parser.h"

namespace {

void check(bool holds)
{
    if (!holds)
        abort();
}

bool is_keystroke(uint8_t key)
{
    return key != 0 && strchr("AWSEDFTGYHUJKLZX ", key) != nullptr;
}

void check_stream(const uint8_t* data, size_t size)
{
    if (size == 0)
        return;
    uint8_t typed_mask = data[0];
    midi_parser parser = {};
    midi_keys keys = {};
    for (size_t at = 1; at < size; ++at) {
        if (typed_mask >> (at % 8) & 1) {
            midi_keys_hear_key(keys, data[at]);
            check(keys.octave >= -3 && keys.octave <= 3);
            continue;
        }
        midi_note_event event = {};
        if (!parse_midi_byte(parser, data[at], &event))
            continue;
        check(event.note < 128 && event.velocity < 128 && event.channel < 16);
        check(event.kind != midi_note_kind::note_on || event.velocity > 0);
        midi_keystrokes out = {};
        int8_t before = keys.octave;
        midi_note_keys(keys, event, out);
        check(out.count >= 0 && out.count <= most_keys_per_note);
        int octave = before;
        for (int index = 0; index < out.count; ++index) {
            check(is_keystroke(out.keys[index]));
            octave += out.keys[index] == 'X' ? 1 : out.keys[index] == 'Z' ? -1 : 0;
            check(octave >= -3 && octave <= 3);
            check(out.keys[index] != ' ' || event.kind == midi_note_kind::note_off);
        }
        check(octave == keys.octave);
        if (event.kind == midi_note_kind::note_off)
            check(out.count == 0 || (out.count == 1 && out.keys[0] == ' '));
        size_t length = strnlen(out.notice, sizeof out.notice);
        check(length < sizeof out.notice);
        for (size_t index = 0; index < length; ++index)
            check(out.notice[index] >= 0x20 && out.notice[index] < 0x7F);
    }
}

void check_file(const uint8_t* data, size_t size)
{
    // Most inputs would not start as a MIDI file: give every one the
    // chance, with the header's chunk id in front.
    static uint8_t file[1 << 16];
    if (size + 4 > sizeof file)
        return;
    memcpy(file, "MThd", 4);
    memcpy(file + 4, data, size);
    midi_file_notes notes = read_midi_file(file, size + 4);
    check(notes.ok == notes.fault.empty());
    if (!notes.ok) {
        check(notes.notes.empty());
        return;
    }
    uint64_t last = 0;
    for (const midi_timed_note& note : notes.notes) {
        check(note.time_us >= last);
        last = note.time_us;
    }
    check(last <= notes.last_event_us && notes.last_event_us <= midi_file_longest_us);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check_stream(data, size);
    check_file(data, size);
    return 0;
}
