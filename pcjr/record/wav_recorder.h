// A WAV recording: RIFF/WAVE, 16-bit mono PCM.  The samples are appended as
// they are rendered; sync() brings the header's lengths up to them, so the
// sink holds a complete, valid file after every sync, not only at the end.
#ifndef VELDRAN_PCJR_RECORD_WAV_RECORDER_H
#define VELDRAN_PCJR_RECORD_WAV_RECORDER_H

#include <stddef.h>
#include <stdint.h>

#include "pcjr/record/byte_sink.h"

const size_t wav_header_bytes = 44;  // without tags
// A take's title and author, when it has them, go in a LIST INFO chunk
// between the format and the data (INAM, IART), which players show: each
// UTF-8, cut to at most this many bytes at a character's start.
const size_t wav_longest_tag_text = 1023;
const size_t wav_most_header_bytes = wav_header_bytes + 12 + 2 * (8 + wav_longest_tag_text + 1);
// The RIFF length field is 32 bits and counts everything after itself; the
// data stays a whole number of samples.  About 12 hours at 48 kHz.
const uint64_t wav_most_data_bytes = (0xFFFFFFFFu - (wav_header_bytes - 8)) & ~uint64_t{1};

struct wav_recorder {
    // Writes the header, with the tags given (null: none; both null: no
    // LIST chunk).  most_data_bytes is where the recording stops: the
    // format's limit, unless a test wants to reach it sooner.
    void start(byte_sink& sink, uint32_t rate, uint64_t most_data_bytes = wav_most_data_bytes,
               const char* title = nullptr, const char* author = nullptr);
    // Samples beyond the limit are dropped, and full() says so from then on.
    void add(const int16_t* samples, size_t count);
    // Patches the lengths to what was added so far.  Safe to call at any
    // time and any number of times.
    void sync();
    // The last sync: a WAV needs nothing more at its end.
    void finish() { sync(); }

    bool full() const { return full_; }
    uint64_t samples_written() const { return data_bytes_ / 2; }

private:
    void put_header(uint8_t* header) const;
    void put_tag(const char id[4], const char* text);

    byte_sink* sink_ = nullptr;
    uint32_t rate_ = 0;
    uint64_t data_bytes_ = 0;
    uint64_t most_data_bytes_ = 0;
    bool full_ = false;
    uint8_t tags_[wav_most_header_bytes - wav_header_bytes];  // the LIST chunk
    size_t tag_bytes_ = 0;
};

#endif
