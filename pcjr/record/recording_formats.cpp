/*
 * Holds the table of formats and finds a row by exact, case-sensitive name: "WAV" gives its row,
 * "wav" gives null.
 */
#include "pcjr/record/recording_formats.h"

const recording_format* const recording_formats[] = {
    &wav_format,
    &vgm_format,
    &midi_format,
};
const size_t recording_format_count = sizeof recording_formats / sizeof recording_formats[0];

const recording_format* recording_format_named(const char* name)
{
    for (size_t index = 0; index < recording_format_count; ++index)
        if (same_text(recording_formats[index]->name, name))
            return recording_formats[index];
    return nullptr;
}
