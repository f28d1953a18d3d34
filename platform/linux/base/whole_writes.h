// A write of every byte, going on after a signal or a short write, for the
// recordings (the trace, the screen file and the terminal go through
// paced_output, which never waits for a reader).  False, with errno set
// (EIO where a write took nothing), when not all of them could be written.
#ifndef VELDRAN_PLATFORM_LINUX_BASE_WHOLE_WRITES_H
#define VELDRAN_PLATFORM_LINUX_BASE_WHOLE_WRITES_H

#include <stddef.h>
#include <stdint.h>

// At offset, leaving the file's position alone.
bool write_whole_at(int fd, const void* bytes, size_t count, uint64_t offset);

#endif
