#include "platform/linux/whole_writes.h"

#include <errno.h>
#include <unistd.h>

namespace {

// offset < 0: where the file stands.
bool write_every_byte(int fd, const void* bytes, size_t count, int64_t offset)
{
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t wrote = offset < 0 ? write(fd, next, count) : pwrite(fd, next, count, offset);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = EIO;
            return false;
        }
        next += wrote;
        count -= static_cast<size_t>(wrote);
        if (offset >= 0)
            offset += wrote;
    }
    return true;
}

}  // namespace

bool write_whole(int fd, const void* bytes, size_t count)
{
    return write_every_byte(fd, bytes, count, -1);
}

bool write_whole_at(int fd, const void* bytes, size_t count, uint64_t offset)
{
    return write_every_byte(fd, bytes, count, static_cast<int64_t>(offset));
}
