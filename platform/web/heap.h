// Growing byte buffers in the module's linear memory, for the port-write log
// and the files saved from it.  There is no allocator to return memory to:
// a buffer that outgrows its block moves to a bigger one and leaves the old
// one behind, so no more than about twice what is kept is ever in use.
#ifndef VELDRAN_PLATFORM_WEB_HEAP_H
#define VELDRAN_PLATFORM_WEB_HEAP_H

#include <stddef.h>
#include <stdint.h>

struct growing_bytes {
    uint8_t* data;
    size_t size;
    size_t capacity;
    bool failed;  // memory could not grow: the buffer misses bytes

    void clear()
    {
        size = 0;
        failed = false;
    }
    // False, and nothing added, when memory cannot grow.
    bool append(const void* bytes, size_t count);
};

#endif
