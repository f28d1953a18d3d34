#include "pcjr/sound/band_limited.h"

#include <string.h>

#include "pcjr/sound/band_limited_kernel.h"

namespace {

__extension__ typedef unsigned __int128 wide_uint;

const int kernel_taps = band_limited_kernel_taps;
const int phase_bits = band_limited_phase_bits;
const int fraction_bits = 32;

// A weighted sum of two neighbouring kernel phases, added into the
// differences: the one loop every output edge runs.
void add_between(float* __restrict out, const float* __restrict left, const float* __restrict right,
                 float left_weight, float right_weight)
{
    for (int tap = 0; tap < kernel_taps; ++tap)
        out[tap] += left_weight * left[tap] + right_weight * right[tap];
}

const float (*const kernel)[kernel_taps] = band_limited_kernel;

}  // namespace

void band_limited_buffer::configure(uint32_t rate, uint32_t clock_hz, uint32_t clocks_per_step)
{
    rate_ = rate;
    // Samples per chip step, rounded to 2^-32: the pitch error this leaves
    // is below 1e-9.
    wide_uint numerator = static_cast<wide_uint>(rate) * clocks_per_step << fraction_bits;
    step_to_sample_ = static_cast<uint64_t>((numerator + clock_hz / 2) / clock_hz);
    read_position_ = 0;
    memset(deltas_, 0, sizeof deltas_);
    integrator_ = 0;
    touched_ = 0;
    leak_ = 1.0 - 2 * 3.14159265358979323846 * dc_cutoff_hz / rate;
}

void band_limited_buffer::add_step(uint64_t step, float delta)
{
    wide_uint centre = static_cast<wide_uint>(step) * step_to_sample_ +
                       (static_cast<uint64_t>(1) << (fraction_bits - 1));
    uint64_t first = static_cast<uint64_t>(centre >> fraction_bits) - (band_limited_half_width - 1);
    uint32_t fraction = static_cast<uint32_t>(centre);
    if (static_cast<uint64_t>(centre >> fraction_bits) < band_limited_half_width - 1 ||
        first < read_position_) {
        first = read_position_;
        fraction = 0;
    }
    size_t at = static_cast<size_t>(first - read_position_);
    if (at + kernel_taps > sizeof deltas_ / sizeof deltas_[0])
        return;  // beyond what a caller that reads in time can produce

    const int interpolation_bits = fraction_bits - phase_bits;
    uint32_t phase = fraction >> interpolation_bits;
    float between = static_cast<float>(fraction & ((1u << interpolation_bits) - 1)) *
                    (1.0f / static_cast<float>(1u << interpolation_bits));
    add_between(deltas_ + at, kernel[phase], kernel[phase + 1],
                delta * (1 - between), delta * between);
    if (at + kernel_taps > touched_)
        touched_ = at + kernel_taps;
}

uint64_t band_limited_buffer::steps_needed(uint64_t sample_end) const
{
    // The smallest step whose centre lies at or past sample_end + half width
    // - 1.5: every later step leaves the samples before sample_end alone.
    wide_uint target = (static_cast<wide_uint>(sample_end + band_limited_half_width - 1) << fraction_bits) -
                       (static_cast<uint64_t>(1) << (fraction_bits - 1));
    return static_cast<uint64_t>((target + step_to_sample_ - 1) / step_to_sample_);
}

double band_limited_buffer::sample_position(uint64_t step) const
{
    wide_uint position = static_cast<wide_uint>(step) * step_to_sample_;
    return static_cast<double>(static_cast<uint64_t>(position >> fraction_bits)) +
           static_cast<double>(static_cast<uint32_t>(position)) / 4294967296.0;
}

uint64_t band_limited_buffer::samples_before(uint64_t step) const
{
    return static_cast<uint64_t>((static_cast<wide_uint>(step) * step_to_sample_) >> fraction_bits);
}

uint64_t band_limited_buffer::step_at_sample(uint64_t sample) const
{
    wide_uint target = static_cast<wide_uint>(sample) << fraction_bits;
    return static_cast<uint64_t>((target + step_to_sample_ - 1) / step_to_sample_);
}

void band_limited_buffer::read(int16_t* out, size_t count)
{
    if (count > band_limited_read_limit)
        count = band_limited_read_limit;
    double level = integrator_;
    const float* deltas = deltas_;
    for (size_t i = 0; i < count; ++i) {
        level = level * leak_ + deltas[i];
        double scaled = level * 32767.0;
        if (scaled > 32767.0)
            scaled = 32767.0;
        if (scaled < -32768.0)
            scaled = -32768.0;
        // Rounds to nearest: the sum is positive, so truncation is floor.
        out[i] = static_cast<int16_t>(static_cast<int32_t>(scaled + 32768.5) - 32768);
    }
    integrator_ = level;
    // Only what steps have touched beyond the samples read needs to move.
    size_t used = touched_ > count ? touched_ : count;
    memmove(deltas_, deltas_ + count, (used - count) * sizeof(float));
    memset(deltas_ + used - count, 0, count * sizeof(float));
    touched_ = used - count;
    read_position_ += count;
}
