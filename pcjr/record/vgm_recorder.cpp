#include "pcjr/record/vgm_recorder.h"

#include <string.h>

#include "pcjr/sound/sn76496.h"

namespace {

uint64_t vgm_samples_at(uint64_t ns)
{
    // ns * 44100 overflows 64 bits only after some 13 years.
    return ns / 1000000000u * vgm_sample_rate + ns % 1000000000u * vgm_sample_rate / 1000000000u;
}

const uint32_t replacement_character = 0xFFFD;

// The character of UTF-8 that begins at `text`, and in `used` the bytes it
// takes.  A byte that cannot begin a character, or a sequence broken off
// (overlong, a surrogate, past U+10FFFF, cut short), is U+FFFD for the
// longest piece that could have begun one, as Unicode recommends; the byte
// that broke it off begins the next.
uint32_t next_character(const uint8_t* text, size_t& used)
{
    uint8_t lead = text[0];
    used = 1;
    if (lead < 0x80)
        return lead;
    int more;
    uint32_t character;
    uint8_t lowest = 0x80, highest = 0xBF;  // of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        character = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        character = lead & 0x0Fu;
        lowest = lead == 0xE0 ? 0xA0 : 0x80;   // below: overlong
        highest = lead == 0xED ? 0x9F : 0xBF;  // above: a surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        character = lead & 0x07u;
        lowest = lead == 0xF0 ? 0x90 : 0x80;   // below: overlong
        highest = lead == 0xF4 ? 0x8F : 0xBF;  // above: past U+10FFFF
    } else {
        return replacement_character;
    }
    for (int index = 0; index < more; ++index) {
        uint8_t next = text[used];  // the string's zero ends it here too
        if (next < lowest || next > highest)
            return replacement_character;
        character = character << 6 | (next & 0x3Fu);
        ++used;
        lowest = 0x80;
        highest = 0xBF;
    }
    return character;
}

void put_unit(uint8_t* out, size_t index, uint32_t unit)
{
    if (out)
        put_u16(out + 2 * index, static_cast<uint16_t>(unit));
}

// GD3 text: UTF-16LE, ended by a zero unit; its length in bytes.  Null
// `out` only counts.  Control characters (C0, DEL, C1) would break a
// player's line, and become U+FFFD too.
size_t encode_gd3_text(const char* text, uint8_t* out)
{
    const uint8_t* at = reinterpret_cast<const uint8_t*>(text ? text : "");
    size_t units = 0;
    while (*at) {
        size_t used;
        uint32_t character = next_character(at, used);
        if (character < 0x20 || (character >= 0x7F && character < 0xA0))
            character = replacement_character;
        size_t needed = character > 0xFFFF ? 2 : 1;
        if (units + needed > vgm_tag_longest_text)
            break;
        if (needed == 2) {
            character -= 0x10000;
            put_unit(out, units++, 0xD800 | character >> 10);
            put_unit(out, units++, 0xDC00 | (character & 0x3FF));
        } else {
            put_unit(out, units++, character);
        }
        at += used;
    }
    put_unit(out, units++, 0);
    return 2 * units;
}

}  // namespace

void vgm_recorder::put_header(uint8_t* header) const
{
    memset(header, 0, vgm_header_bytes);
    memcpy(header, "Vgm ", 4);
    // Counts the end command and the tag: the header is only ever on disk
    // with them.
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

void vgm_recorder::start(byte_sink& sink, const vgm_tag* tag, uint64_t most_file_bytes)
{
    sink_ = &sink;
    samples_ = 0;
    bytes_ = vgm_header_bytes;
    tag_bytes_ = 0;
    ended_ = false;
    full_ = false;
    finished_ = false;
    most_file_bytes_ =
        most_file_bytes < vgm_most_file_bytes ? most_file_bytes : vgm_most_file_bytes;
    if (tag)
        set_tag(*tag);
    uint8_t header[vgm_header_bytes];
    put_header(header);
    sink.append(header, sizeof header);
}

void vgm_recorder::set_tag(const vgm_tag& tag)
{
    if (!sink_ || finished_)
        return;
    // GD3 1.00: English and Japanese track, game and system names, English
    // and Japanese author, date, who made the file, notes.
    const char* author = tag.author ? tag.author : tag.tool;
    const char* const texts[vgm_tag_texts] = {
        tag.title, "", "", "", vgm_tag_system, "", author, "", tag.date, tag.tool, ""};
    size_t total = 0;
    for (const char* text : texts)
        total += encode_gd3_text(text, nullptr);
    const size_t head = 12;
    if (bytes_ + 1 + head + total > most_file_bytes_)
        return;
    reopen();
    memcpy(tag_, "Gd3 ", 4);
    put_u32(tag_ + 4, 0x100);
    put_u32(tag_ + 8, static_cast<uint32_t>(total));
    tag_bytes_ = head;
    for (const char* text : texts)
        tag_bytes_ += encode_gd3_text(text, tag_ + tag_bytes_);
}

// What comes next continues the data, in place of the end command and the
// tag a sync left.
void vgm_recorder::reopen()
{
    if (ended_) {
        sink_->truncate(bytes_);
        ended_ = false;
    }
}

// Appends one command unless the log is full: room is always kept for the
// end command and the tag.
bool vgm_recorder::put(const uint8_t* command, size_t length)
{
    if (full_ || bytes_ + length + 1 + tag_bytes_ > most_file_bytes_) {
        full_ = true;
        return false;
    }
    reopen();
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
    if (ended_)
        return;  // nothing since: the sink holds it all
    uint8_t end = vgm_end;
    sink_->append(&end, 1);
    if (tag_bytes_ > 0)
        sink_->append(tag_, tag_bytes_);
    ended_ = true;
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

void vgm_recorder::finish(uint64_t time_ns, const vgm_tag* tag)
{
    if (!sink_ || finished_)
        return;
    sync(time_ns);
    if (tag) {
        set_tag(*tag);
        end_here();
    }
    finished_ = true;
}
