// What a front end's keyboard (the terminal's, or headless standard input)
// needs of the host while it waits for a key, and the wait for a key that
// answers an ending signal the one way it is answered.
#ifndef VELDRAN_PLATFORM_LINUX_FRONT_END_KEYBOARD_HOST_H
#define VELDRAN_PLATFORM_LINUX_FRONT_END_KEYBOARD_HOST_H

#include <stdint.h>

#include "platform/linux/base/errors.h"
#include "platform/linux/base/input_wait.h"

// A keyboard runs the idle step at least this often while it waits.
const int idle_interval_ms = 250;

// Another source of keys beside the front end's keyboard (a MIDI input):
// its descriptor to wait on (-1: none), and how long until its next keys
// are due (-1: no time).
struct other_keys_wait {
    int fd = -1;
    int due_ms = -1;
};

class keyboard_host {
public:
    // What a wait for the user also waits for: none, unless the host has
    // another source.
    virtual other_keys_wait other_keys() const { return {}; }
    // A wait saw the other source's descriptor ready (readable), or its
    // time may have come: what it has is taken.  True when keys from it
    // wait for next_other_key.
    virtual bool take_other_keys(bool /*readable*/) { return false; }
    // The next of them, in the order they came; for the front end to hand
    // over as its next key.
    virtual bool next_other_key(uint16_t& /*key*/) { return false; }

    // Work that must not wait for the next key but must never come between
    // two port writes of one keystroke (bringing recordings up to now,
    // flushing the trace): it runs only while the program waits for a key.
    virtual void run_idle_step() = 0;

    // The host's outputs with bytes waiting for their reader (the trace):
    // a wait for a key also ends when one can take more, so that the next
    // idle step sends it.
    virtual void add_waiting_outputs(waiting_outputs& outputs) const = 0;

    // A key from a take being replayed (--take) whose time has come: stored
    // in key, true.  A keyboard asks before each wait, and hands it over
    // as it would a key of the user's; any other key it hands over is the
    // user's, which ends the replay.
    virtual bool replayed_key(uint16_t& key) = 0;

    // How long a wait for the user may last, at most timeout_ms (-1: no
    // limit): no longer than until the next replayed key is due.
    virtual int key_wait_ms(int timeout_ms) const = 0;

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
// wait ends with other_keys.
wait_outcome wait_for_user(signal_watch& signals, keyboard_host& host, int timeout_ms, int* signal,
                           waiting_outputs outputs = {});

#endif
