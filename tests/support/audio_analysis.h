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
// The same from the bytes of a whole file.
bool parse_wav(const std::vector<unsigned char>& bytes, wav_audio& audio, std::string& error);

// A VGM file read back: the header fields that matter for an SN76496 log,
// and every chip write with its time in 44,100 Hz samples.
struct vgm_write {
    uint64_t time;
    uint8_t value;
};
struct vgm_log {
    uint32_t version = 0;
    uint32_t sn76489_clock = 0;
    uint32_t total_samples = 0;
    uint32_t loop_offset = 0;
    uint16_t noise_feedback = 0;
    uint8_t shift_width = 0;
    uint8_t flags = 0;
    std::vector<vgm_write> writes;
    // The GD3 tag's eleven texts (English and Japanese track, game, system,
    // author; date; who made it; notes), as stored and in UTF-8; empty when
    // there is none.
    std::vector<std::u16string> tag_units;
    std::vector<std::string> tag;
};
// Checks the lengths and offsets and that the commands (SN76496 writes,
// waits, end) run exactly to the end command, which ends the file or comes
// right before a GD3 tag that does.
bool read_vgm(const std::string& path, vgm_log& log, std::string& error);

// Whether `path` is a valid file of the recording format named `format`
// ("WAV", "VGM", "MIDI", as the formats' table names them), read by the reader
// above for that format; false with the reason in `error`, which for a
// format no reader here knows says so, so a new row of the table fails the
// tests that run over every row until it has one.
bool read_recording(const std::string& format, const std::string& path, std::string& error);
bool parse_vgm(const std::vector<unsigned char>& bytes, vgm_log& log, std::string& error);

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

// Power spectrum of the first power-of-two samples (at most `count`) under
// a Kaiser window (beta 20: side lobes some 150 dB down, main lobe about 7
// bins either side).  power[k] belongs to k * rate / size Hz, k < size / 2.
struct spectrum {
    double bin_hz = 0;
    std::vector<double> power;
};
spectrum power_spectrum(const double* samples, size_t count, uint32_t rate);

// The strongest component that is not a harmonic of fundamental_hz (a
// multiple, DC included), in dB relative to the fundamental: negative when
// below it.  Components within 12 bins of a harmonic count as that harmonic.
double non_harmonic_floor_db(const double* samples, size_t count, uint32_t rate,
                             double fundamental_hz);

#endif
