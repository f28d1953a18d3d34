// What a front end's keyboard (the terminal's, or headless standard input)
// needs of the host while it waits for a key.
#ifndef VELDRAN_PLATFORM_LINUX_BASE_KEYBOARD_HOST_H
#define VELDRAN_PLATFORM_LINUX_BASE_KEYBOARD_HOST_H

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

    // The host shut down, then the process ended by the signal.
    [[noreturn]] virtual void end_by_signal(int signal) = 0;

    // The host shut down, then the process ended with the status (or with
    // write_or_read_error after a write failure).
    [[noreturn]] virtual void end_with(exit_status status) = 0;

protected:
    ~keyboard_host() = default;
};

#endif
