// The main thread's one wait: for input, an output that can take more, a
// signal, or a time.  Every wait in veldran goes through wait_for_input,
// and every wait for what the user types through wait_for_user, which
// answers an ending signal the one way it is answered.
#ifndef VELDRAN_PLATFORM_LINUX_BASE_INPUT_WAIT_H
#define VELDRAN_PLATFORM_LINUX_BASE_INPUT_WAIT_H

#include "platform/linux/base/signals.h"

class keyboard_host;

// input_gone: fd hung up, failed or is not open, with nothing left to read;
// no later wait on it can be anything else, so the caller must stop waiting.
// output_ready: one of the outputs watched can take more of what waits.
// other_keys: keys from the host's other source (a MIDI input) wait for
// host.next_other_key.
enum class wait_outcome {
    input_ready,
    input_gone,
    timed_out,
    ending_signal,
    woken,
    output_ready,
    other_keys
};

// The outputs that have bytes waiting for their reader, which a wait also
// ends for once one of them can take more (or has failed).
struct waiting_outputs {
    static const int most = 4;
    int fds[most] = {};
    int count = 0;
    void add(int fd)
    {
        if (fd >= 0 && count < most)
            fds[count++] = fd;
    }
};

// Waits until fd is readable, timeout_ms passes (-1: no limit), or an
// ending or waking signal that `signals` caught arrives, or one of
// `outputs` can be written; on a signal, its number is stored in *signal.
// fd -1: no input.  other_fd, a second input (-1: none): readable or
// hung up, it ends the wait with other_keys, after fd has had its turn.
wait_outcome wait_for_input(signal_watch& signals, int fd, int timeout_ms, int* signal,
                            const waiting_outputs& outputs = {}, int other_fd = -1);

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
