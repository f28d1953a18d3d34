// The two outputs that are text: the trace of every port access, written
// as it happens (in a buffer, flushed while the program waits for a key),
// and the screen, written once when veldran ends.  Each stops at its first
// write failure, reported for the way out; veldran plays on.
#ifndef VELDRAN_PLATFORM_LINUX_TEXT_OUTPUTS_H
#define VELDRAN_PLATFORM_LINUX_TEXT_OUTPUTS_H

#include <string>

#include "pcjr/machine.h"
#include "pcjr/port_write.h"
#include "pcjr/text_display.h"
#include "platform/linux/errors.h"

class trace_file {
public:
    // fd: open for writing (-1: no trace); path for messages.
    void open(int fd, const std::string& path, write_failures& failures);

    // "out c0 8e" or "in 61 08": one line an access, in order.
    void hear_write(const port_write& write);
    void hear_read(uint16_t port, uint8_t value);
    // What waits in the buffer, out to the file.
    void flush();
    void close();

private:
    void add_line(const char* kind, uint16_t port, uint8_t value);
    void fail(int error);

    int fd_ = -1;
    std::string path_;
    write_failures* failures_ = nullptr;
    std::string buffer_;
};

class screen_file {
public:
    // fd: open for writing (-1: no screen file); path for messages.
    void open(int fd, const std::string& path, write_failures& failures);

    // The display's text, then the file closed.  Once.
    void write_and_close(const text_display& display);

private:
    int fd_ = -1;
    std::string path_;
    write_failures* failures_ = nullptr;
};

#endif
