#include "pcjr/sound/sn76496.h"

#include "pcjr/sound/band_limited.h"

namespace {

// Register numbers as the register byte 1 c c t d d d d selects them:
// channel * 2 + t.
enum chip_register : uint8_t {
    tone0_divider = 0,
    tone0_attenuation = 1,
    tone1_divider = 2,
    tone1_attenuation = 3,
    tone2_divider = 4,
    tone2_attenuation = 5,
    noise_control_register = 6,
    noise_attenuation = 7,
};

// Any write to the noise control leaves a single set bit in the 15-bit
// shift register.
const uint16_t noise_reload = 1u << 14;
const uint8_t noise_white = 0x04;
const uint8_t noise_rate_mask = 0x03;
const uint8_t noise_rate_from_tone2 = 3;

// Volume of each attenuation step: 2 dB apart, 10^(-2a/20), and 15 is off.
const float volume_table[16] = {
    1.0000000f, 0.7943282f, 0.6309573f, 0.5011872f, 0.3981072f, 0.3162278f, 0.2511886f, 0.1995262f,
    0.1584893f, 0.1258925f, 0.1000000f, 0.0794328f, 0.0630957f, 0.0501187f, 0.0398107f, 0.0f,
};

// Chip steps between two shifts of the noise register at rates 0..2:
// clock / 512, / 1024, / 2048.
uint32_t noise_shift_period(uint8_t control)
{
    return 32u << (control & noise_rate_mask);
}

}  // namespace

void sn76496::reset()
{
    for (int channel = 0; channel < sn76496_tone_channels; ++channel) {
        divider[channel] = 0;
        countdown[channel] = static_cast<uint16_t>(sn76496_tone_period(0));
    }
    for (int channel = 0; channel < sn76496_channels; ++channel) {
        attenuation[channel] = sn76496_silent;
        output[channel] = 0;
        emitted[channel] = 0;
    }
    noise_control = 0;
    latched = tone0_divider;
    now = 0;
    shift_register = noise_reload;
    countdown[sn76496_noise_channel] = static_cast<uint16_t>(noise_shift_period(0));
    output[sn76496_noise_channel] = shift_register & 1;
}

void sn76496::write_command(uint8_t byte)
{
    bool register_byte = (byte & 0x80) != 0;
    if (register_byte)
        latched = (byte >> 4) & 0x07;
    int channel = latched >> 1;
    switch (static_cast<chip_register>(latched)) {
    case tone0_divider:
    case tone1_divider:
    case tone2_divider:
        // The register byte carries bits 3..0, a data byte bits 9..4.  The
        // counter keeps running: the new divider counts from the next reload.
        if (register_byte)
            divider[channel] = static_cast<uint16_t>((divider[channel] & 0x3F0) | (byte & 0x0F));
        else
            divider[channel] =
                static_cast<uint16_t>((divider[channel] & 0x00F) | (byte & 0x3F) << 4);
        break;
    case tone0_attenuation:
    case tone1_attenuation:
    case tone2_attenuation:
    case noise_attenuation:
        // A data byte with an attenuation latched replaces it, as a register
        // byte does.
        attenuation[channel] = byte & 0x0F;
        break;
    case noise_control_register:
        noise_control = byte & 0x07;
        shift_register = noise_reload;
        output[sn76496_noise_channel] = shift_register & 1;
        if ((noise_control & noise_rate_mask) != noise_rate_from_tone2)
            countdown[sn76496_noise_channel] =
                static_cast<uint16_t>(noise_shift_period(noise_control));
        break;
    }
}

float sn76496::channel_level(int channel) const
{
    return output[channel] ? volume_table[attenuation[channel]] * sn76496_channel_level : 0.0f;
}

void sn76496::emit(int channel, uint64_t at, band_limited_buffer& out, float gain)
{
    float level = channel_level(channel) * gain;
    if (level != emitted[channel]) {
        out.add_step(at, level - emitted[channel]);
        emitted[channel] = level;
    }
}

void sn76496::shift_noise(uint64_t at, band_limited_buffer& out, float gain)
{
    // Shifts right; the bit shifted out is the output.  White noise feeds
    // back bit 0 XOR bit 1 (x^15 + x + 1, a maximal sequence of 32,767),
    // periodic noise bit 0 alone, so the one set bit comes round every 15.
    uint16_t bits = shift_register;
    uint16_t feedback = (noise_control & noise_white) ? ((bits ^ (bits >> 1)) & 1) : (bits & 1);
    shift_register = static_cast<uint16_t>((bits >> 1) | feedback << 14);
    output[sn76496_noise_channel] = shift_register & 1;
    emit(sn76496_noise_channel, at, out, gain);
}

uint64_t sn76496::skip_counter(int channel, uint32_t period, uint64_t until)
{
    uint64_t span = until - now;
    uint32_t left = countdown[channel];
    if (span < left) {
        countdown[channel] = static_cast<uint16_t>(left - span);
        return 0;
    }
    uint64_t events = 1 + (span - left) / period;
    countdown[channel] = static_cast<uint16_t>(period - (span - left) % period);
    return events;
}

void sn76496::skip_noise(uint64_t shifts)
{
    uint16_t bits = shift_register;
    if (noise_control & noise_white) {
        // Fourteen shifts at once: the bit fed in at shift k is bit k-1 XOR
        // bit k of the register before them, for every k up to 14.
        for (; shifts >= 14; shifts -= 14)
            bits = static_cast<uint16_t>(bits >> 14 | ((bits ^ (bits >> 1)) & 0x3FFF) << 1);
        for (; shifts > 0; --shifts)
            bits = static_cast<uint16_t>(bits >> 1 | ((bits ^ (bits >> 1)) & 1) << 14);
    } else {
        // Periodic noise turns the 15 bits round.
        unsigned turn = static_cast<unsigned>(shifts % 15);
        bits = static_cast<uint16_t>((bits >> turn | bits << (15 - turn)) & 0x7FFF);
    }
    shift_register = bits;
    output[sn76496_noise_channel] = shift_register & 1;
}

void sn76496::run_tone(int channel, uint64_t until, band_limited_buffer& out, float gain)
{
    uint32_t period = sn76496_tone_period(divider[channel]);
    bool drives_noise = channel == 2 && (noise_control & noise_rate_mask) == noise_rate_from_tone2;
    bool silent = attenuation[channel] == sn76496_silent;
    if (silent && (!drives_noise || attenuation[sn76496_noise_channel] == sn76496_silent)) {
        // Nothing to put out: only the counter's phase, the output bit and
        // the noise register it may drive need to come out right.
        uint64_t edges = skip_counter(channel, period, until);
        uint64_t rising = (edges + (output[channel] ? 0 : 1)) / 2;
        output[channel] ^= static_cast<uint8_t>(edges & 1);
        if (drives_noise)
            skip_noise(rising);
        return;
    }
    if (!drives_noise) {
        // A square wave: the edges go in together.  run() has just emitted
        // the present level, so each edge moves it by the whole level.
        uint64_t first = now + countdown[channel];
        uint64_t edges = skip_counter(channel, period, until);
        if (edges == 0)
            return;
        float level = volume_table[attenuation[channel]] * sn76496_channel_level * gain;
        if (level != 0)
            out.add_edges(first, period, edges, output[channel] ? -level : level);
        output[channel] ^= static_cast<uint8_t>(edges & 1);
        emitted[channel] = output[channel] ? level : 0.0f;
        return;
    }
    uint64_t time = now;
    uint32_t left = countdown[channel];
    while (until - time >= left) {
        time += left;
        left = period;
        output[channel] ^= 1;
        if (!silent)
            emit(channel, time, out, gain);
        // Rate 3 shifts the noise register on each rising edge of tone 2.
        if (drives_noise && output[channel])
            shift_noise(time, out, gain);
    }
    countdown[channel] = static_cast<uint16_t>(left - (until - time));
}

void sn76496::run_noise(uint64_t until, band_limited_buffer& out, float gain)
{
    if ((noise_control & noise_rate_mask) == noise_rate_from_tone2)
        return;
    uint32_t period = noise_shift_period(noise_control);
    if (attenuation[sn76496_noise_channel] == sn76496_silent) {
        skip_noise(skip_counter(sn76496_noise_channel, period, until));
        return;
    }
    uint64_t time = now;
    uint32_t left = countdown[sn76496_noise_channel];
    while (until - time >= left) {
        time += left;
        left = period;
        shift_noise(time, out, gain);
    }
    countdown[sn76496_noise_channel] = static_cast<uint16_t>(left - (until - time));
}

void sn76496::run(uint64_t until, band_limited_buffer& out, float gain)
{
    // What write_command() or a new gain changed since the last run sounds from now.
    for (int channel = 0; channel < sn76496_channels; ++channel)
        emit(channel, now, out, gain);
    if (until <= now)
        return;
    for (int channel = 0; channel < sn76496_tone_channels; ++channel)
        run_tone(channel, until, out, gain);
    run_noise(until, out, gain);
    now = until;
}
