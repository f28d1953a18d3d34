// Where the sound generator's port writes go on the host: the emulated
// SN76496 on the audio device, and the recordings.  The machine knows
// nothing of which of them exist.
#ifndef VELDRAN_PLATFORM_LINUX_SOUND_OUTPUT_H
#define VELDRAN_PLATFORM_LINUX_SOUND_OUTPUT_H

#include <stdint.h>

#include <string>
#include <vector>

#include "pcjr/port_write.h"
#include "pcjr/record/vgm_recorder.h"
#include "pcjr/record/wav_recording.h"
#include "platform/linux/audio/live_audio.h"
#include "platform/linux/base/errors.h"
#include "platform/linux/config/host_clock.h"
#include "platform/linux/base/notices.h"
#include "platform/linux/config/options.h"
#include "platform/linux/files/disk_keeper.h"
#include "platform/linux/files/recording_file.h"

struct sound_settings {
    bool audio_device = true;       // false: open no device
    std::string device_name;        // empty: SDL's default device
    uint32_t output_rate = default_output_rate;      // samples per second
    uint32_t buffer_frames = default_buffer_frames;  // device buffer
};

// How often the recordings on disk are brought up to date while the
// program waits for a key: after a hard kill a recording holds everything
// up to this long (plus one idle interval) before it.
const uint64_t recording_sync_interval_ns = 250000000;

class sound_output {
public:
    sound_output(const host_clock& clock, notice_board& notices, write_failures& failures)
        : notices_(notices), failures_(failures), device_(clock, notices)
    {
    }
    sound_output(const sound_output&) = delete;
    sound_output& operator=(const sound_output&) = delete;

    // Before start, as the files are opened: the WAV recording (at `rate`)
    // or the VGM log on fd (empty, seekable, open for writing; path for
    // messages, and the VGM's title), a valid empty file with its header
    // handed to the kernel.  A file that cannot take even that (a full
    // disk, the file size limit) fails the start, naming it.
    setup_result start_wav(int fd, const std::string& path, uint32_t rate);
    setup_result start_vgm(int fd, const std::string& path);
    // Once the files are all opened: the recordings' descriptors, closed
    // when they finish (either may be none).
    void keep_recording_files(owned_fd wav, owned_fd vgm);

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
    void describe_vgm(const std::string& path);
    void bring_recordings_to(uint64_t time_ns);
    void sync_recordings(uint64_t time_ns);

    notice_board& notices_;
    write_failures& failures_;
    bool started_ = false;
    bool finished_ = false;

    live_audio device_;
    bool device_to_open_ = false;
    uint32_t device_rate_ = 0;
    uint32_t device_frames_ = 0;
    std::string device_name_;

    bool recording_wav_ = false;
    bool recording_vgm_ = false;
    recording_file wav_file_;
    recording_file vgm_file_;
    disk_keeper keeper_;
    uint64_t last_sync_ns_ = 0;
    bool told_wav_full_ = false;
    bool told_vgm_full_ = false;
    vgm_recorder vgm_;
    // What the VGM's tag says: the file's own name (less ".vgm") as the
    // user gave it for its title, and the day the recording started.
    char vgm_title_[vgm_tag_longest_text + 1] = {};
    char vgm_tool_[32] = {};
    char vgm_date_[sizeof "yyyy/mm/dd"] = {};
    // The WAV has a renderer of its own, so the recording follows the clock
    // whether or not a device plays.  Writes wait in `unrendered_` until the
    // program waits for a key; rendering them as they happen would hold up
    // the next byte of the same note by as long as the keyboard had been
    // idle.
    wav_recording wav_;
    std::vector<port_write> unrendered_;
};

#endif
