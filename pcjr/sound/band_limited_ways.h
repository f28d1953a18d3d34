// The band-limited buffer's two inner loops, each written once portably
// and again for SIMD instruction sets.  Every way does the same operations
// in the same order on each value (plain float multiplies and adds, never
// fused, and the same conversions), so all give the same samples, bit for
// bit; a test compares them.
#ifndef VELDRAN_PCJR_SOUND_BAND_LIMITED_WAYS_H
#define VELDRAN_PCJR_SOUND_BAND_LIMITED_WAYS_H

#include <stddef.h>
#include <stdint.h>

#include "pcjr/sound/band_limited_kernel.h"

// Differences one step's window covers: the kernel, from a multiple of
// band_limited_row_pad on.
const int band_limited_window_size = band_limited_kernel_taps + band_limited_row_pad;

// The differences are fixed-point, 2^28 to full scale: each step's share of
// a difference is rounded once (towards zero) and the shares then add
// exactly, in whatever order the channels' steps arrive, so the samples do
// not depend on how the output is split into reads.  2^-28 of full scale is
// 13 bits below the output's last; 8 times full scale fits.
const float band_limited_fixed_scale = 268435456.0f;

// A run of steps, the edges of a square wave: the first at `position`
// (samples from deltas[0], 32 fraction bits), then one every `stride`,
// alternately +delta and -delta (delta in fixed-point units).  Every one
// lies inside the differences: it moves deltas[(position >> 32) + 1] and
// on, no further than the end.
struct band_limited_run {
    int32_t* deltas;  // 32-byte aligned
    int64_t position;
    int64_t stride;
    uint64_t count;
    float delta;
};

struct band_limited_way {
    const char* name;
    bool (*supported)();  // null: every processor that runs the build
    // Adds the run's steps in time order.
    void (*add_run)(const band_limited_run& run);
    // Integrates `count` differences, whole blocks of four (see below),
    // into 16-bit samples through the leaky integrator, starting from
    // `level` (in fixed-point units); returns the level after the last.
    // leak[k] is the leak per sample to the power k + 1; dither[i] goes
    // with sample i.
    float (*integrate)(const int32_t* deltas, size_t count, int16_t* out, float level, const float* leak,
                       const int16_t* dither);
};

// Where one step goes, the same for every way: its window starts at the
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

inline band_limited_place band_limited_place_at(int32_t* deltas, int64_t position, float delta)
{
    const int interpolation_bits = 32 - band_limited_phase_bits;
    const float interpolation_scale = 1.0f / static_cast<float>(1u << interpolation_bits);
    size_t first = static_cast<size_t>((position >> 32) + 1);
    size_t shift = first & (band_limited_row_pad - 1);
    uint32_t fraction = static_cast<uint32_t>(position);
    const float* left = band_limited_kernel[fraction >> interpolation_bits] + band_limited_row_pad - shift;
    float between = static_cast<float>(fraction & ((1u << interpolation_bits) - 1)) * interpolation_scale;
    return {deltas + (first - shift), left, left + band_limited_row_floats, delta * (1 - between),
            delta * between};
}

// x86-64 programs that run on an operating system look for AVX2 at start.
#if defined(__x86_64__) && defined(__GNUC__) && __STDC_HOSTED__
#define VELDRAN_X86_DISPATCH 1
#endif

extern const band_limited_way band_limited_portable;
#if defined(__SSE2__)
extern const band_limited_way band_limited_sse2;
#endif
#if defined(VELDRAN_X86_DISPATCH)
extern const band_limited_way band_limited_avx2;
#endif

// The integrator works on blocks of four samples, counted from the first
// sample of the output, so that the four can be computed side by side:
// with a the leak, x the block's differences (as floats) and y0 the level
// before it,
//   q0 = x0, q1 = x1 + a x0, q2 = (x2 + a x1) + a^2 x0,
//   q3 = (x3 + a x2) + a^2 (x1 + a x0), and y_k = a^(k+1) y0 + q_k.
// Then y * (32767 / 2^28) plus the dither (its table value / 65536), held
// to the 16-bit range and rounded to the nearest (ties to even), is the
// sample.  However reads split the output, every sample comes out the same.
inline void band_limited_block_levels(const int32_t* deltas, float level, const float* a, float* y)
{
    float x0 = static_cast<float>(deltas[0]), x1 = static_cast<float>(deltas[1]);
    float x2 = static_cast<float>(deltas[2]), x3 = static_cast<float>(deltas[3]);
    float p1 = x1 + a[0] * x0;
    float p2 = x2 + a[0] * x1;
    float p3 = x3 + a[0] * x2;
    y[0] = a[0] * level + x0;
    y[1] = a[1] * level + p1;
    y[2] = a[2] * level + (p2 + a[1] * x0);
    y[3] = a[3] * level + (p3 + a[1] * p1);
}

const float band_limited_output_scale = 32767.0f / band_limited_fixed_scale;
const float band_limited_dither_scale = 1.0f / 65536.0f;

inline int16_t band_limited_sample(float level, int16_t dither)
{
    float scaled = level * band_limited_output_scale + static_cast<float>(dither) * band_limited_dither_scale;
    scaled = scaled < -32768.0f ? -32768.0f : scaled;
    scaled = scaled > 32767.0f ? 32767.0f : scaled;
    // 1.5 * 2^23: adding it leaves no fraction bits, so the sum is rounded
    // to a whole number, ties to even, as SIMD conversions round.
    const float rounder = 12582912.0f;
    return static_cast<int16_t>(static_cast<int32_t>((scaled + rounder) - rounder));
}

// Whole blocks, one at a time: `count` is a multiple of four.
inline float band_limited_integrate_blocks(const int32_t* deltas, size_t count, int16_t* out, float level,
                                           const float* leak, const int16_t* dither)
{
    for (size_t i = 0; i < count; i += 4) {
        float y[4];
        band_limited_block_levels(deltas + i, level, leak, y);
        for (int k = 0; k < 4; ++k)
            out[i + k] = band_limited_sample(y[k], dither[i + k]);
        level = y[3];
    }
    return level;
}

#endif
