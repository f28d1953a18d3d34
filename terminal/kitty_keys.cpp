#include "terminal/kitty_keys.h"

#include "terminal/key_layouts.h"

namespace {

const uint8_t escape = 0x1B;
const uint8_t no_code = 0x00;
const uint32_t highest_code_point = 0x10FFFF;

// Modifier bits, after taking 1 off the reported number.
const uint32_t shift_bit = 1;
const uint32_t alt_bit = 2;
const uint32_t ctrl_bit = 4;
const uint32_t super_bit = 8;
const uint32_t hyper_bit = 16;
const uint32_t meta_bit = 32;
const uint32_t caps_lock_bit = 64;

const uint32_t release_event = 3;

// Key codes of keys that type no character, from the protocol's table of
// functional keys (Unicode private use area).
const uint32_t escape_key = 27;
const uint32_t enter_key = 13;
const uint32_t tab_key = 9;
const uint32_t backspace_key = 127;
const uint32_t space_key = 32;
const uint32_t caps_lock_key = 57358;
const uint32_t num_lock_key = 57360;  // Scroll Lock between them
const uint32_t keypad_enter_key = 57414;
const uint32_t left_shift_key = 57441;        // then the other modifiers,
const uint32_t level_five_shift_key = 57454;  // ending with AltGr's kin

bool is_digit(uint8_t byte)
{
    return byte >= '0' && byte <= '9';
}

// Shift, Ctrl, Alt, Caps Lock and the rest on their own: the PC's keyboard
// service returns nothing for them either.
bool is_modifier_key(uint32_t key)
{
    return (key >= caps_lock_key && key <= num_lock_key) ||
           (key >= left_shift_key && key <= level_five_shift_key);
}

// What the PC's keyboard service gives for Ctrl with the US key whose
// unshifted character is key.
uint8_t control_code(uint8_t key)
{
    if (key >= 'a' && key <= 'z')
        return static_cast<uint8_t>(key - 0x60);
    switch (key) {
    case '[':
        return 0x1B;
    case '\\':
        return 0x1C;
    case ']':
        return 0x1D;
    case '6':
        return 0x1E;
    case '-':
        return 0x1F;
    default:
        return no_code;
    }
}

uint8_t us_character(uint8_t unshifted, bool shift, bool caps_lock, bool ctrl)
{
    if (ctrl)
        return control_code(unshifted);
    bool letter = unshifted >= 'a' && unshifted <= 'z';
    // Caps Lock turns letters only, and Shift turns them back, as on a PC.
    if (letter)
        return shift != caps_lock ? static_cast<uint8_t>(unshifted - 0x20) : unshifted;
    return us_key_typed(unshifted, shift);
}

// A reply starting at bytes: ESC [ ? then digits, ';' and ':' up to a final
// 'u' or 'c'.  Stores its length and final byte.
bool reply_at(const uint8_t* bytes, size_t count, size_t& length, uint8_t& final)
{
    if (count < 4 || bytes[0] != escape || bytes[1] != '[' || bytes[2] != '?')
        return false;
    size_t at = 3;
    while (at < count && (is_digit(bytes[at]) || bytes[at] == ';' || bytes[at] == ':'))
        ++at;
    if (at == count || (bytes[at] != 'u' && bytes[at] != 'c'))
        return false;
    length = at + 1;
    final = bytes[at];
    return true;
}

// The number after ESC [ ?, which is at most a few digits long.
uint32_t reported_flags(const uint8_t* digits)
{
    uint32_t flags = 0;
    for (; is_digit(*digits) && flags < 0x10000; ++digits)
        flags = flags * 10 + (*digits - '0');
    return flags;
}

}  // namespace

size_t read_query_replies(const uint8_t* bytes, size_t count, keyboard_query_replies& replies,
                          uint8_t* rest)
{
    size_t kept = 0;
    for (size_t at = 0; at < count;) {
        size_t length = 0;
        uint8_t final = 0;
        if (reply_at(bytes + at, count - at, length, final)) {
            if (final == 'u') {
                replies.flags_reported = true;
                replies.flags = reported_flags(bytes + at + 3);
            } else
                replies.attributes_reported = true;
            at += length;
        } else {
            rest[kept++] = bytes[at++];
        }
    }
    return kept;
}

void add_kitty_parameter(kitty_parameters& parameters, uint8_t byte)
{
    if (is_digit(byte)) {
        if (parameters.field < 3 && parameters.part < 3) {
            uint32_t& value = parameters.values[parameters.field][parameters.part];
            value = value * 10 + (byte - '0');
            if (value > highest_code_point)
                parameters.unusable = true;
        }
    } else if (byte == ':') {
        // The text may hold any number of code points; the first is enough.
        uint8_t parts = parameters.field == 0 ? 3 : parameters.field == 1 ? 2 : 255;
        if (++parameters.part >= parts)
            parameters.unusable = true;
    } else if (byte == ';') {
        parameters.part = 0;
        if (++parameters.field >= 3)
            parameters.unusable = true;
    } else {
        parameters.unusable = true;
    }
}

namespace {

// A press or repeat, or a release read as one.
int pressed_key(const kitty_parameters& parameters, uint8_t final, bool as_typed, uint8_t* key)
{
    const uint32_t(&values)[3][3] = parameters.values;
    *key = no_code;
    if (parameters.unusable || final != 'u')
        return 1;  // cursor, function and editing keys, and what is no key event
    uint32_t code = values[0][0];
    uint32_t base_layout = values[0][2];
    uint32_t modifiers = values[1][0] > 0 ? values[1][0] - 1 : 0;
    uint32_t text = values[2][0];
    bool shift = modifiers & shift_bit;
    bool ctrl = modifiers & ctrl_bit;
    if (is_modifier_key(code))
        return 0;
    if (modifiers & (alt_bit | super_bit | hyper_bit | meta_bit))
        return 1;
    switch (code) {
    case escape_key:
        *key = escape;
        return 1;
    case enter_key:
    case keypad_enter_key:
        *key = ctrl ? 0x0A : 0x0D;
        return 1;
    case tab_key:
        *key = shift || ctrl ? no_code : 0x09;
        return 1;
    case backspace_key:
        *key = ctrl ? 0x7F : 0x08;
        return 1;
    case space_key:
        *key = ' ';
        return 1;
    }
    if (as_typed && !ctrl && text >= 0x20 && text < 0x7F) {
        *key = static_cast<uint8_t>(text);
        return 1;
    }
    uint32_t position = base_layout && !as_typed ? base_layout : code;
    uint8_t unshifted = 0;
    bool shifted = false;
    if (position < 0x80 && find_us_key(static_cast<uint8_t>(position), unshifted, shifted)) {
        *key = us_character(unshifted, shift || shifted, modifiers & caps_lock_bit, ctrl);
        return 1;
    }
    // Off the main block (the keypad, say): what the key types.
    if (!ctrl && text >= 0x20 && text < 0x7F)
        *key = static_cast<uint8_t>(text);
    return 1;
}

}  // namespace

int kitty_key(const kitty_parameters& parameters, uint8_t final, kitty_reading reading,
              uint8_t* key)
{
    bool release = !parameters.unusable && parameters.values[1][1] == release_event;
    if (!release)
        return pressed_key(parameters, final, reading.as_typed, key);
    if (!reading.releases || final != 'u' ||
        pressed_key(parameters, final, reading.as_typed, key) == 0 || *key == no_code)
        return 0;
    *key |= key_released;
    return 1;
}
