#include "pcjr/record/wav_recorder.h"

#include <string.h>

void wav_recorder::put_header(uint8_t* header) const
{
    memcpy(header, "RIFF", 4);
    put_u32(header + 4, static_cast<uint32_t>(wav_header_bytes - 8 + data_bytes_));
    memcpy(header + 8, "WAVEfmt ", 8);
    put_u32(header + 16, 16);        // format chunk size
    put_u16(header + 20, 1);         // PCM
    put_u16(header + 22, 1);         // mono
    put_u32(header + 24, rate_);
    put_u32(header + 28, rate_ * 2); // bytes a second
    put_u16(header + 32, 2);         // bytes a frame
    put_u16(header + 34, 16);        // bits a sample
    memcpy(header + 36, "data", 4);
    put_u32(header + 40, static_cast<uint32_t>(data_bytes_));
}

void wav_recorder::start(byte_sink& sink, uint32_t rate, uint64_t most_data_bytes)
{
    sink_ = &sink;
    rate_ = rate;
    data_bytes_ = 0;
    most_data_bytes_ = most_data_bytes < wav_most_data_bytes ? most_data_bytes : wav_most_data_bytes;
    full_ = false;
    uint8_t header[wav_header_bytes];
    put_header(header);
    sink.append(header, sizeof header);
}

void wav_recorder::add(const int16_t* samples, size_t count)
{
    if (!sink_)
        return;
    uint8_t block[1024];
    while (count > 0) {
        size_t room = static_cast<size_t>((most_data_bytes_ - data_bytes_) / 2);
        if (room == 0) {
            full_ = true;
            return;
        }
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

void wav_recorder::sync()
{
    if (!sink_)
        return;
    // The whole header in one piece, so a file sink rewrites it in one write.
    uint8_t header[wav_header_bytes];
    put_header(header);
    sink_->overwrite(0, header, sizeof header);
}
