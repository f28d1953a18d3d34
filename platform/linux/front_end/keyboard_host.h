// What a front end's keyboard (the terminal's, or headless standard input)
// needs of the host while it waits for a key, and the wait for a key that
// answers an ending signal the one way it is answered.
#ifndef VELDRAN_PLATFORM_LINUX_FRONT_END_KEYBOARD_HOST_H
#define VELDRAN_PLATFORM_LINUX_FRONT_END_KEYBOARD_HOST_H

#include <stdint.h>
#include <unistd.h>

#include "platform/linux/base/errors.h"
#include "platform/linux/base/input_wait.h"

// A keyboard runs the idle step at least this often while it waits.
const int idle_interval_ms = 250;

// Keys that come beside the front end's keyboard, each at its own time (a
// take being replayed, a MIDI input): the descriptor to wait on for more
// (-1: none), and how long until the next of them are due (-1: no time).
struct other_keys_wait {
    int fd = -1;
    int due_ms = -1;
};

class keyboard_host {
public:
    // What a wait for the user also waits for: none, unless the host has
    // keys beside the keyboard.
    virtual other_keys_wait other_keys() const { return {}; }
    // A wait saw their descriptor ready (readable), or their time may have
    // come: what has come is taken.  True when keys wait for next_other_key.
    virtual bool take_other_keys(bool /*readable*/) { return false; }
    // The next of them whose time has come, in the order they came: a
    // keyboard asks before each wait, and hands it over as its next key.
    // Any other key it hands over is the user's.
    virtual bool next_other_key(uint16_t& /*key*/) { return false; }

    // Work that must not wait for the next key but must never come between
    // two port writes of one keystroke (bringing recordings up to now,
    // flushing the trace): it runs only while the program waits for a key.
    virtual void run_idle_step() = 0;

    // The host's outputs with bytes waiting for their reader (the trace):
    // a wait for a key also ends when one can take more, so that the next
    // idle step sends it.
    virtual void add_waiting_outputs(waiting_outputs& outputs) const = 0;

    // The host shut down, then the process ended by the signal.
    [[noreturn]] virtual void end_by_signal(int signal) = 0;

    // The host shut down, then the process ended with the status (or with
    // write_or_read_error after a write failure).
    [[noreturn]] virtual void end_with(exit_status status) = 0;

protected:
    ~keyboard_host() = default;
};

// A wait for what the user types on standard input (keys, an answer): also
// for the host's outputs that wait for their readers.  An ending signal
// ends veldran through the host, having shut it down, and the wait never
// returns; any other outcome goes back (a waking signal's number in
// *signal, for the front end to answer).  The host's other keys are waited
// for in the same wait, and their time kept: once they have come, the
// wait ends with other_keys.  keyboard_fd: -1 once the keyboard has ended.
wait_outcome wait_for_user(signal_watch& signals, keyboard_host& host, int timeout_ms, int* signal,
                           waiting_outputs outputs = {}, int keyboard_fd = STDIN_FILENO);

#endif
