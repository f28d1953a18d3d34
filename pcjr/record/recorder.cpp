/*
 * Text helpers for naming a recording: recording_title picks a text, drops the extension by
 * shortening a length rather than changing the string, and calls cut_text_length only when the
 * result would not fit its buffer.
 */
#include "pcjr/record/recorder.h"

#include <string.h>

namespace {

// The page's module has no C library beyond the memory functions.
size_t length_of(const char* text)
{
    size_t length = 0;
    while (text[length])
        ++length;
    return length;
}

}  // namespace

size_t cut_text_length(const char* text, size_t most)
{
    size_t length = 0;
    while (length < most && text[length])
        ++length;
    // With most 2, the bytes 61 C3 A9 stop at A9, step back to C3 and give 1.
    if (text[length] == '\0')
        return length;
    // Back to the start of the character the cut would break.
    while (length > 0 && (static_cast<uint8_t>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

bool same_text(const char* a, const char* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

void recording_title(const recording_tags& tags, const char* extension, char* out, size_t size)
{
    const char* text = tags.title;
    size_t length = text ? length_of(text) : 0;
    if (!text) {
        text = tags.file_name ? tags.file_name : "";
        length = length_of(text);
        size_t ending = length_of(extension);
        // "take.wav" becomes "take", but ".wav" alone stays whole, as nothing would be left before
        // the ending.
        if (length > ending && same_text(text + length - ending, extension))
            length -= ending;
        if (length == 0) {
            text = "VELDRAN recording";
            length = length_of(text);
        }
    }
    // size must be at least 1, or size - 1 wraps around.
    if (length > size - 1)
        length = cut_text_length(text, size - 1);
    memcpy(out, text, length);
    out[length] = '\0';
}
