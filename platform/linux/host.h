// The Linux program as one object, built in main from the options: the
// emulated machine, and on the host side the front end (the terminal or the
// headless keys, as main chose), the sound output (the live device and the
// recordings), the trace and the screen file, each an object with its own
// state.  start() is the start
// sequence and shut_down() the shutdown sequence, each in one place, and
// run_idle_step() the work done while the program waits for a key.
//
// State outside the objects, only where the operating system or the seam
// to the keyboard program forces it:
// - base/signals.cpp: the signal pipe's write end, which the signal handlers
//   write to; the crash guard's restore function, the actions it hands a
//   crash on to, and its alternate stack.
// - tty/terminal_modes.cpp: the terminal's modes before veldran and whether
//   veldran holds it, which the crash guard puts back.
// - tty/held_standard_error.cpp: standard error's descriptor before veldran
//   and the memory file holding its output, which the crash guard releases.
// - tty/terminal_output.cpp: what the terminal has not taken yet, and
//   standard output's flags where veldran had to change them, which the
//   crash guard sends and sets back.
// - host.cpp: the running host, which platform.h's free functions
//   (wait_key, exit_program) reach, as pcjr's bind_machine does for the
//   machine's services.
#ifndef VELDRAN_PLATFORM_LINUX_HOST_H
#define VELDRAN_PLATFORM_LINUX_HOST_H

#include <stdint.h>

#include <memory>

#include "pcjr/machine.h"
#include "pcjr/sound/sounding_note.h"
#include "platform/linux/base/errors.h"
#include "platform/linux/base/notices.h"
#include "platform/linux/base/signals.h"
#include "platform/linux/config/host_clock.h"
#include "platform/linux/config/options.h"
#include "platform/linux/files/output_files.h"
#include "platform/linux/files/text_outputs.h"
#include "platform/linux/front_end/front_end.h"
#include "platform/linux/front_end/keyboard_host.h"
#include "platform/linux/midi/midi_input.h"
#include "platform/linux/replayed_take.h"
#include "platform/linux/sound_output.h"

class linux_host final : public keyboard_host {
public:
    // The front end is make_front_end's, made from the host's parts.
    linux_host(const host_options& options, front_end_maker make_front_end);
    linux_host(const linux_host&) = delete;
    linux_host& operator=(const linux_host&) = delete;

    // Checks the input, catches the ending signals, opens every output (all
    // or none, asking before an earlier take is replaced), writes the
    // recordings' headers, resets the machine, takes the terminal, starts
    // the clock and the sound.  A problem ends the start with one line and
    // exit_status::bad_start, with no file changed and none it made left.
    // Then the keyboard program may run.
    void start();

    // platform.h's wait_key: the next keystroke.  Input that ends before
    // ESC ends veldran with exit_status::input_ended.
    uint16_t wait_key();

    void run_idle_step() override;
    void add_waiting_outputs(waiting_outputs& outputs) const override;
    other_keys_wait other_keys() const override;
    bool take_other_keys(bool readable) override;
    bool next_other_key(uint16_t& key) override;
    [[noreturn]] void end_by_signal(int signal) override;
    [[noreturn]] void end_with(exit_status status) override;

private:
    static void hear_write(void* host, const port_write& write);
    // The machine's clock: the host's, except while the program plays a
    // MIDI file's note or a replayed take's key, whose writes carry its own
    // time (never before what was written or recorded already), so that a
    // file or a take plays at its times in the recordings, as on the page,
    // however late the wait woke.
    static uint64_t machine_now(void* host);
    // The next key beside the keyboard whose time has come: the MIDI
    // input's already taken, then the take's; the MIDI mapping hears the
    // take's, so it knows the octave.
    bool next_timed_key(uint16_t& key);
    static void hear_read(void* host, uint16_t port, uint8_t value);
    // Silence first, so the recordings are complete; then what the text
    // outputs' readers and the terminal have not taken yet; then the
    // terminal back; then the files that describe the end; then the write
    // failures.  Once, however often called; each part is safe before it
    // started.
    void shut_down(bool by_signal);
    void send_what_waits(bool by_signal);
    // The keyboard's input has ended: the keys of the take being replayed
    // and of the MIDI input, each at its time, until both have ended
    // (false).
    bool wait_for_other_key(uint16_t& key);

    host_options options_;
    host_clock clock_;
    signal_watch signals_;
    write_failures failures_;
    notice_board notices_;
    output_files outputs_;
    pcjr_machine machine_;
    sounding_note sounding_ = {};  // for the terminal's note line
    trace_file trace_;
    screen_file screen_;
    sound_output sound_;
    std::unique_ptr<front_end> front_end_;
    replayed_take take_;
    midi_input midi_;
    bool midi_started_ = false;
    bool handed_other_key_ = false;  // the front end's last key came beside the keyboard
    bool keyboard_ended_ = false;    // a take or a MIDI file may play on
    // The time of the key being played, a MIDI file's or a replayed take's;
    // 0: now.
    uint64_t key_time_ns_ = 0;
    uint64_t last_stamp_ns_ = 0;  // the machine's clock as last read
    uint64_t last_idle_ns_ = 0;   // when the recordings were last brought up to now
    bool shut_down_ = false;
    int signal_while_ending_ = 0;  // an ending signal that cut the end short
};

#endif
