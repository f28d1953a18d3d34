#include "midi/midi_parser.h"

namespace {

const uint8_t first_real_time = 0xF8;
const uint8_t exclusive_start = 0xF0;
const uint8_t first_system = 0xF0;
const uint8_t note_off_status = 0x80;
const uint8_t note_on_status = 0x90;

bool is_status(uint8_t byte)
{
    return byte & 0x80;
}

}  // namespace

int midi_data_bytes(uint8_t status)
{
    if (status < 0x80 || status >= first_real_time)
        return 0;
    if (status < first_system) {
        uint8_t kind = status & 0xF0;
        return kind == 0xC0 || kind == 0xD0 ? 1 : 2;
    }
    switch (status) {
    case 0xF1:  // MIDI time code quarter frame
    case 0xF3:  // song select
        return 1;
    case 0xF2:  // song position pointer
        return 2;
    default:  // 0xF0 (to its end), 0xF4, 0xF5 (undefined), 0xF6 (tune request), 0xF7
        return 0;
    }
}

bool parse_midi_byte(midi_parser& parser, uint8_t byte, midi_note_event* event)
{
    if (byte >= first_real_time)
        return false;
    if (is_status(byte)) {
        parser.in_exclusive = byte == exclusive_start;
        parser.data_count = 0;
        // A system message with data waits for it under its own status,
        // which is not running status: data after it is stray.
        parser.status = byte < first_system || midi_data_bytes(byte) > 0 ? byte : 0;
        return false;
    }
    if (parser.in_exclusive || parser.status == 0)
        return false;
    parser.data[parser.data_count++] = byte;
    if (parser.data_count < midi_data_bytes(parser.status))
        return false;
    parser.data_count = 0;
    uint8_t status = parser.status;
    if (status >= first_system) {
        parser.status = 0;
        return false;
    }
    uint8_t kind = status & 0xF0;
    if (kind != note_on_status && kind != note_off_status)
        return false;
    event->note = parser.data[0];
    event->velocity = parser.data[1];
    event->channel = status & 0x0F;
    event->kind = kind == note_on_status && parser.data[1] > 0 ? midi_note_kind::note_on
                                                               : midi_note_kind::note_off;
    return true;
}
