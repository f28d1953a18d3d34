#include "platform/linux/files/text_outputs.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

// The trace's buffer is sent when it has grown by this much, and at every
// idle step: one write for many lines, however fast the keys come.
const size_t trace_send_bytes = 1 << 16;

// The last of what waits, as far as the reader takes it, then the file
// closed; what never went, or the write that failed, is reported for name
// ("trace file 'x'").
void finish_output(paced_output& output, owned_fd& file, const std::string& name,
                   write_failures& failures)
{
    if (output.fd() < 0)
        return;
    output.send();
    std::string why;
    if (output.failure() != 0)
        why = strerror(output.failure());
    else if (output.waiting() > 0)
        // Slow or stopped, it was behind when veldran could wait no longer.
        why = "its reader had not taken the last " + std::to_string(output.waiting()) +
              " bytes when veldran ended; they never reached it";
    int closing = file.close();
    if (closing != 0 && why.empty())
        why = strerror(closing);
    if (!why.empty())
        failures.report("cannot write the " + name + ": " + why);
    output = paced_output();
}

}  // namespace

void trace_file::open(owned_fd fd, const std::string& path, write_failures& failures)
{
    file_ = std::move(fd);
    output_.open(file_.get());
    path_ = path;
    failures_ = &failures;
    send_at_ = trace_send_bytes;
}

void trace_file::fail(const std::string& why)
{
    failures_->report("cannot write the trace file '" + path_ + "': " + why);
    file_.close();
    output_ = paced_output();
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
    if (output_.fd() < 0)
        return;
    char line[sizeof "out ffff ff\n"];
    int length = snprintf(line, sizeof line, "%s %02x %02x\n", kind, port, value);
    output_.add(line, static_cast<size_t>(length));
    if (output_.waiting() >= send_at_)
        flush();
}

void trace_file::flush()
{
    if (output_.fd() < 0)
        return;
    if (!output_.send()) {
        fail(strerror(output_.failure()));
        return;
    }
    if (output_.waiting() >= trace_most_waiting) {
        fail("its reader fell " + std::to_string(trace_most_waiting >> 20) +
             " MiB behind; the trace stops here");
        return;
    }
    send_at_ = output_.waiting() + trace_send_bytes;
}

int trace_file::waiting_fd() const
{
    return output_.waiting() > 0 ? output_.fd() : -1;
}

void trace_file::close()
{
    if (failures_)
        finish_output(output_, file_, "trace file '" + path_ + "'", *failures_);
}

void screen_file::open(owned_fd fd, const std::string& path, write_failures& failures)
{
    file_ = std::move(fd);
    output_.open(file_.get());
    path_ = path;
    failures_ = &failures;
}

void screen_file::write(const text_display& display)
{
    if (output_.fd() < 0 || written_)
        return;
    written_ = true;
    char text[display_dump_bytes];
    size_t count = display_dump(display, text);
    output_.add(text, count);
    output_.send();
}

int screen_file::waiting_fd() const
{
    return output_.waiting() > 0 && output_.failure() == 0 ? output_.fd() : -1;
}

void screen_file::flush()
{
    output_.send();
}

void screen_file::close()
{
    if (failures_)
        finish_output(output_, file_, "screen file '" + path_ + "'", *failures_);
}
