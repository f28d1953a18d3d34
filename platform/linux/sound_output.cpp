#include "platform/linux/sound_output.h"

#include <stdio.h>
#include <time.h>

#include <string>
#include <vector>

#include "pcjr/record/vgm_recorder.h"
#include "pcjr/record/wav_recording.h"
#include "platform/linux/live_audio.h"
#include "platform/linux/notices.h"
#include "platform/linux/options.h"
#include "platform/linux/recording_file.h"

namespace {

// What the VGM's tag says: the file's own name (less ".vgm") as the user
// gave it for its title, and the day the recording started.
char vgm_title[vgm_tag_longest_text + 1];
char vgm_tool[32];
char vgm_date[sizeof "yyyy/mm/dd"];

void describe_vgm(const std::string& path)
{
    std::string title = path.substr(path.rfind('/') + 1);
    if (title.size() > 4 && title.compare(title.size() - 4, 4, ".vgm") == 0)
        title.resize(title.size() - 4);
    snprintf(vgm_title, sizeof vgm_title, "%s", title.empty() ? "VELDRAN recording" : title.c_str());
    snprintf(vgm_tool, sizeof vgm_tool, "veldran %s", veldran_version);
    time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local) || strftime(vgm_date, sizeof vgm_date, "%Y/%m/%d", &local) == 0)
        vgm_date[0] = '\0';
}

bool started = false;
bool finished = false;
bool device_to_open = false;
uint32_t device_rate = 0;
uint32_t device_frames = 0;
std::string device_name;
bool recording_wav = false;
bool recording_vgm = false;

recording_file wav_file;
recording_file vgm_file;
uint64_t last_sync_ns = 0;
bool told_wav_full = false;
bool told_vgm_full = false;
vgm_recorder vgm;
// The WAV has a renderer of its own, so the recording follows the clock
// whether or not a device plays.  Writes wait in `unrendered` until the
// program waits for a key; rendering them as they happen would hold up the
// next byte of the same note by as long as the keyboard had been idle.
wav_recording wav;
std::vector<port_write> unrendered;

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
        describe_vgm(settings.vgm_path);
        vgm_tag tag = {vgm_title, vgm_tool, vgm_date};
        vgm.start(vgm_file, &tag);
        recording_vgm = true;
    }
    sync_recordings(0);
    recording_file* files[] = {&wav_file, &vgm_file};
    start_keeping_on_disk(files, 2);
    // The device opens at the first catch-up, once veldran waits for a key
    // (with its screen shown): loading SDL and opening a device can take
    // longer than everything before it.  Writes until then wait for it.
    if (settings.audio_device) {
        device_rate = settings.output_rate;
        device_frames = settings.buffer_frames;
        device_name = settings.device_name ? settings.device_name : "";
        device_to_open = true;
        live_audio_expect();
    }
}

void sound_output_add_write(const port_write& write)
{
    if (!started || finished)
        return;
    // The device first: it is the one a person is waiting for.
    live_audio_queue_write(write);
    if (recording_wav)
        unrendered.push_back(write);
    if (recording_vgm && write.port == sound_generator_port)
        vgm.write(write.value, write.time_ns);
}

void sound_output_catch_up(uint64_t time_ns)
{
    if (!started || finished)
        return;
    if (device_to_open) {
        device_to_open = false;
        std::string why;
        if (!live_audio_open(device_rate, device_frames, why, device_name.c_str()))
            host_notice(("playing silently: " + why).c_str());
    }
    if (recording_wav) {
        write_array writes(unrendered.data(), unrendered.size());
        wav.render_until(time_ns, writes);
        unrendered.erase(unrendered.begin(), unrendered.begin() + (writes.next - unrendered.data()));
    }
    if (time_ns - last_sync_ns >= recording_sync_interval_ns)
        sync_recordings(time_ns);
}

void sound_output_finish(uint64_t time_ns)
{
    if (!started || finished)
        return;
    // A device that never got to open is not opened to be closed.
    device_to_open = false;
    sound_output_catch_up(time_ns);
    finished = true;
    stop_keeping_on_disk();
    if (recording_wav) {
        write_array writes(unrendered.data(), unrendered.size());
        wav.finish(time_ns, writes);
        unrendered.clear();
        wav_file.close();
    }
    if (recording_vgm) {
        vgm.finish(time_ns);
        vgm_file.close();
    }
    live_audio_close();
}
