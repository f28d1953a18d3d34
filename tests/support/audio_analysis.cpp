#include "tests/support/audio_analysis.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

uint32_t little_u32(const unsigned char* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint16_t little_u16(const unsigned char* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

}  // namespace

bool read_wav(const std::string& path, wav_audio& audio, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    std::vector<unsigned char> bytes;
    unsigned char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    std::fclose(file);

    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = path + " is not a RIFF/WAVE file";
        return false;
    }
    if (little_u32(bytes.data() + 4) + 8 != bytes.size()) {
        error = path + ": RIFF length does not match the file size";
        return false;
    }
    bool have_format = false;
    uint16_t bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = little_u32(bytes.data() + at + 4);
        const unsigned char* body = bytes.data() + at + 8;
        if (at + 8 + size > bytes.size()) {
            error = path + ": chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            if (little_u16(body) != 1) {
                error = path + ": not PCM";
                return false;
            }
            audio.channels = little_u16(body + 2);
            audio.rate = little_u32(body + 4);
            bits = little_u16(body + 14);
            have_format = true;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            if (!have_format || bits != 16 || audio.channels == 0) {
                error = path + ": expected 16-bit PCM with a format chunk first";
                return false;
            }
            size_t frames = size / (2u * audio.channels);
            audio.samples.resize(frames);
            for (size_t frame = 0; frame < frames; ++frame) {
                double sum = 0;
                for (uint16_t channel = 0; channel < audio.channels; ++channel) {
                    const unsigned char* sample = body + 2 * (frame * audio.channels + channel);
                    sum += static_cast<int16_t>(little_u16(sample)) / 32768.0;
                }
                audio.samples[frame] = sum / audio.channels;
            }
            return true;
        }
        at += 8 + size + (size & 1);
    }
    error = path + ": no data chunk";
    return false;
}

double measure_pitch_hz(const double* samples, size_t count, uint32_t rate)
{
    double mean = 0;
    for (size_t i = 0; i < count; ++i)
        mean += samples[i];
    mean = count ? mean / static_cast<double>(count) : 0;

    // A little hysteresis, so ripple near zero cannot count as a crossing.
    double peak = 0;
    for (size_t i = 0; i < count; ++i)
        peak = std::fmax(peak, std::fabs(samples[i] - mean));
    double arm_level = -0.25 * peak;

    double first = -1, last = -1;
    size_t crossings = 0;
    bool armed = false;
    for (size_t i = 1; i < count; ++i) {
        double before = samples[i - 1] - mean;
        double now = samples[i] - mean;
        if (now < arm_level)
            armed = true;
        if (armed && before < 0 && now >= 0) {
            double at = static_cast<double>(i - 1) + (-before) / (now - before);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
            armed = false;
        }
    }
    if (crossings < 2)
        return 0;
    return static_cast<double>(crossings - 1) * rate / (last - first);
}

double rms_level(const double* samples, size_t count)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += samples[i] * samples[i];
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0;
}

std::vector<sound_span> find_sounding_spans(const std::vector<double>& samples, uint32_t rate,
                                            double threshold, double min_seconds)
{
    std::vector<sound_span> spans;
    size_t window = rate / 100;  // 10 ms
    if (window == 0)
        return spans;
    size_t min_samples = static_cast<size_t>(min_seconds * rate);
    bool inside = false;
    size_t begin = 0;
    for (size_t at = 0; at + window <= samples.size(); at += window) {
        bool loud = rms_level(samples.data() + at, window) > threshold;
        if (loud && !inside) {
            inside = true;
            begin = at;
        } else if (!loud && inside) {
            inside = false;
            if (at - begin >= min_samples)
                spans.push_back({begin, at});
        }
    }
    if (inside && samples.size() - begin >= min_samples)
        spans.push_back({begin, samples.size()});
    return spans;
}

double cents_between(double measured_hz, double expected_hz)
{
    return 1200.0 * std::log2(measured_hz / expected_hz);
}
