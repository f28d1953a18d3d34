#include "pcjr/record/wav_recorder.h"

#include <string.h>

namespace {

// The RIFF length field is 32 bits and counts everything after itself.
const uint64_t most_data_bytes = 0xFFFFFFFFu - (wav_header_bytes - 8) - 1;

}  // namespace

void wav_recorder::start(byte_sink& sink, uint32_t rate)
{
    sink_ = &sink;
    data_bytes_ = 0;
    uint8_t header[wav_header_bytes] = {};
    memcpy(header, "RIFF", 4);
    put_u32(header + 4, wav_header_bytes - 8);
    memcpy(header + 8, "WAVEfmt ", 8);
    put_u32(header + 16, 16);       // format chunk size
    put_u16(header + 20, 1);        // PCM
    put_u16(header + 22, 1);        // mono
    put_u32(header + 24, rate);
    put_u32(header + 28, rate * 2); // bytes a second
    put_u16(header + 32, 2);        // bytes a frame
    put_u16(header + 34, 16);       // bits a sample
    memcpy(header + 36, "data", 4);
    put_u32(header + 40, 0);
    sink.append(header, sizeof header);
}

void wav_recorder::add(const int16_t* samples, size_t count)
{
    if (!sink_)
        return;
    uint8_t block[1024];
    while (count > 0 && data_bytes_ + 2 <= most_data_bytes) {
        size_t room = static_cast<size_t>((most_data_bytes - data_bytes_) / 2);
        size_t chunk = count < sizeof block / 2 ? count : sizeof block / 2;
        if (room < chunk)
            chunk = room;
        for (size_t i = 0; i < chunk; ++i)
            put_u16(block + 2 * i, static_cast<uint16_t>(samples[i]));
        sink_->append(block, 2 * chunk);
        data_bytes_ += 2 * chunk;
        samples += chunk;
        count -= chunk;
    }
}

void wav_recorder::finish()
{
    if (!sink_)
        return;
    uint8_t length[4];
    put_u32(length, static_cast<uint32_t>(wav_header_bytes - 8 + data_bytes_));
    sink_->overwrite(4, length, 4);
    put_u32(length, static_cast<uint32_t>(data_bytes_));
    sink_->overwrite(40, length, 4);
}
