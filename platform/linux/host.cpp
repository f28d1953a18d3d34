#include "platform/linux/host.h"

#include <stdint.h>
#include <stdlib.h>

#include "platform/linux/base/input_wait.h"
#include "platform/linux/earlier_takes.h"
#include "platform/platform.h"

namespace {

linux_host* running_host = nullptr;

// How long veldran, ended by a signal, still waits for readers that have
// stopped (a trace FIFO nobody reads, a stalled terminal) before it gives
// up on what they have not taken: well within the second a signal may take.
const uint64_t wait_after_signal_ns = 500000000;

}  // namespace

linux_host::linux_host(const host_options& options, front_end_maker make_front_end)
    : options_(options),
      machine_(),
      sound_(clock_, notices_, failures_),
      front_end_(
          make_front_end(options, {machine_.display, clock_, sounding_, signals_, notices_, *this}))
{
    outputs_.trace.path = options.trace_path;
    outputs_.screen.path = options.screen_path;
    outputs_.midi_in_path = options.midi_in_path;
    for (size_t index = 0; index < outputs_.recordings.size(); ++index)
        outputs_.recordings[index].path = options.recording_paths[index];
}

void linux_host::start()
{
    running_host = this;
    // The link first: like the rest of the command line, it is wrong
    // wherever veldran runs.
    if (!options_.take_link.empty()) {
        setup_result take = take_.read(options_.take_link, front_end_->unattended());
        if (!take.ok)
            fail_start(take.problem);
    }
    setup_result input = front_end_->check();
    if (!input.ok)
        fail_start(input.problem);
    // Before any output is made, so a MIDI input that cannot play leaves
    // no file behind.
    if (!options_.midi_in_path.empty()) {
        setup_result midi = midi_.open(options_.midi_in_path, options_.headless);
        if (!midi.ok)
            fail_start(midi.problem);
    }
    // Before the first file is made: a signal from now on finishes it.
    setup_result caught = signals_.catch_ending_signals();
    if (!caught.ok)
        fail_start(caught.problem);
    take_rule takes;
    takes.overwrite = options_.overwrite;
    takes.can_ask = front_end_->can_ask();
    auto ask = [&](const output_file& take) {
        return may_replace_take(take, takes, signals_, *this);
    };
    take_description take = {options_.title, options_.author};
    auto start_recording = [&](const output_file& recording) {
        return sound_.takes().start_one(*recording.format, recording.fd.get(), recording.path,
                                        options_.output_rate, take);
    };
    setup_result opened = open_outputs(outputs_, ask, start_recording);
    if (!opened.ok)
        fail_start(opened.problem);

    machine_reset(machine_, {machine_now, this});
    sounding_note_reset(sounding_);
    bind_machine(&machine_);
    // Each descriptor goes to what closes it.
    for (output_file& recording : outputs_.recordings)
        sound_.takes().keep_file(*recording.format, std::move(recording.fd));
    trace_.open(std::move(outputs_.trace.fd), options_.trace_path, failures_);
    screen_.open(std::move(outputs_.screen.fd), options_.screen_path, failures_);
    machine_listen(machine_, {hear_write, hear_read, this});

    // Before the sound starts, so its notices are held for the screen.
    front_end_->start();
    clock_.start();
    take_.start();
    sound_settings sound;
    sound.audio_device = options_.audio_device;
    sound.device_name = options_.audio_device_name;
    sound.output_rate = options_.output_rate;
    sound.buffer_frames = options_.buffer_frames;
    sound_.start(sound);
    midi_.start(clock_.now_ns());
    midi_started_ = true;
}

void linux_host::hear_write(void* host, const port_write& write)
{
    linux_host& self = *static_cast<linux_host*>(host);
    self.trace_.hear_write(write);
    sounding_note_hear(self.sounding_, write);
    if (write.port == system_control_port || write.port == sound_generator_port)
        self.sound_.add_write(write);
}

void linux_host::hear_read(void* host, uint16_t port, uint8_t value)
{
    static_cast<linux_host*>(host)->trace_.hear_read(port, value);
}

uint64_t linux_host::machine_now(void* host)
{
    linux_host& self = *static_cast<linux_host*>(host);
    uint64_t now = self.clock_.now_ns();
    if (self.key_time_ns_ != 0 && self.key_time_ns_ < now)
        now = self.key_time_ns_ > self.last_idle_ns_ ? self.key_time_ns_ : self.last_idle_ns_;
    if (now < self.last_stamp_ns_)
        now = self.last_stamp_ns_;
    self.last_stamp_ns_ = now;
    return now;
}

void linux_host::run_idle_step()
{
    trace_.flush();
    // Never past the time of a key due but not yet played (a MIDI file's
    // note, a replayed take's key): its writes carry that time, which the
    // recordings must not have rendered already.
    uint64_t until = clock_.now_ns();
    uint64_t due = take_.next_due_ns();
    if (midi_started_ && midi_.earliest_unplayed_ns() < due)
        due = midi_.earliest_unplayed_ns();
    if (due < until)
        until = due;
    if (until > last_idle_ns_)
        last_idle_ns_ = until;
    sound_.catch_up(last_idle_ns_);
}

void linux_host::add_waiting_outputs(waiting_outputs& outputs) const
{
    outputs.add(trace_.waiting_fd());
}

// At an ordinary end veldran waits for its readers to take the rest, as any
// program writing to a pipe does, unless an ending signal comes; after a
// signal it waits only a moment.  What they never take is a write failure.
void linux_host::send_what_waits(bool by_signal)
{
    uint64_t give_up = by_signal ? clock_.now_ns() + wait_after_signal_ns : UINT64_MAX;
    for (;;) {
        trace_.flush();
        screen_.flush();
        waiting_outputs outputs;
        add_waiting_outputs(outputs);
        outputs.add(screen_.waiting_fd());
        front_end_->add_waiting_output(outputs);
        uint64_t now = clock_.now_ns();
        if (outputs.count == 0 || now >= give_up)
            return;
        int timeout_ms =
            give_up == UINT64_MAX ? -1 : static_cast<int>((give_up - now) / 1000000 + 1);
        int signal = 0;
        wait_outcome outcome = wait_for_input(signals_, -1, timeout_ms, &signal, outputs);
        if (outcome == wait_outcome::ending_signal && signal_while_ending_ == 0) {
            signal_while_ending_ = signal;
            give_up = clock_.now_ns() + wait_after_signal_ns;
        }
    }
}

other_keys_wait linux_host::other_keys() const
{
    other_keys_wait wait;
    uint64_t now = clock_.now_ns();
    if (take_.next_due_ns() != UINT64_MAX)
        wait.due_ms = take_.wait_ms(now, 60000);
    if (!midi_started_)
        return wait;
    wait.fd = midi_.fd();
    int midi_due = midi_.due_in_ms(now);
    if (midi_due >= 0 && (wait.due_ms < 0 || midi_due < wait.due_ms))
        wait.due_ms = midi_due;
    return wait;
}

bool linux_host::take_other_keys(bool readable)
{
    if (midi_started_)
        midi_.take(clock_.now_ns(), readable, notices_);
    return midi_.has_keys() || take_.next_due_ns() <= clock_.now_ns();
}

bool linux_host::next_timed_key(uint16_t& key)
{
    if (midi_.next_key(key, key_time_ns_))
        return true;
    if (!take_.due(clock_.now_ns(), key, key_time_ns_))
        return false;
    midi_.hear_key(key);
    return true;
}

bool linux_host::next_other_key(uint16_t& key)
{
    handed_other_key_ = next_timed_key(key);
    return handed_other_key_;
}

bool linux_host::wait_for_other_key(uint16_t& key)
{
    for (;;) {
        if (next_timed_key(key))
            return true;
        if (!take_.playing() && !midi_.active())
            return false;
        run_idle_step();
        int signal = 0;
        wait_for_user(signals_, *this, idle_interval_ms, &signal, {}, -1);
    }
}

uint16_t linux_host::wait_key()
{
    uint16_t key = 0;
    if (!keyboard_ended_) {
        handed_other_key_ = false;
        if (front_end_->read_key(key)) {
            // A key of the user's: it ends a take being replayed, and the
            // MIDI mapping hears it.
            if (!handed_other_key_) {
                take_.stop();
                midi_.hear_key(key);
                key_time_ns_ = 0;
            }
            return key;
        }
        keyboard_ended_ = true;
    }
    // A take being replayed plays on to its end, which is its ESC, and so
    // does a MIDI file.
    if (wait_for_other_key(key))
        return key;
    notices_.post("input ended before ESC");
    end_with(exit_status::input_ended);
}

void linux_host::shut_down(bool by_signal)
{
    if (shut_down_)
        return;
    shut_down_ = true;
    sound_.finish(clock_.now_ns(), by_signal);
    screen_.write(machine_.display);
    send_what_waits(by_signal);
    front_end_->restore();
    screen_.close();
    trace_.close();
    failures_.tell_each();
}

void linux_host::end_by_signal(int signal)
{
    shut_down(true);
    die_by_signal(signal);
}

void linux_host::end_with(exit_status status)
{
    shut_down(false);
    if (signal_while_ending_ != 0)
        die_by_signal(signal_while_ending_);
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
