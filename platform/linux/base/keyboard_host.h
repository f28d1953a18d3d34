// What a front end's keyboard (the terminal's, or headless standard input)
// needs of the host while it waits for a key.
#ifndef VELDRAN_PLATFORM_LINUX_BASE_KEYBOARD_HOST_H
#define VELDRAN_PLATFORM_LINUX_BASE_KEYBOARD_HOST_H

#include <stdint.h>

#include "platform/linux/base/errors.h"

// input_wait.h, which waits on a keyboard_host, defines it.
struct waiting_outputs;

// A keyboard runs the idle step at least this often while it waits.
const int idle_interval_ms = 250;

class keyboard_host {
public:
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

#endif
