#include "platform/linux/tty/terminal.h"

#include <signal.h>
#include <unistd.h>

#include "platform/linux/base/input_wait.h"
#include "platform/linux/tty/held_standard_error.h"

namespace {

// The terminal and standard error as they were: for every way out, a crash
// included, so async-signal-safe.
void give_back_terminal_and_standard_error()
{
    give_terminal_back();
    if (terminal_output_stalled())
        stop_standard_error_blocking();
    release_standard_error();
}

}  // namespace

terminal_front_end::terminal_front_end(const terminal_settings& settings,
                                       const text_display& display, const host_clock& clock,
                                       const sounding_note& note, signal_watch& signals,
                                       notice_board& notices, keyboard_host& host)
    : settings_(settings),
      note_(note),
      signals_(signals),
      notices_(notices),
      host_(host),
      keys_(settings.layout, clock),
      screen_(display, note, notices)
{
}

void terminal_front_end::start()
{
    guard_against_crashes(give_back_terminal_and_standard_error);
    take_terminal(nullptr);
    hold_standard_error();
    notices_.hold_for_screen();
    signals_.catch_waking_signal(SIGWINCH);
    signals_.catch_waking_signal(SIGTSTP);
    signals_.catch_waking_signal(SIGCONT);
    if (settings_.keys_by_position || settings_.hold)
        keys_.ask_for_key_events(settings_.keys_by_position, settings_.hold, *this, notices_);
}

void terminal_front_end::restore()
{
    give_back_terminal_and_standard_error();
    notices_.release_to_standard_error();
}

void terminal_front_end::add_waiting_output(waiting_outputs& outputs) const
{
    send_terminal_output();
    outputs.add(terminal_output_waiting_fd());
}

// The terminal hung up (its window closed, the ssh connection dropped) or
// its descriptor failed: no key will ever come, and no one is left to hear.
// veldran ends as the hang-up signal ends it, so it ends the same way
// whether the kernel's SIGHUP or the failed read comes first, and whether
// or not this terminal is the one that sends SIGHUP.
void terminal_front_end::terminal_gone()
{
    host_.end_by_signal(SIGHUP);
}

// A signal that woke a wait: a stop, a continue, or a resize.  Ctrl+Z
// reaches veldran as a key; a stop from elsewhere (kill -TSTP) gets the
// shell's terminal back, and the recordings on disk up to now, first.
void terminal_front_end::answer_waking_signal(int signal)
{
    if (signal == SIGTSTP) {
        host_.run_idle_step();
        stop_with_the_terminal_back(keys_.pushed_flags());
    } else if (signal == SIGCONT) {
        take_modes_again();
    }
    screen_.size_changed();
}

// The one wait for the terminal: an ending signal ends veldran here, a
// waking one is answered before the outcome goes back.
wait_outcome terminal_front_end::wait_for_terminal(int timeout_ms)
{
    int signal = 0;
    waiting_outputs outputs;
    add_waiting_output(outputs);
    wait_outcome outcome = wait_for_user(signals_, host_, timeout_ms, &signal, outputs);
    if (outcome == wait_outcome::woken)
        answer_waking_signal(signal);
    return outcome;
}

// With --hold: the key as the program gets it, or false for a release
// that silences nothing.
bool terminal_front_end::hold_released(uint16_t& key)
{
    uint8_t code = static_cast<uint8_t>(key);
    if (!hold_key(hold_, code, note_.notes_played, sounding_divider(note_) != 0))
        return false;
    key = code;
    return true;
}

void terminal_front_end::hold_other()
{
    if (settings_.hold)
        hold_other_key(hold_, note_.notes_played, sounding_divider(note_) != 0);
}

bool terminal_front_end::read_key(uint16_t& key)
{
    for (;;) {
        if (keys_.next_key(key)) {
            if (settings_.hold && !hold_released(key))
                continue;
            return true;
        }
        if (host_.next_other_key(key)) {
            hold_other();
            return true;
        }
        // The screen first: what the idle step does (such as opening the
        // audio device) can wait until it is shown.
        screen_.draw_what_changed();
        host_.run_idle_step();
        switch (wait_for_terminal(keys_.wait_ms(idle_interval_ms))) {
        case wait_outcome::ending_signal:
        case wait_outcome::woken:
        case wait_outcome::output_ready:
            break;
        case wait_outcome::timed_out:
            keys_.pause();
            break;
        case wait_outcome::other_keys:
            if (host_.next_other_key(key)) {
                hold_other();
                return true;
            }
            break;
        case wait_outcome::input_ready:
            if (!keys_.read_input())
                terminal_gone();
            break;
        case wait_outcome::input_gone:
            terminal_gone();
        }
    }
}
