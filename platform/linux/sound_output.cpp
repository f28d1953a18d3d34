#include "platform/linux/sound_output.h"

#include <string>
#include <vector>

#include "pcjr/record/vgm_recorder.h"
#include "pcjr/record/wav_recording.h"
#include "platform/linux/live_audio.h"
#include "platform/linux/notices.h"
#include "platform/linux/recording_file.h"
#include "platform/linux/write_queue.h"

namespace {

bool started = false;
bool finished = false;
bool recording_wav = false;
bool recording_vgm = false;

recording_file wav_file;
recording_file vgm_file;
uint64_t last_sync_ns = 0;
bool told_wav_full = false;
bool told_vgm_full = false;
vgm_recorder vgm;
// The WAV has a renderer of its own, so the recording follows the clock
// whether or not a device plays.  Writes wait in `unrendered` until the program waits for a
// key; rendering them as they happen would hold up the next byte of the
// same note by as long as the keyboard had been idle.
wav_recording wav;
std::vector<timed_write> unrendered;

// Both files on disk made complete as they stand; said once when a
// recording has reached its format's limit.
void sync_recordings(uint64_t time_ns)
{
    last_sync_ns = time_ns;
    if (recording_wav) {
        wav.wav.sync();
        wav_file.sync();
        if (wav.wav.full() && !told_wav_full) {
            told_wav_full = true;
            host_notice("the WAV recording stops here: a WAV file holds at most 4 GiB");
        }
    }
    if (recording_vgm) {
        vgm.sync(time_ns);
        vgm_file.sync();
        if (vgm.full() && !told_vgm_full) {
            told_vgm_full = true;
            host_notice("the VGM log stops here: a VGM file holds at most 4 GiB and 27 hours");
        }
    }
}

}  // namespace

void sound_output_start(const sound_settings& settings)
{
    if (started)
        return;
    started = true;
    if (settings.wav_fd >= 0) {
        unrendered.reserve(64);
        wav_file.open(settings.wav_fd, "WAV file '" + settings.wav_path + "'");
        wav.start(wav_file, settings.output_rate);
        recording_wav = true;
    }
    if (settings.vgm_fd >= 0) {
        vgm_file.open(settings.vgm_fd, "VGM file '" + settings.vgm_path + "'");
        vgm.start(vgm_file);
        recording_vgm = true;
    }
    sync_recordings(0);
    recording_file* files[] = {&wav_file, &vgm_file};
    start_keeping_on_disk(files, 2);
    if (settings.audio_device) {
        std::string why;
        if (!live_audio_open(settings.output_rate, settings.buffer_frames, why))
            host_notice(("playing silently: " + why).c_str());
    }
}

void sound_output_write(uint16_t port, uint8_t value, uint64_t time_ns)
{
    if (!started || finished)
        return;
    // The device first: it is the one a person is waiting for.
    live_audio_write(port, value, time_ns);
    if (recording_wav)
        unrendered.push_back({time_ns, port, value});
    if (recording_vgm && port == sound_generator_port)
        vgm.write(value, time_ns);
}

void sound_output_catch_up(uint64_t time_ns)
{
    if (!started || finished)
        return;
    if (recording_wav) {
        for (const timed_write& write : unrendered)
            wav.write(write.port, write.value, write.time_ns);
        unrendered.clear();
        wav.render_until(time_ns);
    }
    if (time_ns - last_sync_ns >= recording_sync_interval_ns)
        sync_recordings(time_ns);
}

void sound_output_finish(uint64_t time_ns)
{
    if (!started || finished)
        return;
    sound_output_catch_up(time_ns);
    finished = true;
    stop_keeping_on_disk();
    if (recording_wav) {
        wav.finish(time_ns);
        wav_file.close();
    }
    if (recording_vgm) {
        vgm.finish(time_ns);
        vgm_file.close();
    }
    live_audio_close();
}
