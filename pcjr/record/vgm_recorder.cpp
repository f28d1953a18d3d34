#include "pcjr/record/vgm_recorder.h"

#include <string.h>

#include "pcjr/sound/sn76496.h"

namespace {

uint64_t vgm_samples_at(uint64_t ns)
{
    // ns * 44100 overflows 64 bits only after some 13 years.
    return ns / 1000000000u * vgm_sample_rate + ns % 1000000000u * vgm_sample_rate / 1000000000u;
}

// GD3 text: UTF-16LE, ended by a zero code unit.  ASCII maps one to one.
size_t encode_gd3_text(const char* text, uint8_t* out)
{
    size_t length = 0;
    for (; text && text[length] && length < vgm_tag_longest_text; ++length) {
        uint8_t character = static_cast<uint8_t>(text[length]);
        put_u16(out + 2 * length, character >= 0x20 && character < 0x7F ? character : '?');
    }
    put_u16(out + 2 * length, 0);
    return 2 * (length + 1);
}

}  // namespace

void vgm_recorder::put_header(uint8_t* header) const
{
    memset(header, 0, vgm_header_bytes);
    memcpy(header, "Vgm ", 4);
    // Counts the end command: the header is only ever on disk with one.
    put_u32(header + 0x04, static_cast<uint32_t>(bytes_ + 1 + tag_bytes_ - 4));  // end of file - 4
    put_u32(header + 0x08, 0x151);
    put_u32(header + 0x0C, sn76496_clock_hz);
    if (tag_bytes_ > 0)
        put_u32(header + 0x14, static_cast<uint32_t>(bytes_ + 1 - 0x14));  // the tag, after the end
    put_u32(header + 0x18, static_cast<uint32_t>(samples_));
    put_u16(header + 0x28, vgm_sn76496_feedback);
    header[0x2A] = vgm_sn76496_shift_width;
    header[0x2B] = vgm_sn76496_flags;
    put_u32(header + 0x34, vgm_header_bytes - 0x34);  // data right after the header
}

void vgm_recorder::start(byte_sink& sink, uint64_t most_file_bytes)
{
    sink_ = &sink;
    samples_ = 0;
    bytes_ = vgm_header_bytes;
    tag_bytes_ = 0;
    ended_ = false;
    full_ = false;
    finished_ = false;
    most_file_bytes_ = most_file_bytes < vgm_most_file_bytes ? most_file_bytes : vgm_most_file_bytes;
    uint8_t header[vgm_header_bytes];
    put_header(header);
    sink.append(header, sizeof header);
}

// Appends one command, in place of the end command a sync left, unless the
// log is full: a byte is always kept for the end command.
bool vgm_recorder::put(const uint8_t* command, size_t length)
{
    if (full_ || bytes_ + length + 1 > most_file_bytes_) {
        full_ = true;
        return false;
    }
    if (ended_) {
        sink_->truncate(bytes_);
        ended_ = false;
    }
    sink_->append(command, length);
    bytes_ += length;
    return true;
}

void vgm_recorder::wait_until(uint64_t time_ns)
{
    uint64_t wanted = vgm_samples_at(time_ns);
    uint64_t target = wanted < vgm_most_samples ? wanted : vgm_most_samples;
    while (samples_ < target) {
        uint64_t left = target - samples_;
        uint8_t command[3];
        size_t length = 1;
        uint64_t waited;
        if (left <= 16) {
            command[0] = static_cast<uint8_t>(vgm_wait_short + left - 1);
            waited = left;
        } else if (left == 735) {
            command[0] = vgm_wait_ntsc_frame;
            waited = left;
        } else if (left == 882) {
            command[0] = vgm_wait_pal_frame;
            waited = left;
        } else {
            waited = left < 0xFFFF ? left : 0xFFFF;
            command[0] = vgm_wait;
            put_u16(command + 1, static_cast<uint16_t>(waited));
            length = 3;
        }
        if (!put(command, length))
            return;
        samples_ += waited;
    }
    if (wanted > vgm_most_samples)
        full_ = true;
}

void vgm_recorder::end_here()
{
    if (!ended_) {
        uint8_t end = vgm_end;
        sink_->append(&end, 1);
        ended_ = true;
    }
    // The whole header in one piece, so a file sink rewrites it in one write.
    uint8_t header[vgm_header_bytes];
    put_header(header);
    sink_->overwrite(0, header, sizeof header);
}

void vgm_recorder::write(uint8_t value, uint64_t time_ns)
{
    if (!sink_ || finished_ || full_)
        return;
    wait_until(time_ns);
    uint8_t command[2] = {vgm_write_sn76496, value};
    if (!full_)
        put(command, 2);
}

void vgm_recorder::sync(uint64_t time_ns)
{
    if (!sink_ || finished_)
        return;
    if (!full_)
        wait_until(time_ns);
    end_here();
}

void vgm_recorder::append_tag(const vgm_tag& tag)
{
    // GD3 1.00: English and Japanese track, game and system names, English
    // and Japanese author, date, who made the file, notes.
    const char* const texts[] = {tag.title, "", "", "", vgm_tag_system, "",
                                 tag.tool,  "", tag.date, tag.tool, ""};
    const size_t count = sizeof texts / sizeof texts[0];
    uint8_t encoded[count][2 * (vgm_tag_longest_text + 1)];
    size_t lengths[count];
    uint32_t total = 0;
    for (size_t index = 0; index < count; ++index) {
        lengths[index] = encode_gd3_text(texts[index], encoded[index]);
        total += static_cast<uint32_t>(lengths[index]);
    }
    uint8_t head[12];
    if (bytes_ + 1 + sizeof head + total > most_file_bytes_)
        return;  // the data matters more
    memcpy(head, "Gd3 ", 4);
    put_u32(head + 4, 0x100);
    put_u32(head + 8, total);
    sink_->append(head, sizeof head);
    for (size_t index = 0; index < count; ++index)
        sink_->append(encoded[index], lengths[index]);
    // Until the header counts it, the tag is bytes after the end that
    // players skip.
    tag_bytes_ = sizeof head + total;
    uint8_t header[vgm_header_bytes];
    put_header(header);
    sink_->overwrite(0, header, sizeof header);
}

void vgm_recorder::finish(uint64_t time_ns, const vgm_tag* tag)
{
    if (!sink_ || finished_)
        return;
    sync(time_ns);
    finished_ = true;
    if (tag)
        append_tag(*tag);
}
