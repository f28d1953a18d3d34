#include "platform/linux/base/owned_fd.h"

#include <errno.h>
#include <unistd.h>

owned_fd& owned_fd::operator=(owned_fd&& other) noexcept
{
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

int owned_fd::close()
{
    if (fd_ < 0)
        return 0;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR)
        return errno;
    return 0;
}
