// Every write veldran makes to a descriptor goes through these: the
// recordings' whole writes at an offset, and the writes to readers that may
// stop taking (a FIFO, a pipe, a terminal over a stalled ssh link), which
// never wait for them longer than the caller's patience.  All of them go on
// after a signal and a short write, and all are async-signal-safe.
#ifndef VELDRAN_PLATFORM_LINUX_BASE_DESCRIPTOR_WRITES_H
#define VELDRAN_PLATFORM_LINUX_BASE_DESCRIPTOR_WRITES_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

// Every byte at offset, leaving the file's position alone, for the
// recordings (which have a file veldran can seek in).  False, with errno
// set (EIO where a write took nothing), when not all could be written.
bool write_whole_at(int fd, const void* bytes, size_t count, uint64_t offset);

// What fd takes now, without waiting: the count written, or -1 with errno
// set (EAGAIN: nothing, the reader has made no room).
ssize_t write_what_fits(int fd, const char* bytes, size_t count);

// Waits until fd can take more, or patience_ms pass (0: only looks): the
// poll events (POLLOUT when there is room; POLLERR or POLLHUP for a reader
// that has gone, POLLERR where poll itself failed), 0 when the time passed.
short wait_for_room(int fd, int patience_ms);

// Writes bytes to fd, blocking or not, waiting for the reader as long as it
// takes something at least every `patience_ms`.  The count written, all of
// them unless the reader stopped or a write failed (errno says which, EAGAIN
// for a reader that stopped).
size_t write_patiently(int fd, const char* bytes, size_t count, int patience_ms);

// All of them, as write_patiently writes them, or false.
bool write_all(int fd, const char* bytes, size_t count, int patience_ms);

#endif
