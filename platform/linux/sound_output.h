// Where the sound generator's port writes go on the host: the emulated
// SN76496 on the audio device, and the recordings.  The machine knows
// nothing of which of them exist.
#ifndef VELDRAN_PLATFORM_LINUX_SOUND_OUTPUT_H
#define VELDRAN_PLATFORM_LINUX_SOUND_OUTPUT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "pcjr/port_write.h"
#include "platform/linux/audio/live_audio.h"
#include "platform/linux/base/errors.h"
#include "platform/linux/base/notices.h"
#include "platform/linux/config/host_clock.h"
#include "platform/linux/config/options.h"
#include "platform/linux/recordings.h"

struct sound_settings {
    bool audio_device = true;                        // false: open no device
    std::string device_name;                         // empty: SDL's default device
    uint32_t output_rate = default_output_rate;      // samples per second
    uint32_t buffer_frames = default_buffer_frames;  // device buffer
};

class sound_output {
public:
    sound_output(const host_clock& clock, notice_board& notices, write_failures& failures)
        : notices_(notices), device_(clock, notices), recordings_(notices, failures)
    {
    }
    sound_output(const sound_output&) = delete;
    sound_output& operator=(const sound_output&) = delete;

    // Before start, as the files are opened: the recordings (see
    // recordings.h), which start() starts with the device.
    recordings& takes() { return recordings_; }

    // Starts the device, and keeps the recordings started before on disk.
    // Time 0 of the write times below is this moment.
    void start(const sound_settings& settings);

    // Hands a write to port 0x61 (audio routing) or 0xC0 (the chip), timed
    // since start, to every output.  Costs next to nothing whatever is
    // recording, so the bytes of one note leave the machine as close
    // together as they would without it.
    void add_write(const port_write& write);

    // While the program waits for a key, never between the bytes of one
    // keystroke: opens the device the first time (once the screen is
    // shown), gives a device that fell behind a longer block, brings the
    // recordings up to time_ns, and the files on disk with them every
    // recording_sync_interval_ns.
    void catch_up(uint64_t time_ns);

    // Renders up to time_ns, silences the device, and completes and closes
    // the recordings, their data put onto the disk itself.  Ended by a
    // signal, veldran waits only a moment for a disk that stalls: the
    // files are whole in the kernel's hands, which write them out though
    // veldran has gone.  Safe to call more than once, and before start.
    void finish(uint64_t time_ns, bool by_signal = false);

private:
    notice_board& notices_;
    bool started_ = false;
    bool finished_ = false;

    live_audio device_;
    bool device_to_open_ = false;
    uint32_t device_rate_ = 0;
    uint32_t device_frames_ = 0;
    std::string device_name_;

    recordings recordings_;
};

#endif
