// A WAV recording: RIFF/WAVE, 16-bit mono PCM.  The header goes out first
// with zero lengths, the samples are appended as they are rendered, and
// finish() writes the real lengths, so the file is valid once finished.
#ifndef VELDRAN_PCJR_RECORD_WAV_RECORDER_H
#define VELDRAN_PCJR_RECORD_WAV_RECORDER_H

#include <stddef.h>
#include <stdint.h>

#include "pcjr/record/byte_sink.h"

const size_t wav_header_bytes = 44;

struct wav_recorder {
    void start(byte_sink& sink, uint32_t rate);
    // Samples beyond what a RIFF file can hold (4 GiB, about 12 hours at
    // 48 kHz) are dropped.
    void add(const int16_t* samples, size_t count);
    // Patches the lengths.  Safe to call more than once.
    void finish();

    uint64_t samples_written() const { return data_bytes_ / 2; }

private:
    byte_sink* sink_ = nullptr;
    uint64_t data_bytes_ = 0;
};

#endif
