// Band-limited synthesis of a level that changes in steps.  Each step, given
// at an exact chip time, is added as a minimum-phase band-limited step (so
// nothing above half the output rate folds back as aliasing, and the step
// sounds from the first sample after its time), and reading the samples
// integrates them through a leaky integrator, which is also the output
// coupling's gentle high-pass: the DC level fades away.
//
// The buffer counts time in the steps of the chip that feeds it (for the
// SN76496, its clock / 16 = 223,721.5625 a second) and samples at the output
// rate from step 0 on.
#ifndef VELDRAN_PCJR_SOUND_BAND_LIMITED_H
#define VELDRAN_PCJR_SOUND_BAND_LIMITED_H

#include <stddef.h>
#include <stdint.h>

#include "pcjr/sound/band_limited_backends.h"
#include "pcjr/sound/band_limited_kernel.h"

// Most samples one read may take.
const size_t band_limited_read_limit = 8192;

// Cut-off of the output coupling's high-pass.
const double dc_cutoff_hz = 20.0;

struct band_limited_buffer {
    // Ready for `rate` samples a second (8000 to 192000) from a chip that
    // steps clock_hz / clocks_per_step times a second (more often than
    // `rate`); empty, at sample 0 and step 0.
    void configure(uint32_t rate, uint32_t clock_hz, uint32_t clocks_per_step);

    uint32_t rate() const { return rate_; }

    // Adds a step of `delta` (a fraction of full scale) at chip step `step`:
    // it moves the samples from first_sample_moved(step) on.  A step that
    // would move samples already read out is moved up to the first sample
    // not yet read.  One that reaches beyond the differences held is left
    // out and counted (see steps_dropped).
    void add_step(uint64_t step, float delta);

    // `count` steps, the first at chip step `first` and then one every
    // `period` steps, alternately +delta and -delta: the edges of a square
    // wave.  The same as add_step for each, in time order.
    void add_edges(uint64_t first, uint32_t period, uint64_t count, float delta);

    // The first sample a step at chip step `step` moves: the one after the
    // step's time.
    uint64_t first_sample_moved(uint64_t step) const;

    // The first chip step at which every sample before `sample_end` is final:
    // run the chip at least to here before reading up to sample_end.
    uint64_t steps_needed(uint64_t sample_end) const;

    // Sample position of a chip step, in samples from the start.
    double sample_position(uint64_t step) const;

    // The whole samples that lie before chip step `step`.
    uint64_t samples_before(uint64_t step) const;

    // The first chip step at or after sample position `sample`.
    uint64_t step_at_sample(uint64_t sample) const;

    // True when nothing is left to integrate and the level has died away:
    // every sample from here on is 0 until the next step.
    bool quiet() const;

    // Samples read out so far: the next read starts at this sample.
    uint64_t samples_read() const { return read_position_; }

    // Most samples one read may take.
    size_t read_limit() const { return band_limited_read_limit; }

    // Moves the next `count` samples (at most read_limit()) out as 16-bit
    // PCM; the caller has run the chip to steps_needed(samples_read() + count).
    void read(int16_t* out, size_t count);

    // Steps left out because they lay beyond the differences held.  A caller
    // that runs the chip no further than steps_needed(samples_read() +
    // read_limit()) makes none.
    uint64_t steps_dropped() const { return dropped_; }

private:
    // Adds steps from `position` (in samples from deltas_[0], 32 fraction
    // bits) on, as add_edges does.
    void add_run(int64_t position, int64_t stride, uint64_t count, float delta);
    // The samples from `position` (deltas[0]) to the end of its block of
    // eight, at most `count`, leaving zeros where their differences were;
    // returns how many.
    size_t read_part_block(int32_t* deltas, uint64_t position, int16_t* out, size_t count);
    int64_t position_of(uint64_t step) const;

    static constexpr size_t capacity =
        band_limited_read_limit + band_limited_kernel_taps + band_limited_row_pad;

    uint32_t rate_ = 0;
    uint64_t step_to_sample_ = 0;  // samples per step, 32 fraction bits
    uint64_t read_position_ = 0;   // absolute index of deltas_[0]
    // Sample-to-sample differences still to integrate (fixed-point, see
    // band_limited_backends.h): a read's worth, and room for the steps that
    // reach past it.
    alignas(64) int32_t deltas_[capacity + band_limited_window_overhang] = {};
    size_t touched_ = 0;  // deltas_ from here on are all zero
    // The integrator: the level before the block of eight that the next
    // sample belongs to (fixed-point units), and the differences of that
    // block already read.
    float level_ = 0;
    int32_t block_[band_limited_block] = {};
    float leak_[band_limited_block] = {};  // its leak per sample, to the powers 1..8
    uint64_t dropped_ = 0;
};

// The backends that run the two inner loops (adding a step's window,
// integrating the differences into samples): portable C++ everywhere, and
// SIMD where the processor has it.  Every backend gives the same samples,
// bit for bit; the fastest this processor runs is chosen once, at start.
int band_limited_backends();
const char* band_limited_backend_name(int backend);
// Switches to backend `backend` for every buffer (for tests and benchmarks);
// false, and nothing changes, when this processor cannot run it.
bool band_limited_use_backend(int backend);
// The backend in use now.
int band_limited_backend_in_use();

#endif
