// A VGM 1.51 log of the SN76496's command bytes with their times, for
// standard VGM players: 44,100 wait samples a second, no loop, and at the
// finish a GD3 tag after the data saying what it is.  sync() ends the data
// for now (waits up to then, an end command, a header that counts both), so
// the sink holds a complete, valid log after every sync; the next command
// replaces that end command.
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
const uint8_t vgm_wait = 0x61;        // 16-bit count follows
const uint8_t vgm_wait_ntsc_frame = 0x62;  // 735 samples
const uint8_t vgm_wait_pal_frame = 0x63;   // 882 samples
const uint8_t vgm_wait_short = 0x70;  // 0x7n waits n + 1
const uint8_t vgm_end = 0x66;

// What players show for a log: GD3's track title, author, date and the
// tool that made the file; its system is always the IBM PCjr.  ASCII
// (anything else shows as '?'), each cut at vgm_tag_longest_text.  Null is
// empty.
struct vgm_tag {
    const char* title;
    const char* tool;  // the program that made the log, as author and converter
    const char* date;  // "yyyy/mm/dd", GD3's form of a date
};
const size_t vgm_tag_longest_text = 255;
const char vgm_tag_system[] = "IBM PCjr";

struct vgm_recorder {
    // Writes the header.  most_file_bytes is where the log stops: the
    // format's limit, unless a test wants to reach it sooner.
    void start(byte_sink& sink, uint64_t most_file_bytes = vgm_most_file_bytes);
    // A command byte written time_ns after start; times never go back.
    // Dropped once the log is full.
    void write(uint8_t value, uint64_t time_ns);
    // Waits up to time_ns and ends the data there, for now.  Safe to call
    // at any time and any number of times.
    void sync(uint64_t time_ns);
    // The last sync: nothing is logged after it.  The tag, if given, goes
    // after the end command, unless the log is too near its size limit.
    void finish(uint64_t time_ns, const vgm_tag* tag = nullptr);

    // The log reached one of the limits above; it ends there.
    bool full() const { return full_; }

private:
    bool put(const uint8_t* command, size_t length);
    void wait_until(uint64_t time_ns);
    void end_here();
    void put_header(uint8_t* header) const;
    void append_tag(const vgm_tag& tag);

    byte_sink* sink_ = nullptr;
    uint64_t samples_ = 0;       // waited so far
    uint64_t bytes_ = 0;         // whole file so far, without an end command
    uint64_t most_file_bytes_ = 0;
    uint64_t tag_bytes_ = 0;     // the GD3 tag after the end command, once written
    bool ended_ = false;         // an end command follows bytes_ in the sink,
                                 // and the header counts it
    bool full_ = false;
    bool finished_ = false;
};

#endif
