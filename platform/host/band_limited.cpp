#include "platform/host/band_limited.h"

#include <cmath>
#include <cstring>

#include "platform/host/sn76496.h"

namespace {

__extension__ typedef unsigned __int128 wide_uint;

const int kernel_taps = 2 * band_limited_half_width;
// Step centres between two samples are resolved to 1/256 of a sample, and
// the kernel is interpolated linearly between neighbouring phases, so a
// step's timing error stays far below anything audible or measurable.
const int phase_bits = 8;
const int phases = 1 << phase_bits;
const int fraction_bits = 32;

// The step's impulse: a sinc cut off at 0.4436 of the output rate under a
// Kaiser window (beta 11.2) spanning 63 samples.  Kaiser's design rule
// puts the stop band at the Nyquist frequency with about 110 dB of
// attenuation, and the pass band flat to 0.387 of the rate (18.6 kHz at
// 48 kHz).  Everything of the square waves above half the rate, which would
// otherwise fold back as aliasing, is therefore gone.
const double kernel_cutoff = 0.4436;
const double kaiser_beta = 11.2;
const double kernel_span = band_limited_half_width - 0.5;

double bessel_i0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

double impulse(double t)
{
    double ratio = t / kernel_span;
    if (ratio <= -1 || ratio >= 1)
        return 0;
    double window = bessel_i0(kaiser_beta * std::sqrt(1 - ratio * ratio)) / bessel_i0(kaiser_beta);
    double x = 2 * kernel_cutoff * t;
    double sinc = x == 0 ? 1 : std::sin(M_PI * x) / (M_PI * x);
    return 2 * kernel_cutoff * sinc * window;
}

// kernel[phase][tap]: how much a unit step whose centre lies `phase / phases`
// of a sample past the half-sample point moves each of the 64 sample-to-sample
// differences it touches.  Each row is the band-limited step H sampled at
// whole samples and differenced, so a row sums to 1 and integrating the
// differences gives back the step.  Row `phases` closes the interpolation.
struct step_kernel {
    float taps[phases + 1][kernel_taps];

    step_kernel()
    {
        // H on a grid eight times finer than the phases, by the trapezoid
        // rule, from -span to +span.
        const int fine = 8 * phases;
        const int points = static_cast<int>(2 * kernel_span * fine) + 1;
        std::vector<double> step(static_cast<size_t>(points));
        double previous = impulse(-kernel_span), total = 0;
        step[0] = 0;
        for (int i = 1; i < points; ++i) {
            double now = impulse(-kernel_span + static_cast<double>(i) / fine);
            total += (previous + now) / (2.0 * fine);
            step[static_cast<size_t>(i)] = total;
            previous = now;
        }
        auto step_at = [&](double x) {
            long index = std::lround((x + kernel_span) * fine);
            if (index <= 0)
                return 0.0;
            if (index >= points - 1)
                return 1.0;
            return step[static_cast<size_t>(index)] / total;
        };
        for (int phase = 0; phase <= phases; ++phase) {
            double offset = static_cast<double>(phase) / phases;
            for (int tap = 0; tap < kernel_taps; ++tap) {
                double x = tap - (band_limited_half_width - 1.5) - offset;
                taps[phase][tap] = static_cast<float>(step_at(x) - step_at(x - 1));
            }
        }
    }
};

// A weighted sum of two neighbouring kernel phases, added into the
// differences: the one loop every output edge runs.
void add_between(float* __restrict out, const float* __restrict left, const float* __restrict right,
                 float left_weight, float right_weight)
{
    for (int tap = 0; tap < kernel_taps; ++tap)
        out[tap] += left_weight * left[tap] + right_weight * right[tap];
}

const step_kernel& kernel()
{
    static const step_kernel table;
    return table;
}

}  // namespace

void band_limited_buffer::configure(uint32_t rate)
{
    kernel();
    rate_ = rate;
    // Samples per chip step, rounded to 2^-32: the pitch error this leaves
    // is below 1e-9.
    wide_uint numerator = static_cast<wide_uint>(rate) * sn76496_clocks_per_step << fraction_bits;
    step_to_sample_ = static_cast<uint64_t>((numerator + sn76496_clock_hz / 2) / sn76496_clock_hz);
    read_position_ = 0;
    capacity_ = 8192;
    deltas_.assign(capacity_ + 2 * kernel_taps + 2, 0.0f);
    integrator_ = 0;
    touched_ = 0;
    leak_ = 1.0 - 2 * M_PI * dc_cutoff_hz / rate;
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
    if (at + kernel_taps > deltas_.size())
        return;  // beyond what a caller that reads in time can produce

    const int interpolation_bits = fraction_bits - phase_bits;
    uint32_t phase = fraction >> interpolation_bits;
    float between = static_cast<float>(fraction & ((1u << interpolation_bits) - 1)) *
                    (1.0f / static_cast<float>(1u << interpolation_bits));
    add_between(deltas_.data() + at, kernel().taps[phase], kernel().taps[phase + 1],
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
    if (count > capacity_)
        count = capacity_;
    double level = integrator_;
    const float* deltas = deltas_.data();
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
    std::memmove(deltas_.data(), deltas_.data() + count, (used - count) * sizeof(float));
    std::memset(deltas_.data() + used - count, 0, count * sizeof(float));
    touched_ = used - count;
    read_position_ += count;
}
