// A VGM 1.51 log of the SN76496's command bytes with their times, for
// standard VGM players: 44,100 wait samples a second, no loop, and a GD3
// tag after the data saying what it is.  sync() ends the data for now
// (waits up to then, an end command, the tag, a header that counts them),
// so the sink holds a complete, valid, tagged log after every sync, however
// the program ends after it; the next command replaces that end and tag.
#ifndef VELDRAN_PCJR_RECORD_VGM_RECORDER_H
#define VELDRAN_PCJR_RECORD_VGM_RECORDER_H

#include <stdint.h>

#include "pcjr/record/byte_sink.h"

const uint32_t vgm_sample_rate = 44100;
const uint32_t vgm_header_bytes = 0x40;
// The header's end-of-file offset and sample count are 32 bits: a log holds
// at most 4 GiB and 2^32 - 1 samples (27 hours).
const uint64_t vgm_most_file_bytes = 0xFFFFFFFFu;
const uint64_t vgm_most_samples = 0xFFFFFFFFu;

// The PCjr's SN76496 as VGM describes it: noise feedback pattern, shift
// register width, and flags (bit 0: divider 0 means 0x400; bit 2: no
// Game Gear stereo).
const uint16_t vgm_sn76496_feedback = 0x0006;
const uint8_t vgm_sn76496_shift_width = 16;
const uint8_t vgm_sn76496_flags = 0x05;

// VGM commands.
const uint8_t vgm_write_sn76496 = 0x50;
const uint8_t vgm_wait = 0x61;             // 16-bit count follows
const uint8_t vgm_wait_ntsc_frame = 0x62;  // 735 samples
const uint8_t vgm_wait_pal_frame = 0x63;   // 882 samples
const uint8_t vgm_wait_short = 0x70;       // 0x7n waits n + 1
const uint8_t vgm_end = 0x66;

// What players show for a log: GD3's track title, author, date and the
// tool that made the file; its system is always the IBM PCjr.  UTF-8, kept
// as GD3's UTF-16 (a character beyond U+FFFF as a surrogate pair); a byte
// that is not UTF-8, or a control character, becomes U+FFFD.  Each text is
// cut at vgm_tag_longest_text UTF-16 units, never inside a pair.  Null is
// empty.
struct vgm_tag {
    const char* title;
    const char* tool;              // the program that made the log, as converter
    const char* date;              // "yyyy/mm/dd", GD3's form of a date
    const char* author = nullptr;  // null: the tool
};
const size_t vgm_tag_longest_text = 255;
const char vgm_tag_system[] = "IBM PCjr";

// The tag as it goes in the file: "Gd3 ", version, length, then eleven
// texts, each ended by a zero unit.
const size_t vgm_tag_texts = 11;
const size_t vgm_tag_most_bytes = 12 + vgm_tag_texts * 2 * (vgm_tag_longest_text + 1);
static_assert(1 + vgm_tag_most_bytes <= sink_most_dropped_bytes,
              "the end and the tag are what a sync drops");

struct vgm_recorder {
    // Writes the header.  The tag, if given here or later, is in the log
    // from the next sync on.  most_file_bytes is where the log stops,
    // counting the tag: the format's limit, unless a test wants to reach it
    // sooner.
    void start(byte_sink& sink, const vgm_tag* tag = nullptr,
               uint64_t most_file_bytes = vgm_most_file_bytes);
    // Takes the place of the tag given before, from the next sync on.  A
    // tag that no longer fits beside the data is left out (the data matters
    // more), and the one before stays.
    void set_tag(const vgm_tag& tag);
    // A command byte written time_ns after start; times never go back.
    // Dropped once the log is full.
    void write(uint8_t value, uint64_t time_ns);
    // Waits up to time_ns and ends the data there, for now.  Safe to call
    // at any time and any number of times; one with nothing new to end
    // writes nothing.
    void sync(uint64_t time_ns);
    // The last sync: nothing is logged after it.  A tag given here takes
    // the place of the one before, as set_tag does.
    void finish(uint64_t time_ns, const vgm_tag* tag = nullptr);

    // The log reached one of the limits above; it ends there.
    bool full() const { return full_; }

private:
    bool put(const uint8_t* command, size_t length);
    void wait_until(uint64_t time_ns);
    void reopen();
    void end_here();
    void put_header(uint8_t* header) const;

    byte_sink* sink_ = nullptr;
    uint64_t samples_ = 0;  // waited so far
    uint64_t bytes_ = 0;    // whole file so far, without the end command and tag
    uint64_t most_file_bytes_ = 0;
    uint8_t tag_[vgm_tag_most_bytes];
    size_t tag_bytes_ = 0;  // none: no tag
    bool ended_ = false;    // the end command and the tag follow bytes_
                            // in the sink, and the header counts them
    bool full_ = false;
    bool finished_ = false;
};

#endif
