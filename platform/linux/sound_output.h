// Where the sound generator's port writes go on the host: the emulated
// SN76496, the audio device and the recordings.  The machine knows nothing of
// which of them exist.
#ifndef VELDRAN_PLATFORM_LINUX_SOUND_OUTPUT_H
#define VELDRAN_PLATFORM_LINUX_SOUND_OUTPUT_H

#include <stdint.h>

#include <string>

#include "pcjr/port_write.h"

struct sound_settings {
    bool audio_device;        // false: open no device
    uint32_t output_rate;     // samples per second
    uint32_t buffer_frames;   // device buffer
    int wav_fd;               // empty, seekable, open for writing; -1: no recording
    std::string wav_path;     // for messages
    int vgm_fd;               // the same for the log
    std::string vgm_path;     // for messages, and the title in its tag
    const char* device_name;  // null or empty: SDL's default device
};

// How often the recordings on disk are brought up to date while the
// program waits for a key: after a hard kill a recording holds everything
// up to this long (plus one idle interval) before it.
const uint64_t recording_sync_interval_ns = 250000000;

// Starts the outputs, each recording already a valid (empty) file on disk.
// Time 0 of the write times below is this moment.
void sound_output_start(const sound_settings& settings);

// Hands a write to port 0x61 (audio routing) or 0xC0 (the chip), timed
// since start, to every output.  Costs next to nothing whatever is
// recording, so the bytes of one note leave the machine as close together as
// they would without it.
void sound_output_add_write(const port_write& write);

// Brings the recordings up to time_ns, and the files on disk with them
// every recording_sync_interval_ns.  Called while the program waits for a
// key, never between the bytes of one keystroke.
void sound_output_catch_up(uint64_t time_ns);

// Renders up to time_ns, silences the device, and completes and closes the
// recordings.  Safe to call more than once.
void sound_output_finish(uint64_t time_ns);

#endif
