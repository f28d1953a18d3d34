// The PCjr's sound generator, a Texas Instruments SN76496: three square-wave
// tone channels and one noise channel.  It knows nothing of the host: time is
// counted in chip steps, and every change of its output level goes into a
// band-limited buffer at the step where it happens.
#ifndef VELDRAN_PCJR_SOUND_SN76496_H
#define VELDRAN_PCJR_SOUND_SN76496_H

#include <stdint.h>

struct band_limited_buffer;

// 14.31818 MHz / 4 on the PCjr.
const uint32_t sn76496_clock_hz = 3579545;
// The counters step once every 16 input clocks: 223,721.5625 steps a second.
const uint32_t sn76496_clocks_per_step = 16;

// Three tone channels, then the noise channel.
const int sn76496_channels = 4;
const int sn76496_tone_channels = 3;
const int sn76496_noise_channel = 3;
const uint8_t sn76496_silent = 15;

// Output level of one channel at attenuation 0, as a fraction of full scale.
// Four channels at once still fit after the DC level is removed.
const float sn76496_channel_level = 0.5f;

struct sn76496 {
    // Raw registers, as written.
    uint16_t divider[sn76496_tone_channels];  // 10 bits; 0 acts as 1024
    uint8_t attenuation[sn76496_channels];    // 0 loudest, 2 dB a step, 15 silent
    uint8_t noise_control;                    // bit 2 white, bits 1..0 shift rate
    uint8_t latched;                          // register number: channel * 2 + (1 = attenuation)

    // Derived state.
    uint64_t now;                          // chip steps since reset
    uint16_t countdown[sn76496_channels];  // steps until the channel's next edge
    uint8_t output[sn76496_channels];      // each channel's output bit
    uint16_t shift_register;               // 15-bit noise register
    float emitted[sn76496_channels];       // level each channel last put in the buffer

    // Every register silent, dividers 0, noise register at its reload value,
    // time 0.
    void reset();

    // One command byte, effective at the current time (call run first).
    void write_command(uint8_t byte);

    // Runs the counters up to step `until` (nothing when until <= now).
    // Every change of a channel's output, times gain, goes into the buffer
    // as a step at the chip step where it happens; a change made by
    // write_command() or by a new gain lands at the old `now`.
    void run(uint64_t until, band_limited_buffer& out, float gain);

    // The level a channel puts out now: its output bit times its volume.
    float channel_level(int channel) const;

private:
    void emit(int channel, uint64_t at, band_limited_buffer& out, float gain);
    void run_tone(int channel, uint64_t until, band_limited_buffer& out, float gain);
    void run_noise(uint64_t until, band_limited_buffer& out, float gain);
    void shift_noise(uint64_t at, band_limited_buffer& out, float gain);
    // The silent channels' fast paths.  skip_counter runs a channel's
    // counter from now to `until` and returns how often it reloaded;
    // skip_noise shifts the noise register that often at once.
    uint64_t skip_counter(int channel, uint32_t period, uint64_t until);
    void skip_noise(uint64_t shifts);
};

// Steps of a tone channel between two edges of its output.
inline uint32_t sn76496_tone_period(uint16_t divider)
{
    return divider == 0 ? 1024u : divider;
}

#endif
