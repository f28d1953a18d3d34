// Reading recorded audio back and measuring it, for the tests.
#ifndef VELDRAN_TESTS_AUDIO_ANALYSIS_H
#define VELDRAN_TESTS_AUDIO_ANALYSIS_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct wav_audio {
    uint32_t rate = 0;
    uint16_t channels = 0;
    std::vector<double> samples;  // mono (channels averaged), -1.0 .. 1.0
};

// 16-bit PCM RIFF/WAVE, any channel count.  Returns false and an error line
// for anything else or for a damaged file.
bool read_wav(const std::string& path, wav_audio& audio, std::string& error);

// Fundamental of a steady periodic tone, from the spacing of its upward zero
// crossings (interpolated between samples).  Needs a few dozen periods; 0 when
// there are fewer than two crossings.
double measure_pitch_hz(const double* samples, size_t count, uint32_t rate);

// Root mean square level.
double rms_level(const double* samples, size_t count);

// Stretches of sound separated by silence: [begin, end) sample indices of
// each run whose short-term RMS stays above threshold for at least
// min_samples.
struct sound_span {
    size_t begin;
    size_t end;
};
std::vector<sound_span> find_sounding_spans(const std::vector<double>& samples, uint32_t rate,
                                            double threshold, double min_seconds);

// Cents between two frequencies (positive when measured is sharp).
double cents_between(double measured_hz, double expected_hz);

#endif
