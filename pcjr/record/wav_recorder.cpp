#include "pcjr/record/wav_recorder.h"

#include <string.h>

#include "pcjr/record/recorder.h"

void wav_recorder::put_header(uint8_t* header) const
{
    memcpy(header, "RIFF", 4);
    put_u32(header + 4, static_cast<uint32_t>(wav_header_bytes + tag_bytes_ - 8 + data_bytes_));
    memcpy(header + 8, "WAVEfmt ", 8);
    put_u32(header + 16, 16);  // format chunk size
    put_u16(header + 20, 1);   // PCM
    put_u16(header + 22, 1);   // mono
    put_u32(header + 24, rate_);
    put_u32(header + 28, rate_ * 2);  // bytes a second
    put_u16(header + 32, 2);          // bytes a frame
    put_u16(header + 34, 16);         // bits a sample
    memcpy(header + 36, tags_, tag_bytes_);
    header += tag_bytes_;
    memcpy(header + 36, "data", 4);
    put_u32(header + 40, static_cast<uint32_t>(data_bytes_));
}

// One text of the LIST INFO chunk: its id, its length with the NUL that
// ends it, the text, and a byte of padding to an even length.
void wav_recorder::put_tag(const char id[4], const char* text)
{
    size_t length = cut_text_length(text, wav_longest_tag_text);
    uint8_t* at = tags_ + tag_bytes_;
    memcpy(at, id, 4);
    put_u32(at + 4, static_cast<uint32_t>(length + 1));
    memcpy(at + 8, text, length);
    at[8 + length] = 0;
    if ((length + 1) % 2)
        at[8 + length + 1] = 0;
    tag_bytes_ += 8 + (length + 2) / 2 * 2;
}

void wav_recorder::start(byte_sink& sink, uint32_t rate, uint64_t most_data_bytes,
                         const char* title, const char* author)
{
    sink_ = &sink;
    rate_ = rate;
    data_bytes_ = 0;
    full_ = false;
    tag_bytes_ = 0;
    if (title || author) {
        memcpy(tags_, "LIST", 4);
        memcpy(tags_ + 8, "INFO", 4);
        tag_bytes_ = 12;
        if (title)
            put_tag("INAM", title);
        if (author)
            put_tag("IART", author);
        put_u32(tags_ + 4, static_cast<uint32_t>(tag_bytes_ - 8));
    }
    // The RIFF length counts the tags too.
    uint64_t most = (wav_most_data_bytes - tag_bytes_) & ~uint64_t{1};
    most_data_bytes_ = most_data_bytes < most ? most_data_bytes : most;
    uint8_t header[wav_most_header_bytes];
    put_header(header);
    sink.append(header, wav_header_bytes + tag_bytes_);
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
    uint8_t header[wav_most_header_bytes];
    put_header(header);
    sink_->overwrite(0, header, wav_header_bytes + tag_bytes_);
}
