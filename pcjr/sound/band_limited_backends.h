// The band-limited buffer's two inner loops, each written once portably
// and again for SIMD instruction sets: its backends.  Every backend does the
// same operations in the same order on each value (plain float multiplies
// and adds, never fused, and the same conversions), so all give the same
// samples, bit for bit; a test compares them.
#ifndef VELDRAN_PCJR_SOUND_BAND_LIMITED_BACKENDS_H
#define VELDRAN_PCJR_SOUND_BAND_LIMITED_BACKENDS_H

#include <stddef.h>
#include <stdint.h>

#include "pcjr/sound/band_limited_kernel.h"

// Differences one step's window covers: the kernel, from a multiple of
// band_limited_row_pad on.
const int band_limited_window_size = band_limited_kernel_taps + band_limited_row_pad;
// A window from a multiple of band_limited_wide_row_pad on (the AVX-512
// backend's) reaches this many differences further; it adds only zeros
// there, but they must exist.
const int band_limited_window_overhang = band_limited_wide_row_pad - band_limited_row_pad;

// The differences are fixed-point, 2^13 units to the output's last bit
// (32767 * 2^13 to full scale): each step's share of a difference is
// rounded once (towards zero) and the shares then add exactly, in whatever
// order the channels' steps arrive, so the samples do not depend on how the
// output is split into reads.  8 times full scale fits.
const int band_limited_fraction_bits = 13;
const float band_limited_fixed_scale = 32767.0f * (1 << band_limited_fraction_bits);

// A run of steps, the edges of a square wave: the first at `position`
// (samples from deltas[0], 32 fraction bits), then one every `stride`,
// alternately +delta and -delta (delta in fixed-point units).  Every one
// lies inside the differences: it moves deltas[(position >> 32) + 1] and
// on, no further than the end.
struct band_limited_run {
    int32_t* deltas;  // 64-byte aligned, band_limited_window_overhang beyond the end
    int64_t position;
    int64_t stride;
    uint64_t count;
    float delta;
};

struct band_limited_backend {
    const char* name;
    bool (*supported)();  // null: every processor that runs the build
    // Adds the run's steps in time order.
    void (*add_run)(const band_limited_run& run);
    // Integrates `count` differences, whole blocks of eight (see below),
    // into 16-bit samples through the leaky integrator, starting from
    // `level` (in fixed-point units); returns the level after the last.
    // Leaves zeros where the differences were: clearing them while they are
    // at hand costs less than clearing them again after.
    // leak[k] is the leak per sample to the power k + 1, k = 0..7; deltas[0] is
    // sample `first` of the output (counted modulo 2^32), for its dither.
    float (*integrate)(int32_t* deltas, size_t count, int16_t* out, float level, const float* leak,
                       uint32_t first);
};

// Where one step goes, the same for every backend: its window starts at the
// multiple of band_limited_row_pad at or before the first sample it moves,
// and window[i] += (int32_t)(left_weight * left[i] + right_weight *
// right[i]), between the kernel's two phases either side of the step's time.
struct band_limited_place {
    int32_t* window;
    const float* left;
    const float* right;
    float left_weight;
    float right_weight;
};

// The same through kernel rows of `row_floats` (from `rows`) with `pad`
// zeros either side, the window starting on a multiple of `pad`.
inline band_limited_place band_limited_place_padded(int32_t* deltas, int64_t position, float delta,
                                                    const float* rows, int row_floats, int pad)
{
    const int interpolation_bits = 32 - band_limited_phase_bits;
    const float interpolation_scale = 1.0f / static_cast<float>(1u << interpolation_bits);
    size_t first = static_cast<size_t>((position >> 32) + 1);
    size_t shift = first & static_cast<size_t>(pad - 1);
    uint32_t fraction = static_cast<uint32_t>(position);
    const float* left =
        rows +
        static_cast<size_t>(fraction >> interpolation_bits) * static_cast<size_t>(row_floats) +
        static_cast<size_t>(pad) - shift;
    float between =
        static_cast<float>(fraction & ((1u << interpolation_bits) - 1)) * interpolation_scale;
    return {deltas + (first - shift), left, left + row_floats, delta * (1 - between),
            delta * between};
}

inline band_limited_place band_limited_place_at(int32_t* deltas, int64_t position, float delta)
{
    return band_limited_place_padded(deltas, position, delta, band_limited_kernel[0],
                                     band_limited_row_floats, band_limited_row_pad);
}

// Which backends this build compiles, decided here once: SSE2 where the
// compiler's baseline has it; AVX2 and AVX-512 in x86-64 programs that run
// on an operating system, which look for them at start.  Each backend's
// file tests its one name.
#if defined(__SSE2__)
#define VELDRAN_BAND_LIMITED_SSE2 1
#endif
#if defined(__x86_64__) && defined(__GNUC__) && __STDC_HOSTED__
#define VELDRAN_X86_DISPATCH 1
#endif

// A backend whose instructions this build does not have: in the table by
// name, never run.
inline bool band_limited_never()
{
    return false;
}
constexpr band_limited_backend band_limited_not_built(const char* name)
{
    return {name, band_limited_never, nullptr, nullptr};
}

// Every backend, slowest first (band_limited_backends.cpp).
extern const band_limited_backend* const band_limited_backend_table[];
extern const int band_limited_backend_count;

// The integrator works on blocks of eight samples, counted from the first
// sample of the output, so that they can be computed side by side (as two
// halves of four): with a the leak, x the block's differences (as floats)
// and y0 the level before it, in each half
//   p0 = x0, p1 = x1 + a x0, p2 = x2 + a x1, p3 = x3 + a x2,
//   q0 = p0, q1 = p1, q2 = p2 + a^2 p0, q3 = p3 + a^2 p1;
// then r = q in the first half and r_k = q_k + a^(k-3) q3 of the first
// half in the second (k = 4..7), and y_k = a^(k+1) y0 + r_k is the level
// of sample k (see band_limited_sample).  However reads split the output,
// every sample comes out the same.
const int band_limited_block = 8;

inline void band_limited_half_block(const int32_t* deltas, const float* a, float* q)
{
    float x0 = static_cast<float>(deltas[0]), x1 = static_cast<float>(deltas[1]);
    float x2 = static_cast<float>(deltas[2]), x3 = static_cast<float>(deltas[3]);
    q[0] = x0;
    q[1] = x1 + a[0] * x0;
    q[2] = (x2 + a[0] * x1) + a[1] * x0;
    q[3] = (x3 + a[0] * x2) + a[1] * q[1];
}

// leak[k] is the leak to the power k + 1, k = 0..7.
inline void band_limited_block_levels(const int32_t* deltas, float level, const float* leak,
                                      float* y)
{
    float r[band_limited_block];
    band_limited_half_block(deltas, leak, r);
    band_limited_half_block(deltas + 4, leak, r + 4);
    for (int k = 4; k < 8; ++k)
        r[k] = r[k] + leak[k - 4] * r[3];
    for (int k = 0; k < 8; ++k)
        y[k] = leak[k] * level + r[k];
}

// Added to every sample before it is rounded to 16 bits: dither / 2^13 of
// the last bit, 0 to 1, evenly spread and unrelated to the sound, so that
// rounding down after it rounds to the nearest on average.  Rounding a
// periodic tone alone repeats its error with the tone, as tones of its own
// some 107 dB below the note; dithered, the error is a flat noise floor
// some 120 dB below it (and silence stays silent: a level of 0 still rounds
// to 0).  The dither of sample n is the top 13 bits of a hash of n
// (Wellons' lowbias32), so it takes no table and no state.  The hash ends
// x ^= x >> 16, which leaves the top 16 bits as they are: for the top 13 it
// is no work at all, and every backend leaves it out.
inline uint32_t band_limited_dither(uint32_t sample)
{
    static_assert(band_limited_fraction_bits <= 16, "the last step of the hash would matter");
    uint32_t x = sample;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    return x >> (32 - band_limited_fraction_bits);
}

// The level (fixed-point units, cut to a whole number towards zero) plus
// the dither, without its fraction bits, held to the 16-bit range.
inline int16_t band_limited_sample(float level, uint32_t dither)
{
    int32_t sample =
        (static_cast<int32_t>(level) + static_cast<int32_t>(dither)) >> band_limited_fraction_bits;
    sample = sample < -32768 ? -32768 : sample;
    sample = sample > 32767 ? 32767 : sample;
    return static_cast<int16_t>(sample);
}

// Whole blocks, one at a time: `count` is a multiple of eight.
inline float band_limited_integrate_blocks(int32_t* deltas, size_t count, int16_t* out, float level,
                                           const float* leak, uint32_t first)
{
    for (size_t i = 0; i < count; i += band_limited_block) {
        float y[band_limited_block];
        band_limited_block_levels(deltas + i, level, leak, y);
        for (size_t k = 0; k < band_limited_block; ++k)
            deltas[i + k] = 0;
        for (uint32_t k = 0; k < band_limited_block; ++k)
            out[i + k] = band_limited_sample(
                y[k], band_limited_dither(first + static_cast<uint32_t>(i) + k));
        level = y[band_limited_block - 1];
    }
    return level;
}

#endif
