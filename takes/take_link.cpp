#include "takes/take_link.h"

namespace {

const uint8_t escape = 0x1B;
const uint8_t highest_code = 0x7E;
const int longest_varint = 4;
const int no_value = -1;

// The 6 bits of a base64url character, or -1 for any other byte.
int sextet(uint8_t character)
{
    if (character >= 'A' && character <= 'Z')
        return character - 'A';
    if (character >= 'a' && character <= 'z')
        return character - 'a' + 26;
    if (character >= '0' && character <= '9')
        return character - '0' + 52;
    if (character == '-')
        return 62;
    if (character == '_')
        return 63;
    return -1;
}

// Base64url without padding into bytes (room for length / 4 * 3 + 2);
// false for a character outside the alphabet, a length no bytes have, or a
// bit set after the last byte, which the page would never have written.
bool decode_base64url(const char* text, size_t length, uint8_t* bytes, size_t& count)
{
    if (length % 4 == 1)
        return false;
    uint32_t bits = 0;
    int held = 0;
    count = 0;
    for (size_t at = 0; at < length; ++at) {
        int value = sextet(static_cast<uint8_t>(text[at]));
        if (value < 0)
            return false;
        bits = (bits << 6) | static_cast<uint32_t>(value);
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes[count++] = static_cast<uint8_t>(bits >> held);
            bits &= (1u << held) - 1;
        }
    }
    return bits == 0;
}

struct byte_reader {
    const uint8_t* bytes;
    size_t count;
    size_t at;

    bool next(uint8_t& byte)
    {
        if (at == count)
            return false;
        byte = bytes[at++];
        return true;
    }

    // A varint, or no_value when it is cut short, too long or has a
    // needless zero byte.
    int64_t varint()
    {
        int64_t value = 0;
        for (int index = 0; index < longest_varint; ++index) {
            uint8_t byte = 0;
            if (!next(byte) || (byte == 0 && index > 0))
                return no_value;
            value |= static_cast<int64_t>(byte & 0x7F) << (7 * index);
            if (byte < 0x80)
                return value;
        }
        return no_value;
    }
};

}  // namespace

void link_fragment(const char* link, size_t length, const char*& fragment, size_t& fragment_length)
{
    for (size_t at = 0; at < length; ++at) {
        if (link[at] == '#') {
            fragment = link + at + 1;
            fragment_length = length - at - 1;
            return;
        }
    }
    fragment = link;
    fragment_length = length;
}

size_t read_take(const char* fragment, size_t length, take_key* keys)
{
    uint8_t bytes[longest_link / 4 * 3 + 2];
    size_t byte_count = 0;
    if (length == 0 || length > longest_link ||
        !decode_base64url(fragment, length, bytes, byte_count))
        return 0;
    byte_reader reader = {bytes, byte_count, 0};
    uint8_t version = 0;
    if (!reader.next(version) || version != take_version)
        return 0;
    int64_t count = reader.varint();
    if (count < 1 || count > static_cast<int64_t>(most_take_keys))
        return 0;
    uint64_t time_ms = 0;
    for (int64_t index = 0; index < count; ++index) {
        int64_t step = reader.varint();
        uint8_t code = 0;
        if (step < 0 || !reader.next(code) || code > highest_code ||
            (index > 0 && keys[index - 1].code == escape))
            return 0;
        time_ms += static_cast<uint64_t>(step);
        if (time_ms > longest_take_ms)
            return 0;
        keys[index] = {static_cast<uint32_t>(time_ms), code};
    }
    return reader.at == reader.count ? static_cast<size_t>(count) : 0;
}
