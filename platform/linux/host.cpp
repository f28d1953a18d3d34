#include "platform/linux/host.h"

#include <stdlib.h>

#include "platform/linux/earlier_takes.h"
#include "platform/platform.h"

namespace {

linux_host* running_host = nullptr;

terminal_settings terminal_settings_from(const host_options& options)
{
    terminal_settings settings;
    settings.keys_by_position = options.keys_by_position;
    settings.layout = options.keys_layout;
    return settings;
}

}  // namespace

linux_host::linux_host(const host_options& options)
    : options_(options),
      machine_(),
      sound_(clock_, notices_, failures_),
      terminal_(terminal_settings_from(options), machine_.display, signals_, notices_, *this),
      headless_(signals_, notices_, *this)
{
    outputs_.trace.path = options.trace_path;
    outputs_.screen.path = options.screen_path;
    outputs_.wav.path = options.wav_path;
    outputs_.vgm.path = options.vgm_path;
}

void linux_host::start()
{
    running_host = this;
    setup_result input = options_.headless ? check_headless_input() : check_terminal();
    if (!input.ok)
        fail_start(input.problem);
    // Before the first file is made: a signal from now on finishes it.
    setup_result caught = signals_.catch_ending_signals();
    if (!caught.ok)
        fail_start(caught.problem);
    take_rule takes;
    takes.overwrite = options_.overwrite;
    takes.can_ask = !options_.headless;
    auto ask = [&](const output_file& take) {
        return may_replace_take(take, takes, signals_, *this);
    };
    auto start_recording = [&](const output_file& recording) {
        return &recording == &outputs_.wav
                   ? sound_.start_wav(recording.fd, recording.path, options_.output_rate)
                   : sound_.start_vgm(recording.fd, recording.path);
    };
    setup_result opened = open_outputs(outputs_, ask, start_recording);
    if (!opened.ok)
        fail_start(opened.problem);

    machine_reset(machine_, clock_.for_machine());
    bind_machine(&machine_);
    trace_.open(outputs_.trace.fd, options_.trace_path, failures_);
    screen_.open(outputs_.screen.fd, options_.screen_path, failures_);
    machine_listen(machine_, {hear_write, hear_read, this});

    // Before the sound starts, so its notices are held for the screen.
    if (!options_.headless)
        terminal_.start();
    clock_.start();
    sound_settings sound;
    sound.audio_device = options_.audio_device;
    sound.device_name = options_.audio_device_name;
    sound.output_rate = options_.output_rate;
    sound.buffer_frames = options_.buffer_frames;
    sound_.start(sound);
}

void linux_host::hear_write(void* host, const port_write& write)
{
    linux_host& self = *static_cast<linux_host*>(host);
    self.trace_.hear_write(write);
    if (write.port == system_control_port || write.port == sound_generator_port)
        self.sound_.add_write(write);
}

void linux_host::hear_read(void* host, uint16_t port, uint8_t value)
{
    static_cast<linux_host*>(host)->trace_.hear_read(port, value);
}

void linux_host::run_idle_step()
{
    trace_.flush();
    sound_.catch_up(clock_.now_ns());
}

uint16_t linux_host::wait_key()
{
    uint16_t key = 0;
    bool got = options_.headless ? headless_.read_key(key) : terminal_.read_key(key);
    if (!got) {
        notices_.post("input ended before ESC");
        end_with(exit_status::input_ended);
    }
    return key;
}

void linux_host::shut_down()
{
    if (shut_down_)
        return;
    shut_down_ = true;
    sound_.finish(clock_.now_ns());
    if (!options_.headless)
        terminal_.restore();
    screen_.write_and_close(machine_.display);
    trace_.close();
    failures_.tell_each();
}

void linux_host::end_by_signal(int signal)
{
    shut_down();
    die_by_signal(signal);
}

void linux_host::end_with(exit_status status)
{
    shut_down();
    exit(static_cast<int>(failures_.any() ? exit_status::write_or_read_error : status));
}

uint16_t wait_key()
{
    return running_host->wait_key();
}

void exit_program(uint8_t return_code)
{
    running_host->end_with(static_cast<exit_status>(return_code));
}

void pause_for_nops(uint8_t /*count*/)
{
    // Writes to the emulated chip take effect at their time stamp; there is
    // no bus to wait for.
}
