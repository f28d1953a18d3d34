// Band-limited synthesis of a level that changes in steps.  Each step, given
// at an exact chip time, is added as a windowed-sinc step (so nothing above
// half the output rate folds back as aliasing), and reading the samples
// integrates them through a leaky integrator, which is also the output
// coupling's gentle high-pass: the DC level fades, so silencing never clicks.
//
// The buffer counts time in the steps of the chip that feeds it (for the
// SN76496, its clock / 16 = 223,721.5625 a second) and samples at the output
// rate from step 0 on.
#ifndef VELDRAN_PCJR_SOUND_BAND_LIMITED_H
#define VELDRAN_PCJR_SOUND_BAND_LIMITED_H

#include <stddef.h>
#include <stdint.h>

#include "pcjr/sound/band_limited_kernel.h"

// Most samples one read may take.
const size_t band_limited_read_limit = 8192;
// Cut-off of the output coupling's high-pass.
const double dc_cutoff_hz = 20.0;

struct band_limited_buffer {
    // Ready for `rate` samples a second (8000 to 192000) from a chip that
    // steps clock_hz / clocks_per_step times a second; empty, at sample 0
    // and step 0.
    void configure(uint32_t rate, uint32_t clock_hz, uint32_t clocks_per_step);

    uint32_t rate() const { return rate_; }

    // Adds a step of `delta` (a fraction of full scale) at chip step `step`.
    // A step earlier than the last sample read out plus the half width is
    // moved up to that point.
    void add_step(uint64_t step, float delta);

    // The first chip step at which every sample before `sample_end` is final:
    // run the chip at least to here before reading up to sample_end.
    uint64_t steps_needed(uint64_t sample_end) const;

    // Sample position of a chip step, in samples from the start.
    double sample_position(uint64_t step) const;

    // The whole samples that lie before chip step `step`.
    uint64_t samples_before(uint64_t step) const;

    // The first chip step at or after sample position `sample`.
    uint64_t step_at_sample(uint64_t sample) const;

    // Samples read out so far: the next read starts at this sample.
    uint64_t samples_read() const { return read_position_; }

    // Most samples one read may take.
    size_t read_limit() const { return band_limited_read_limit; }

    // Moves the next `count` samples (at most read_limit()) out as 16-bit
    // PCM; the caller has run the chip to steps_needed(samples_read() + count).
    void read(int16_t* out, size_t count);

private:
    uint32_t rate_ = 0;
    uint64_t step_to_sample_ = 0;  // samples per step, 32 fraction bits
    uint64_t read_position_ = 0;   // absolute index of deltas_[0]
    // Sample-to-sample differences still to integrate: a read's worth, and
    // room for the steps that reach past it.
    float deltas_[band_limited_read_limit + 4 * band_limited_half_width + 2] = {};
    size_t touched_ = 0;           // deltas_ beyond this are all zero
    double integrator_ = 0;
    double leak_ = 0;
};

#endif
