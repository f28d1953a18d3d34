#include "platform/web/heap.h"

#include <string.h>

// Set by wasm-ld: the first byte after the data and the stack.
extern "C" uint8_t __heap_base;

namespace {

const size_t page_bytes = 65536;

uintptr_t heap_top = 0;

// A fresh block of at least `bytes`, or null when memory cannot grow.
uint8_t* take_block(size_t bytes)
{
    if (heap_top == 0)
        heap_top = reinterpret_cast<uintptr_t>(&__heap_base);
    uintptr_t start = (heap_top + 15) & ~static_cast<uintptr_t>(15);
    if (bytes > SIZE_MAX - start)
        return nullptr;
    uintptr_t end = start + bytes;
    size_t have = __builtin_wasm_memory_size(0) * page_bytes;
    if (end > have) {
        size_t pages = (end - have + page_bytes - 1) / page_bytes;
        if (__builtin_wasm_memory_grow(0, pages) == SIZE_MAX)
            return nullptr;
    }
    heap_top = end;
    return reinterpret_cast<uint8_t*>(start);
}

}  // namespace

bool growing_bytes::append(const void* bytes, size_t count)
{
    if (count > capacity - size) {
        size_t wanted = capacity < 4096 ? 4096 : capacity;
        while (wanted - size < count) {
            if (wanted > SIZE_MAX / 2) {
                failed = true;
                return false;
            }
            wanted *= 2;
        }
        uint8_t* block = take_block(wanted);
        if (!block) {
            failed = true;
            return false;
        }
        if (size > 0)
            memcpy(block, data, size);
        data = block;
        capacity = wanted;
    }
    memcpy(data + size, bytes, count);
    size += count;
    return true;
}
