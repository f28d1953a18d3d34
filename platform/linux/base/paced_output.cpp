#include "platform/linux/base/paced_output.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/base/descriptor_writes.h"

void paced_output::open(int fd)
{
    fd_ = fd;
    if (fd >= 0)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void paced_output::add(const char* bytes, size_t count)
{
    if (fd_ < 0 || failure_ != 0)
        return;
    // What the reader took goes before the buffer grows, and only once it
    // is most of it: no byte is moved more than about once.
    if (sent_ > 0 && sent_ >= bytes_.size() / 2) {
        bytes_.erase(0, sent_);
        sent_ = 0;
    }
    bytes_.append(bytes, count);
}

bool paced_output::send()
{
    if (failure_ != 0)
        return false;
    if (fd_ < 0 || waiting() == 0)
        return true;
    ssize_t wrote = write_what_fits(fd_, bytes_.data() + sent_, waiting());
    if (wrote < 0 && errno != EAGAIN) {
        failure_ = errno;
        return false;
    }
    if (wrote > 0)
        sent_ += static_cast<size_t>(wrote);
    return true;
}

bool paced_output::send_waiting(int patience_ms)
{
    if (failure_ != 0)
        return false;
    if (fd_ < 0 || waiting() == 0)
        return true;
    sent_ += write_patiently(fd_, bytes_.data() + sent_, waiting(), patience_ms);
    // A reader that stopped taking (EAGAIN) may yet come back; any other
    // error ends this output.
    if (waiting() > 0 && errno != EAGAIN)
        failure_ = errno;
    return waiting() == 0;
}

void paced_output::drop_waiting()
{
    bytes_.clear();
    sent_ = 0;
}
