#include "platform/linux/base/whole_writes.h"

#include <errno.h>
#include <unistd.h>

bool write_whole_at(int fd, const void* bytes, size_t count, uint64_t offset)
{
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t wrote = pwrite(fd, next, count, static_cast<off_t>(offset));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = EIO;
            return false;
        }
        next += wrote;
        count -= static_cast<size_t>(wrote);
        offset += static_cast<uint64_t>(wrote);
    }
    return true;
}
