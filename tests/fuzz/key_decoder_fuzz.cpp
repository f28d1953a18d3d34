// Arbitrary bytes at arbitrary times through the key decoder.  The input's
// first byte chooses the decoder (bit 0: the terminal reports kitty key
// events; bit 1: read as typed; bit 2: releases reported) and is not decoded; then comes a series
// of reads: a header byte (high nibble: milliseconds of quiet before the read, in steps of 4; low
// nibble: how many bytes it holds), then those bytes.  Every quiet spell is
// offered to decode_pause, as the terminal's wait does.
//
// What must hold whatever arrives:
// - every key is a character code the keyboard service can return, 0..0x7F,
//   or, once the terminal reports kitty key events with releases, the
//   release of a key with a code, from the final 'u' of one;
// - ESC only comes after an ESC byte that no later byte joined into a
//   sequence: from a pause or the end of input when the last byte was ESC,
//   or as the first key of the byte right after an ESC; or, once the
//   terminal reports kitty key events, from the final 'u' of one;
// - no byte yields more than most_keys_per_byte keys, and a pause or the end
//   of input at most one;
// - the query's replies taken out of the same bytes leave no more than came.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "terminal/key_decoder.h"
#include "terminal/kitty_keys.h"

namespace {

const uint8_t escape = 0x1B;

void check(bool holds)
{
    if (!holds)
        abort();
}

void check_keys(const uint8_t* keys, int count, int most, bool release_may_end = false)
{
    check(count >= 0 && count <= most);
    for (int index = 0; index < count; ++index)
        check(keys[index] <= 0x7F ||
              (release_may_end && index == count - 1 && keys[index] != key_released));
}

void check_query_replies(const uint8_t* data, size_t size)
{
    static uint8_t rest[1 << 20];
    if (size > sizeof rest)
        return;
    keyboard_query_replies replies = {};
    check(read_query_replies(data, size, replies, rest) <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    check_query_replies(data, size);
    if (size == 0)
        return 0;
    key_decoder decoder = {};
    decoder.kitty_keys = data[0] & 1;
    decoder.kitty.as_typed = data[0] & 2;
    decoder.kitty.releases = data[0] & 4;
    uint64_t now_ms = 0;
    int last_byte = -1;
    uint8_t keys[most_keys_per_byte];
    size_t at = 1;
    while (at < size) {
        uint8_t header = data[at++];
        now_ms += static_cast<uint64_t>(header >> 4) * 4;
        int count = decode_pause(decoder, now_ms, keys);
        check_keys(keys, count, 1);
        if (count == 1 && keys[0] == escape)
            check(last_byte == escape);
        for (size_t left = header & 0x0F; left > 0 && at < size; --left) {
            int byte_before = last_byte;
            last_byte = data[at++];
            count = decode_byte(decoder, static_cast<uint8_t>(last_byte), now_ms, keys);
            check_keys(keys, count, most_keys_per_byte,
                       decoder.kitty_keys && decoder.kitty.releases && last_byte == 'u');
            for (int index = 0; index < count; ++index)
                check(keys[index] != escape || (index == 0 && byte_before == escape) ||
                      (decoder.kitty_keys && last_byte == 'u'));
        }
    }
    int count = decode_end(decoder, keys);
    check_keys(keys, count, 1);
    if (count == 1 && keys[0] == escape)
        check(last_byte == escape);
    check(!decoder_waiting(decoder));
    return 0;
}
