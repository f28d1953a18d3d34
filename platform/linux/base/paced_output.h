// Bytes for an output whose reader may stop taking them (a FIFO, a pipe, a
// terminal over a stalled ssh link): kept in memory and written as fast as
// the reader takes them, never waiting for it, so that no write can hold
// veldran up.  Whoever owns one decides when to send, how much may wait and
// what to do about a reader that has stopped.
#ifndef VELDRAN_PLATFORM_LINUX_BASE_PACED_OUTPUT_H
#define VELDRAN_PLATFORM_LINUX_BASE_PACED_OUTPUT_H

#include <stddef.h>

#include <string>

class paced_output {
public:
    // fd: open for writing, on an open file description that is veldran's
    // own (its flags are shared with no other process), made non-blocking
    // here.  -1: no output; everything added is dropped.
    void open(int fd);
    int fd() const { return fd_; }

    // Kept for the reader until the next send.  After a write failure,
    // dropped.
    void add(const char* bytes, size_t count);

    // What the reader takes now.  False after a write failure (failure()
    // says which).  Async-signal-safe.
    bool send();

    // Sends, waiting for the reader, until everything is sent, the reader
    // has taken nothing for `patience_ms`, or a write fails.  True when
    // everything was sent.  Async-signal-safe.
    bool send_waiting(int patience_ms);

    // Bytes the reader has not taken yet.
    size_t waiting() const { return bytes_.size() - sent_; }
    // The errno of the write that failed; 0 while none has.
    int failure() const { return failure_; }

    // Forgets what waits: the reader gets none of it.
    void drop_waiting();

private:
    int fd_ = -1;
    std::string bytes_;
    size_t sent_ = 0;  // bytes_ up to here the reader has taken
    int failure_ = 0;
};

#endif
