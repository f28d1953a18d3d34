#include "tests/support/audio_analysis.h"
#include "tests/support/midi_file.h"

#include <cmath>
#include <complex>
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

static bool read_whole_file(const std::string& path, std::vector<unsigned char>& bytes,
                            std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    bytes.clear();
    unsigned char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    std::fclose(file);
    return true;
}

// Reads the file and parses its bytes; a parse error names the file.
template <typename parsed>
static bool read_and_parse(const std::string& path, parsed& result, std::string& error,
                           bool (*parse)(const std::vector<unsigned char>&, parsed&, std::string&))
{
    std::vector<unsigned char> bytes;
    if (!read_whole_file(path, bytes, error))
        return false;
    if (!parse(bytes, result, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool read_wav(const std::string& path, wav_audio& audio, std::string& error)
{
    return read_and_parse(path, audio, error, parse_wav);
}

bool parse_wav(const std::vector<unsigned char>& bytes, wav_audio& audio, std::string& error)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        error = "not a RIFF/WAVE file";
        return false;
    }
    if (little_u32(bytes.data() + 4) + 8 != bytes.size()) {
        error = "RIFF length does not match the file size";
        return false;
    }
    bool have_format = false;
    uint16_t bits = 0;
    for (size_t at = 12; at + 8 <= bytes.size();) {
        uint32_t size = little_u32(bytes.data() + at + 4);
        const unsigned char* body = bytes.data() + at + 8;
        if (at + 8 + size > bytes.size()) {
            error = "chunk runs past the end of the file";
            return false;
        }
        if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16) {
            if (little_u16(body) != 1) {
                error = "not PCM";
                return false;
            }
            audio.channels = little_u16(body + 2);
            audio.rate = little_u32(body + 4);
            bits = little_u16(body + 14);
            // Players take a file's duration from its bytes a second.
            uint32_t frame_bytes = audio.channels * ((bits + 7u) / 8u);
            if (little_u16(body + 12) != frame_bytes ||
                little_u32(body + 8) != audio.rate * frame_bytes) {
                error = "bytes a frame or bytes a second do not match the rate, channels and bits";
                return false;
            }
            have_format = true;
        } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
            if (!have_format || bits != 16 || audio.channels == 0) {
                error = "expected 16-bit PCM with a format chunk first";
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
    error = "no data chunk";
    return false;
}

bool read_recording(const std::string& format, const std::string& path, std::string& error)
{
    if (format == "WAV") {
        wav_audio audio;
        return read_wav(path, audio, error);
    }
    if (format == "VGM") {
        vgm_log log;
        return read_vgm(path, log, error);
    }
    if (format == "MIDI") {
        midi_file file;
        return read_midi(path, file, error);
    }
    error = "the tests have no reader of " + format + " files (tests/support/audio_analysis.h)";
    return false;
}

bool read_vgm(const std::string& path, vgm_log& log, std::string& error)
{
    return read_and_parse(path, log, error, parse_vgm);
}

namespace {

// UTF-16 to UTF-8; false for a surrogate without its other half.
bool utf8_of(const std::u16string& units, std::string& text)
{
    text.clear();
    for (size_t index = 0; index < units.size(); ++index) {
        uint32_t character = units[index];
        if (character >= 0xDC00 && character <= 0xDFFF)
            return false;
        if (character >= 0xD800 && character <= 0xDBFF) {
            if (index + 1 == units.size() || units[index + 1] < 0xDC00 || units[index + 1] > 0xDFFF)
                return false;
            character = 0x10000 + ((character - 0xD800) << 10) + (units[++index] - 0xDC00u);
        }
        if (character < 0x80) {
            text += static_cast<char>(character);
        } else if (character < 0x800) {
            text += static_cast<char>(0xC0 | character >> 6);
            text += static_cast<char>(0x80 | (character & 0x3F));
        } else if (character < 0x10000) {
            text += static_cast<char>(0xE0 | character >> 12);
            text += static_cast<char>(0x80 | (character >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (character & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | character >> 18);
            text += static_cast<char>(0x80 | (character >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (character >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (character & 0x3F));
        }
    }
    return true;
}

// A GD3 tag from `at` to the end of the file: "Gd3 ", version 1.00, the
// length of the texts, then eleven UTF-16LE texts each ended by a zero.
bool parse_gd3(const std::vector<unsigned char>& bytes, size_t at, vgm_log& log, std::string& error)
{
    if (at + 12 > bytes.size() || std::memcmp(bytes.data() + at, "Gd3 ", 4) != 0 ||
        little_u32(&bytes[at + 4]) != 0x100) {
        error = "no GD3 1.00 tag where the header points";
        return false;
    }
    if (at + 12 + little_u32(&bytes[at + 8]) != bytes.size()) {
        error = "the GD3 tag's length does not run to the end of the file";
        return false;
    }
    std::vector<std::u16string>& units = log.tag_units;
    units.assign(1, u"");
    for (size_t next = at + 12; next + 1 < bytes.size(); next += 2) {
        uint16_t unit = little_u16(&bytes[next]);
        if (unit == 0)
            units.emplace_back();
        else
            units.back() += static_cast<char16_t>(unit);
    }
    units.pop_back();  // after the last text's zero
    if (units.size() != 11) {
        error = "the GD3 tag holds " + std::to_string(units.size()) + " texts, not 11";
        return false;
    }
    log.tag.resize(units.size());
    for (size_t index = 0; index < units.size(); ++index) {
        if (!utf8_of(units[index], log.tag[index])) {
            error = "GD3 text " + std::to_string(index) + " is not UTF-16 (a lone surrogate)";
            return false;
        }
    }
    return true;
}

}  // namespace

bool parse_vgm(const std::vector<unsigned char>& bytes, vgm_log& log, std::string& error)
{
    if (bytes.size() < 0x40 || std::memcmp(bytes.data(), "Vgm ", 4) != 0) {
        error = "not a VGM file";
        return false;
    }
    const unsigned char* header = bytes.data();
    if (little_u32(header + 0x04) + 4 != bytes.size()) {
        error = "end-of-file offset does not match the file size";
        return false;
    }
    log.version = little_u32(header + 0x08);
    log.sn76489_clock = little_u32(header + 0x0C);
    log.total_samples = little_u32(header + 0x18);
    log.loop_offset = little_u32(header + 0x1C);
    log.noise_feedback = little_u16(header + 0x28);
    log.shift_width = header[0x2A];
    log.flags = header[0x2B];
    uint32_t data = little_u32(header + 0x34) + 0x34;
    if (log.version < 0x150 || data < 0x40 || data > bytes.size()) {
        error = "bad version or data offset";
        return false;
    }
    size_t data_end = bytes.size();
    log.tag.clear();
    log.tag_units.clear();
    if (uint32_t tag = little_u32(header + 0x14)) {
        data_end = tag + 0x14u;
        if (!parse_gd3(bytes, data_end, log, error))
            return false;
    }
    log.writes.clear();
    uint64_t time = 0;
    for (size_t at = data; at < data_end;) {
        unsigned char command = bytes[at];
        if (command == 0x66) {
            if (at + 1 != data_end) {
                error = "data continues after the end command";
                return false;
            }
            if (time != log.total_samples) {
                error = "total samples does not match the waits";
                return false;
            }
            return true;
        }
        if (command == 0x50 && at + 1 < data_end) {
            log.writes.push_back({time, bytes[at + 1]});
            at += 2;
        } else if (command == 0x61 && at + 2 < data_end) {
            time += little_u16(&bytes[at + 1]);
            at += 3;
        } else if (command == 0x62) {
            time += 735;
            at += 1;
        } else if (command == 0x63) {
            time += 882;
            at += 1;
        } else if ((command & 0xF0) == 0x70) {
            time += (command & 0x0Fu) + 1;
            at += 1;
        } else {
            error = "unexpected command byte";
            return false;
        }
    }
    error = "no end command";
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

namespace {

double bessel_i0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 200 && term > sum * 1e-17; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

void fft_in_place(std::vector<std::complex<double>>& data)
{
    size_t size = data.size();
    for (size_t i = 1, j = 0; i < size; ++i) {
        size_t bit = size >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    std::vector<std::complex<double>> twiddles(size / 2);
    for (size_t length = 2; length <= size; length <<= 1) {
        // Each twiddle computed directly rather than by recurrence, so
        // rounding cannot pile up into a false floor.
        double angle = -2 * M_PI / static_cast<double>(length);
        for (size_t k = 0; k < length / 2; ++k)
            twiddles[k] = std::polar(1.0, angle * static_cast<double>(k));
        for (size_t start = 0; start < size; start += length) {
            for (size_t k = 0; k < length / 2; ++k) {
                std::complex<double> odd = data[start + k + length / 2] * twiddles[k];
                data[start + k + length / 2] = data[start + k] - odd;
                data[start + k] += odd;
            }
        }
    }
}

}  // namespace

spectrum power_spectrum(const double* samples, size_t count, uint32_t rate)
{
    size_t size = 1;
    while (size * 2 <= count)
        size *= 2;
    const double beta = 20;
    std::vector<std::complex<double>> data(size);
    double mean = 0;
    for (size_t i = 0; i < size; ++i)
        mean += samples[i];
    mean /= static_cast<double>(size);
    for (size_t i = 0; i < size; ++i) {
        double ratio = 2.0 * static_cast<double>(i) / static_cast<double>(size - 1) - 1;
        double window =
            bessel_i0(beta * std::sqrt(std::fmax(0.0, 1 - ratio * ratio))) / bessel_i0(beta);
        data[i] = (samples[i] - mean) * window;
    }
    fft_in_place(data);
    spectrum result;
    result.bin_hz = static_cast<double>(rate) / static_cast<double>(size);
    result.power.resize(size / 2);
    for (size_t k = 0; k < size / 2; ++k)
        result.power[k] = std::norm(data[k]);
    return result;
}

double non_harmonic_floor_db(const double* samples, size_t count, uint32_t rate,
                             double fundamental_hz)
{
    spectrum found = power_spectrum(samples, count, rate);
    const double guard_bins = 12;
    double fundamental = 0, strongest = 0;
    for (size_t k = 0; k < found.power.size(); ++k) {
        double in_harmonics = static_cast<double>(k) * found.bin_hz / fundamental_hz;
        double nearest = std::round(in_harmonics);
        double distance_bins = std::fabs(in_harmonics - nearest) * fundamental_hz / found.bin_hz;
        if (distance_bins <= guard_bins) {
            if (nearest == 1)
                fundamental = std::fmax(fundamental, found.power[k]);
        } else {
            strongest = std::fmax(strongest, found.power[k]);
        }
    }
    if (fundamental == 0)
        return 0;
    if (strongest == 0)
        return -400;
    return 10 * std::log10(strongest / fundamental);
}
