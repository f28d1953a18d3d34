// A recorder's bytes kept in memory, for tests to parse.
#ifndef VELDRAN_TESTS_SUPPORT_MEMORY_SINK_H
#define VELDRAN_TESTS_SUPPORT_MEMORY_SINK_H

#include <vector>

#include "pcjr/record/byte_sink.h"

struct memory_sink : byte_sink {
    std::vector<uint8_t> bytes;
    void append(const uint8_t* data, size_t count) override
    {
        bytes.insert(bytes.end(), data, data + count);
    }
    void overwrite(uint64_t offset, const uint8_t* data, size_t count) override
    {
        for (size_t i = 0; i < count; ++i)
            bytes[offset + i] = data[i];
    }
    void truncate(uint64_t size) override { bytes.resize(size); }
};

#endif
