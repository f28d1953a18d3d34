// The two outputs that are text: the trace of every port access, written
// as it happens (in a buffer, sent while the program waits for a key), and
// the screen, written when veldran ends.  Neither ever waits for its reader
// (a FIFO or pipe may stop being read): what the reader has not taken yet
// waits in memory, and the host's waits wake when it can take more.  Each
// stops at its first write failure, reported for the way out; veldran
// plays on.
#ifndef VELDRAN_PLATFORM_LINUX_FILES_TEXT_OUTPUTS_H
#define VELDRAN_PLATFORM_LINUX_FILES_TEXT_OUTPUTS_H

#include <string>

#include "pcjr/machine.h"
#include "pcjr/port_write.h"
#include "pcjr/text_display.h"
#include "platform/linux/base/errors.h"
#include "platform/linux/base/owned_fd.h"
#include "platform/linux/base/paced_output.h"

// A reader that leaves this much of the trace untaken has stopped: the
// trace stops there, as a write failure, rather than filling the memory.
const size_t trace_most_waiting = size_t(16) << 20;

class trace_file {
public:
    // fd: open for writing, on a description of veldran's own (none: no
    // trace), closed here; path for messages.
    void open(owned_fd fd, const std::string& path, write_failures& failures);

    // "out c0 8e" or "in 61 08": one line an access, in order.
    void hear_write(const port_write& write);
    void hear_read(uint16_t port, uint8_t value);
    // What waits in the buffer, out to the file as far as its reader
    // takes it now.
    void flush();
    // The descriptor while bytes wait for the reader, else -1.
    int waiting_fd() const;
    // What the reader never took is reported as a failure.
    void close();

private:
    void add_line(const char* kind, uint16_t port, uint8_t value);
    void fail(const std::string& why);

    std::string path_;
    write_failures* failures_ = nullptr;
    owned_fd file_;
    paced_output output_;  // writes to file_
    size_t send_at_ = 0;   // the buffer's size at which a line also sends
};

class screen_file {
public:
    // fd: open for writing, on a description of veldran's own (none: no
    // screen file), closed here; path for messages.
    void open(owned_fd fd, const std::string& path, write_failures& failures);

    // The display's text, sent as far as the reader takes it now.  Once.
    void write(const text_display& display);
    // The descriptor while bytes wait for the reader, else -1.
    int waiting_fd() const;
    void flush();
    // What the reader never took is reported as a failure.
    void close();

private:
    std::string path_;
    write_failures* failures_ = nullptr;
    owned_fd file_;
    paced_output output_;  // writes to file_
    bool written_ = false;
};

#endif
