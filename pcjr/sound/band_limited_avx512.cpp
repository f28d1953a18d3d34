// The band-limited loops with AVX-512, for x86-64 processors that have it
// (chosen at start, as AVX2 is).  Where a square wave's edges lie close
// together, the high notes, each edge goes through a window of 64
// differences from a multiple of 16: four 512-bit registers wherever the
// edge lies, through kernel rows with 16 zeros either side
// (band_limited_kernel_wide).  Measured against the AVX2 loop, that is some
// 1.3 times as fast at divider 14 and 1.2 at 23, but slower by a fifth at
// 254, where the longer kernel loads that cross cache lines are no longer
// paid for by edges sharing them: sparse edges, and the integrator, take
// the AVX2 loops.  Plain multiplies and adds only, never fused, so the
// samples are those of every other backend.
#include "pcjr/sound/band_limited_backends.h"

#if defined(VELDRAN_X86_DISPATCH)
#include <immintrin.h>

// Which takes the sparse edges and the integrator.
extern const band_limited_backend band_limited_avx2;

namespace {

const int wide_window = band_limited_kernel_taps + band_limited_wide_row_pad;
static_assert(wide_window == 64, "four registers of sixteen");

// Edges closer than this many samples (32 fraction bits) are dense: divider
// 100 and below at 48 kHz (22 samples apart), where the wide window was
// measured faster.
const int64_t dense_stride = int64_t{24} << 32;

__attribute__((target("avx512f"))) void add_dense_run_avx512(const band_limited_run& run)
{
    int32_t* deltas = run.deltas;
    int64_t position = run.position, stride = run.stride;
    float delta = run.delta;
    for (uint64_t step = 0, count = run.count; step < count;
         ++step, position += stride, delta = -delta) {
        band_limited_place place =
            band_limited_place_padded(deltas, position, delta, band_limited_kernel_wide[0],
                                      band_limited_wide_row_floats, band_limited_wide_row_pad);
        __m512 a = _mm512_set1_ps(place.left_weight), b = _mm512_set1_ps(place.right_weight);
#pragma GCC unroll 4
        for (int i = 0; i < wide_window; i += 16) {
            __m512 share = _mm512_add_ps(_mm512_mul_ps(a, _mm512_loadu_ps(place.left + i)),
                                         _mm512_mul_ps(b, _mm512_loadu_ps(place.right + i)));
            int32_t* window = place.window + i;
            // Every lane, through the masked form: GCC 12's plain one starts
            // from a register it calls uninitialised, and warns.
            __m512i whole = _mm512_maskz_cvttps_epi32(0xFFFF, share);
            _mm512_store_si512(window, _mm512_add_epi32(_mm512_load_si512(window), whole));
        }
    }
}

void add_run_avx512(const band_limited_run& run)
{
    if (run.count > 1 && run.stride < dense_stride)
        add_dense_run_avx512(run);
    else
        band_limited_avx2.add_run(run);
}

float integrate_avx512(int32_t* deltas, size_t count, int16_t* out, float level, const float* leak,
                       uint32_t first)
{
    return band_limited_avx2.integrate(deltas, count, out, level, leak, first);
}

// The operating system must save the 512-bit registers too, which the
// compiler's check includes.
bool has_avx512()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2");
}

}  // namespace

extern const band_limited_backend band_limited_avx512 = {"avx512", has_avx512, add_run_avx512,
                                                         integrate_avx512};
#else
extern const band_limited_backend band_limited_avx512 = band_limited_not_built("avx512");
#endif
