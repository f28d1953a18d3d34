// The memory functions the compiler and the emulated PCjr call, for a
// freestanding wasm32 build with no C library (see libc.cpp).
#ifndef VELDRAN_PLATFORM_WEB_LIBC_STRING_H
#define VELDRAN_PLATFORM_WEB_LIBC_STRING_H

#include <stddef.h>

extern "C" {
void* memset(void* destination, int value, size_t count);
void* memcpy(void* destination, const void* source, size_t count);
void* memmove(void* destination, const void* source, size_t count);
}

#endif
