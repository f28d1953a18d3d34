#include "terminal/key_decoder.h"

namespace {

const uint8_t escape = 0x1B;
const uint8_t backspace = 0x08;
const uint8_t delete_character = 0x7F;

// ECMA-48 control sequences: parameter bytes 0x30..0x3F, intermediate bytes
// 0x20..0x2F, then one final byte 0x40..0x7E.
bool is_parameter_or_intermediate(uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x3F;
}

bool is_final(uint8_t byte)
{
    return byte >= 0x40 && byte <= 0x7E;
}

// ASCII, or a UTF-8 lead byte; not a continuation byte or a lead byte that
// is overlong or beyond U+10FFFF.
bool starts_character(uint8_t byte)
{
    return byte < 0x80 || (byte >= 0xC2 && byte <= 0xF4);
}

void hold(key_decoder& decoder, decoder_state state, uint64_t now_ms)
{
    decoder.state = state;
    decoder.waiting_since_ms = now_ms;
}

int finish(key_decoder& decoder, uint8_t key, uint8_t* keys)
{
    decoder.state = decoder_state::ground;
    keys[0] = key;
    return 1;
}

// A byte between keys.
int decode_ground(key_decoder& decoder, uint8_t byte, uint64_t now_ms, uint8_t* keys)
{
    if (byte == escape) {
        hold(decoder, decoder_state::escape, now_ms);
        return 0;
    }
    if (byte == delete_character)
        return finish(decoder, backspace, keys);
    if (byte < 0x80)
        return finish(decoder, byte, keys);
    // UTF-8: the lead byte tells how many continuation bytes follow.  Bytes
    // that cannot start a character (stray continuations, overlong leads,
    // beyond U+10FFFF) are one unknown key each.
    if (byte >= 0xC2 && byte <= 0xDF)
        decoder.utf8_left = 1;
    else if (byte >= 0xE0 && byte <= 0xEF)
        decoder.utf8_left = 2;
    else if (byte >= 0xF0 && byte <= 0xF4)
        decoder.utf8_left = 3;
    else
        return finish(decoder, key_without_code, keys);
    hold(decoder, decoder_state::utf8, now_ms);
    return 0;
}

// Without the kitty protocol a whole control sequence is one key without a
// code; with it, the sequence says which key it was, if any.
int finish_control_sequence(key_decoder& decoder, uint8_t final, uint8_t* keys)
{
    if (!decoder.kitty_keys)
        return finish(decoder, key_without_code, keys);
    decoder.state = decoder_state::ground;
    return kitty_key(decoder.parameters, final, decoder.kitty, keys);
}

// The bytes held cannot take this byte: they end as `held_key`, and the
// byte starts afresh.
int break_off(key_decoder& decoder, uint8_t held_key, uint8_t byte, uint64_t now_ms, uint8_t* keys)
{
    finish(decoder, held_key, keys);
    return 1 + decode_ground(decoder, byte, now_ms, keys + 1);
}

}  // namespace

int decode_byte(key_decoder& decoder, uint8_t byte, uint64_t now_ms, uint8_t* keys)
{
    switch (decoder.state) {
    case decoder_state::ground:
        return decode_ground(decoder, byte, now_ms, keys);
    case decoder_state::escape:
        if (byte == '[')
            hold(decoder, decoder_state::csi_entry, now_ms);
        else if (byte == 'O')
            hold(decoder, decoder_state::ss3, now_ms);
        else if (byte == escape || !starts_character(byte))
            // No key sends ESC and then this byte, so that ESC was the ESC
            // key itself (pressed twice, say).
            return break_off(decoder, escape, byte, now_ms, keys);
        else if (byte >= 0x80)
            // Alt with a character outside ASCII is still that one character.
            return decode_ground(decoder, byte, now_ms, keys);
        else
            return finish(decoder, key_without_code, keys);  // Alt+key
        return 0;
    case decoder_state::csi_entry:
        // The Linux console sends F1..F5 as ESC [ [ and a letter.
        if (byte == '[') {
            hold(decoder, decoder_state::csi_bracket, now_ms);
            return 0;
        }
        decoder.parameters = {};
        [[fallthrough]];
    case decoder_state::csi:
        if (is_parameter_or_intermediate(byte)) {
            add_kitty_parameter(decoder.parameters, byte);
            hold(decoder, decoder_state::csi, now_ms);
            return 0;
        }
        if (is_final(byte))
            return finish_control_sequence(decoder, byte, keys);
        return break_off(decoder, key_without_code, byte, now_ms, keys);
    case decoder_state::csi_bracket:
        if (is_final(byte))
            return finish(decoder, key_without_code, keys);
        return break_off(decoder, key_without_code, byte, now_ms, keys);
    case decoder_state::ss3:
        // Modified function keys on some terminals: ESC O 2 P.
        if (byte >= 0x30 && byte <= 0x3F) {
            hold(decoder, decoder_state::ss3, now_ms);
            return 0;
        }
        if (is_final(byte))
            return finish(decoder, key_without_code, keys);
        return break_off(decoder, key_without_code, byte, now_ms, keys);
    case decoder_state::utf8:
        if (byte < 0x80 || byte > 0xBF)
            return break_off(decoder, key_without_code, byte, now_ms, keys);
        if (--decoder.utf8_left == 0)
            return finish(decoder, key_without_code, keys);
        hold(decoder, decoder_state::utf8, now_ms);
        return 0;
    }
    return 0;
}

bool decoder_waiting(const key_decoder& decoder)
{
    return decoder.state != decoder_state::ground;
}

uint64_t decoder_deadline_ms(const key_decoder& decoder)
{
    return decoder.waiting_since_ms + escape_wait_ms;
}

int decoder_wait_ms(const key_decoder& decoder, uint64_t now_ms, int timeout_ms)
{
    if (!decoder_waiting(decoder))
        return timeout_ms;
    uint64_t deadline = decoder_deadline_ms(decoder);
    uint64_t left = deadline > now_ms ? deadline - now_ms : 0;
    return left < static_cast<uint64_t>(timeout_ms) ? static_cast<int>(left) : timeout_ms;
}

int decode_pause(key_decoder& decoder, uint64_t now_ms, uint8_t* key)
{
    if (!decoder_waiting(decoder) || now_ms < decoder_deadline_ms(decoder))
        return 0;
    return decode_end(decoder, key);
}

int decode_end(key_decoder& decoder, uint8_t* key)
{
    if (!decoder_waiting(decoder))
        return 0;
    // Only an ESC on its own is the ESC key; a sequence cut short is still
    // a key without a code, never a quit.
    return finish(decoder, decoder.state == decoder_state::escape ? escape : key_without_code, key);
}
