// What a C and C++ runtime would give the page's module: the memory
// functions (clang emits calls to them for copies of structures and arrays;
// -ffreestanding keeps it from turning these loops back into such calls) and
// the pieces that classes with virtual functions refer to.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

extern "C" {

void* memset(void* destination, int value, size_t count)
{
    uint8_t* to = static_cast<uint8_t*>(destination);
    for (size_t i = 0; i < count; ++i)
        to[i] = static_cast<uint8_t>(value);
    return destination;
}

void* memcpy(void* destination, const void* source, size_t count)
{
    uint8_t* to = static_cast<uint8_t*>(destination);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    for (size_t i = 0; i < count; ++i)
        to[i] = from[i];
    return destination;
}

void* memmove(void* destination, const void* source, size_t count)
{
    uint8_t* to = static_cast<uint8_t*>(destination);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    if (to < from) {
        for (size_t i = 0; i < count; ++i)
            to[i] = from[i];
    } else {
        for (size_t i = count; i > 0; --i)
            to[i - 1] = from[i - 1];
    }
    return destination;
}

// A pure virtual function called while its object is built or destroyed.
void __cxa_pure_virtual()
{
    __builtin_trap();
}

}  // extern "C"

// Nothing is allocated with new, so nothing is deleted; a virtual destructor
// still names these.
void operator delete(void*) noexcept {}
void operator delete(void*, size_t) noexcept {}
