// The band-limited loops with SSE2, which every x86-64 processor has (the
// build's baseline there).  Plain multiplies and adds only, as the portable
// backend does.
#include "pcjr/sound/band_limited_backends.h"

#if defined(VELDRAN_BAND_LIMITED_SSE2)
#include <emmintrin.h>

namespace {

void add_run_sse2(const band_limited_run& run)
{
    int64_t position = run.position;
    float delta = run.delta;
    for (uint64_t step = 0; step < run.count; ++step, position += run.stride, delta = -delta) {
        band_limited_place place = band_limited_place_at(run.deltas, position, delta);
        __m128 a = _mm_set1_ps(place.left_weight), b = _mm_set1_ps(place.right_weight);
#pragma GCC unroll 16
        for (int i = 0; i < band_limited_window_size; i += 4) {
            __m128 share = _mm_add_ps(_mm_mul_ps(a, _mm_loadu_ps(place.left + i)),
                                      _mm_mul_ps(b, _mm_loadu_ps(place.right + i)));
            __m128i* window = reinterpret_cast<__m128i*>(place.window + i);
            _mm_store_si128(window, _mm_add_epi32(_mm_load_si128(window), _mm_cvttps_epi32(share)));
        }
    }
}

// One half block: q of the block's description, four at a time; its
// differences are left as zeros.
inline __m128 half_block_sse2(int32_t* deltas, __m128 a1, __m128 a2)
{
    __m128i* at = reinterpret_cast<__m128i*>(deltas);
    __m128 x = _mm_cvtepi32_ps(_mm_loadu_si128(at));
    _mm_storeu_si128(at, _mm_setzero_si128());
    __m128 p =
        _mm_add_ps(x, _mm_mul_ps(a1, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(x), 4))));
    return _mm_add_ps(p, _mm_mul_ps(a2, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(p), 8))));
}

// The low 32 bits of each product, which SSE2 has no one instruction for.
inline __m128i multiply_low_sse2(__m128i a, __m128i b)
{
    __m128i even = _mm_mul_epu32(a, b);
    __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

// band_limited_dither for four samples.
inline __m128i dither_sse2(__m128i samples)
{
    __m128i x = _mm_xor_si128(samples, _mm_srli_epi32(samples, 16));
    x = multiply_low_sse2(x, _mm_set1_epi32(0x7FEB352D));
    x = _mm_xor_si128(x, _mm_srli_epi32(x, 15));
    x = multiply_low_sse2(x, _mm_set1_epi32(static_cast<int32_t>(0x846CA68Bu)));
    return _mm_srli_epi32(x, 32 - band_limited_fraction_bits);
}

// Samples as 32-bit numbers; the 16-bit pack that follows holds them to
// its range.
inline __m128i to_pcm_sse2(__m128 levels, __m128i samples)
{
    return _mm_srai_epi32(_mm_add_epi32(_mm_cvttps_epi32(levels), dither_sse2(samples)),
                          band_limited_fraction_bits);
}

float integrate_sse2(int32_t* deltas, size_t count, int16_t* out, float level, const float* leak,
                     uint32_t first)
{
    __m128i samples =
        _mm_add_epi32(_mm_set1_epi32(static_cast<int32_t>(first)), _mm_setr_epi32(0, 1, 2, 3));
    const __m128i four = _mm_set1_epi32(4);
    __m128 a1 = _mm_set1_ps(leak[0]), a2 = _mm_set1_ps(leak[1]), a8 = _mm_set1_ps(leak[7]);
    __m128 low_powers = _mm_loadu_ps(leak), high_powers = _mm_loadu_ps(leak + 4);
    __m128 carried = _mm_set1_ps(level);
    for (size_t i = 0; i < count; i += band_limited_block) {
        __m128 low = half_block_sse2(deltas + i, a1, a2);
        __m128 high = half_block_sse2(deltas + i + 4, a1, a2);
        high = _mm_add_ps(high, _mm_mul_ps(low_powers, _mm_shuffle_ps(low, low, 0xFF)));
        __m128 low_levels = _mm_add_ps(_mm_mul_ps(low_powers, carried), low);
        __m128 high_levels = _mm_add_ps(_mm_mul_ps(high_powers, carried), high);
        // The last lane again, without waiting for the levels.
        carried = _mm_add_ps(_mm_mul_ps(a8, carried), _mm_shuffle_ps(high, high, 0xFF));
        __m128i low_pcm = to_pcm_sse2(low_levels, samples);
        samples = _mm_add_epi32(samples, four);
        __m128i high_pcm = to_pcm_sse2(high_levels, samples);
        samples = _mm_add_epi32(samples, four);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low_pcm, high_pcm));
    }
    return _mm_cvtss_f32(carried);
}

}  // namespace

extern const band_limited_backend band_limited_sse2 = {"sse2", nullptr, add_run_sse2,
                                                       integrate_sse2};
#else
extern const band_limited_backend band_limited_sse2 = band_limited_not_built("sse2");
#endif
