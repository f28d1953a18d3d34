// Where a recorder's bytes go.  The recorders append, patch a header they
// wrote earlier, and drop an end marker of their own from the end before
// carrying on after it; a file or a byte vector can serve.
#ifndef VELDRAN_PCJR_RECORD_BYTE_SINK_H
#define VELDRAN_PCJR_RECORD_BYTE_SINK_H

#include <stddef.h>
#include <stdint.h>

// The most a recorder ever drops from the end (a VGM's end command and its
// GD3 tag): a file sink that keeps that much of its end can put it back
// should a write over it fail.
const size_t sink_most_dropped_bytes = 8192;

struct byte_sink {
    virtual ~byte_sink() = default;
    virtual void append(const uint8_t* bytes, size_t count) = 0;
    // Replaces count bytes from offset, all of them appended before.
    virtual void overwrite(uint64_t offset, const uint8_t* bytes, size_t count) = 0;
    // Drops the bytes from size on (size is at most what was appended); the
    // next append continues there.
    virtual void truncate(uint64_t size) = 0;
};

// Little-endian fields, as both RIFF and VGM store them.
inline void put_u16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

inline void put_u32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

#endif
