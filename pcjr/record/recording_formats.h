// Every file format a take can be recorded in, one row each.  The front
// ends iterate the rows (the Linux options, files and recordings; the
// page's save buttons) and never name a format, so a new format is a new
// recorder file and a row here.
#ifndef VELDRAN_PCJR_RECORD_RECORDING_FORMATS_H
#define VELDRAN_PCJR_RECORD_RECORDING_FORMATS_H

#include <stddef.h>

#include "pcjr/record/recorder.h"

struct recording_format {
    const char* name;         // "WAV", as messages name its file: "the WAV file 'x'"
    const char* option;       // "--wav"
    const char* extension;    // ".wav"
    const char* media_type;   // "audio/wav", as a download says what it is
    const char* help;         // what the option does, as --help says it
    const char* full_notice;  // said once when a recording reaches its format's limit
    // Builds a recorder of this format in `room` (see recorder_most_bytes).
    recorder* (*make)(void* room);
};

// Defined in each recorder's own file.
extern const recording_format wav_format;
extern const recording_format vgm_format;
extern const recording_format midi_format;

// In the order --help and the page list them.
extern const recording_format* const recording_formats[];
extern const size_t recording_format_count;

// The row whose name is `name` ("WAV"), or null.
const recording_format* recording_format_named(const char* name);

#endif
