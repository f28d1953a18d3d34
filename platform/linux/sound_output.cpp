#include "platform/linux/sound_output.h"

void sound_output::start(const sound_settings& settings)
{
    if (started_)
        return;
    started_ = true;
    recordings_.start();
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
    recordings_.hear(write);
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
    recordings_.bring_to(time_ns);
}

void sound_output::finish(uint64_t time_ns, bool by_signal)
{
    if (!started_ || finished_)
        return;
    // A device that never got to open is not opened to be closed, nor one
    // that fell behind opened again.
    finished_ = true;
    recordings_.finish(time_ns, by_signal);
    device_.close();
}
