#include "platform/linux/text_outputs.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "platform/linux/whole_writes.h"

namespace {

// The trace's buffer is written out when it holds this much, and at every
// idle step: one write for many lines, however fast the keys come.
const size_t trace_buffer_bytes = 1 << 16;

}  // namespace

void trace_file::open(int fd, const std::string& path, write_failures& failures)
{
    fd_ = fd;
    path_ = path;
    failures_ = &failures;
    buffer_.reserve(trace_buffer_bytes);
}

void trace_file::fail(int error)
{
    failures_->report("cannot write the trace file '" + path_ + "': " + strerror(error));
    ::close(fd_);
    fd_ = -1;
    buffer_.clear();
}

void trace_file::hear_write(const port_write& write)
{
    add_line("out", write.port, write.value);
}

void trace_file::hear_read(uint16_t port, uint8_t value)
{
    add_line("in", port, value);
}

void trace_file::add_line(const char* kind, uint16_t port, uint8_t value)
{
    if (fd_ < 0)
        return;
    char line[sizeof "out ffff ff\n"];
    int length = snprintf(line, sizeof line, "%s %02x %02x\n", kind, port, value);
    buffer_.append(line, static_cast<size_t>(length));
    if (buffer_.size() >= trace_buffer_bytes)
        flush();
}

void trace_file::flush()
{
    if (fd_ < 0 || buffer_.empty())
        return;
    if (!write_whole(fd_, buffer_.data(), buffer_.size())) {
        fail(errno);
        return;
    }
    buffer_.clear();
}

void trace_file::close()
{
    flush();
    if (fd_ >= 0 && ::close(fd_) != 0)
        failures_->report("cannot write the trace file '" + path_ + "': " + strerror(errno));
    fd_ = -1;
}

void screen_file::open(int fd, const std::string& path, write_failures& failures)
{
    fd_ = fd;
    path_ = path;
    failures_ = &failures;
}

void screen_file::write_and_close(const text_display& display)
{
    if (fd_ < 0)
        return;
    char text[display_dump_bytes];
    size_t count = display_dump(display, text);
    bool written = write_whole(fd_, text, count);
    if (!written)
        failures_->report("cannot write the screen file '" + path_ + "': " + strerror(errno));
    if (::close(fd_) != 0 && written && errno != EINTR)
        failures_->report("cannot write the screen file '" + path_ + "': " + strerror(errno));
    fd_ = -1;
}
