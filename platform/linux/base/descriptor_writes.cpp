#include "platform/linux/base/descriptor_writes.h"

#include <errno.h>
#include <poll.h>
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

ssize_t write_what_fits(int fd, const char* bytes, size_t count)
{
    size_t done = 0;
    while (done < count) {
        ssize_t wrote = write(fd, bytes + done, count - done);
        if (wrote > 0) {
            done += static_cast<size_t>(wrote);
            continue;
        }
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote == 0)
            errno = EIO;
        if (done > 0 && errno == EAGAIN)
            break;
        return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    return static_cast<ssize_t>(done);
}

short wait_for_room(int fd, int patience_ms)
{
    for (;;) {
        struct pollfd writable = {fd, POLLOUT, 0};
        int ready = poll(&writable, 1, patience_ms);
        if (ready < 0 && errno == EINTR)
            continue;
        // A poll that fails says nothing of the room; the write that
        // follows does.
        if (ready < 0)
            return POLLERR;
        return ready > 0 ? writable.revents : 0;
    }
}

size_t write_patiently(int fd, const char* bytes, size_t count, int patience_ms)
{
    size_t done = 0;
    while (done < count) {
        ssize_t wrote = write_what_fits(fd, bytes + done, count - done);
        if (wrote > 0) {
            done += static_cast<size_t>(wrote);
            continue;
        }
        if (errno != EAGAIN)
            break;
        // An end that has gone has "room" too: the next write says how.
        if (wait_for_room(fd, patience_ms) == 0) {
            errno = EAGAIN;
            break;
        }
    }
    return done;
}

bool write_all(int fd, const char* bytes, size_t count, int patience_ms)
{
    return write_patiently(fd, bytes, count, patience_ms) == count;
}
