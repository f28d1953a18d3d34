#include "player/note_table.h"

namespace {

struct note_entry {
    uint8_t key;
    uint16_t divider;
};

// Dividers are stored, not computed: they are the tuning the keyboard has
// always had (B is 227 although 226 lies nearer 493.9 Hz).  Naturals on the
// home row, sharps on the row above; key 0 ends the table.
const note_entry note_table[] = {
    {'A', 428},  // C   261.4 Hz (middle C)
    {'S', 381},  // D   293.6 Hz
    {'D', 339},  // E   330.0 Hz
    {'F', 320},  // F   349.6 Hz
    {'G', 285},  // G   392.5 Hz
    {'H', 254},  // A   440.4 Hz
    {'J', 227},  // B   492.8 Hz
    {'K', 214},  // c   522.7 Hz
    {'L', 190},  // d   588.7 Hz
    {'W', 404},  // C#  276.9 Hz
    {'E', 360},  // D#  310.7 Hz
    {'T', 302},  // F#  370.4 Hz
    {'Y', 269},  // G#  415.8 Hz
    {'U', 240},  // A#  466.1 Hz
    {0, 0},
};

}  // namespace

uint16_t find_divider(uint8_t key)
{
    for (const note_entry* entry = note_table;; ++entry) {
        // The end marker is tested first, so a key of 0 never matches it.
        if (entry->key == 0)
            return 0;
        if (entry->key == key)
            return entry->divider;
    }
}
