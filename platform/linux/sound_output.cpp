#include "platform/linux/sound_output.h"

#include <stdio.h>
#include <time.h>

void sound_output::describe_vgm(const std::string& path)
{
    std::string title = path.substr(path.rfind('/') + 1);
    if (title.size() > 4 && title.compare(title.size() - 4, 4, ".vgm") == 0)
        title.resize(title.size() - 4);
    snprintf(vgm_title_, sizeof vgm_title_, "%s", title.empty() ? "VELDRAN recording" : title.c_str());
    snprintf(vgm_tool_, sizeof vgm_tool_, "veldran %s", veldran_version);
    time_t now = time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local) || strftime(vgm_date_, sizeof vgm_date_, "%Y/%m/%d", &local) == 0)
        vgm_date_[0] = '\0';
}

// Both files on disk made complete as they stand; said once when a
// recording has reached its format's limit.
void sound_output::sync_recordings(uint64_t time_ns)
{
    last_sync_ns_ = time_ns;
    if (recording_wav_) {
        wav_.wav.sync();
        wav_file_.sync();
        if (wav_.wav.full() && !told_wav_full_) {
            told_wav_full_ = true;
            notices_.post("the WAV recording stops here: a WAV file holds at most 4 GiB");
        }
    }
    if (recording_vgm_) {
        vgm_.sync(time_ns);
        vgm_file_.sync();
        if (vgm_.full() && !told_vgm_full_) {
            told_vgm_full_ = true;
            notices_.post("the VGM log stops here: a VGM file holds at most 4 GiB and 27 hours");
        }
    }
}

setup_result sound_output::start_wav(int fd, const std::string& path, uint32_t rate)
{
    if (recording_wav_ || started_)
        return succeeded();
    unrendered_.reserve(64);
    wav_file_.open(fd, "WAV file '" + path + "'", failures_);
    wav_.start(wav_file_, rate);
    wav_.wav.sync();
    recording_wav_ = true;
    return wav_file_.write_start();
}

setup_result sound_output::start_vgm(int fd, const std::string& path)
{
    if (recording_vgm_ || started_)
        return succeeded();
    vgm_file_.open(fd, "VGM file '" + path + "'", failures_);
    describe_vgm(path);
    vgm_tag tag = {vgm_title_, vgm_tool_, vgm_date_};
    vgm_.start(vgm_file_, &tag);
    vgm_.sync(0);
    recording_vgm_ = true;
    return vgm_file_.write_start();
}

void sound_output::keep_recording_files(owned_fd wav, owned_fd vgm)
{
    wav_file_.keep(std::move(wav));
    vgm_file_.keep(std::move(vgm));
}

void sound_output::start(const sound_settings& settings)
{
    if (started_)
        return;
    started_ = true;
    recording_file* files[] = {&wav_file_, &vgm_file_};
    keeper_.start(files, 2);
    // The device opens at the first catch-up, once veldran waits for a key
    // (with its screen shown): loading SDL and opening a device can take
    // longer than everything before it.  Writes until then wait for it.
    if (settings.audio_device) {
        device_rate_ = settings.output_rate;
        device_frames_ = settings.buffer_frames;
        device_name_ = settings.device_name;
        device_to_open_ = true;
        device_.expect();
    }
}

void sound_output::add_write(const port_write& write)
{
    if (!started_ || finished_)
        return;
    // The device first: it is the one a person is waiting for.
    device_.queue_write(write);
    if (recording_wav_)
        unrendered_.push_back(write);
    if (recording_vgm_ && write.port == sound_generator_port)
        vgm_.write(write.value, write.time_ns);
}

void sound_output::catch_up(uint64_t time_ns)
{
    if (!started_ || finished_)
        return;
    if (device_to_open_) {
        device_to_open_ = false;
        setup_result opened = device_.open(device_rate_, device_frames_, device_name_);
        if (!opened.ok)
            notices_.post(opened.problem);
    } else {
        device_.keep_up();
    }
    bring_recordings_to(time_ns);
}

void sound_output::bring_recordings_to(uint64_t time_ns)
{
    if (recording_wav_) {
        write_array writes(unrendered_.data(), unrendered_.size());
        wav_.render_until(time_ns, writes);
        unrendered_.erase(unrendered_.begin(), unrendered_.begin() + (writes.next - unrendered_.data()));
    }
    if (time_ns - last_sync_ns_ >= recording_sync_interval_ns)
        sync_recordings(time_ns);
}

void sound_output::finish(uint64_t time_ns, bool by_signal)
{
    if (!started_ || finished_)
        return;
    // A device that never got to open is not opened to be closed, nor one
    // that fell behind opened again.
    bring_recordings_to(time_ns);
    finished_ = true;
    if (recording_wav_) {
        write_array writes(unrendered_.data(), unrendered_.size());
        wav_.finish(time_ns, writes);
        unrendered_.clear();
        wav_file_.sync();
    }
    if (recording_vgm_) {
        vgm_.finish(time_ns);
        vgm_file_.sync();
    }
    // Well within the second an ending signal may take, beside the moment
    // veldran waits for its stalled readers.
    const int disk_wait_after_signal_ms = 300;
    keeper_.finish(by_signal ? disk_wait_after_signal_ms : disk_keeper::no_limit_ms);
    wav_file_.close();
    vgm_file_.close();
    device_.close();
}
