#include "pcjr/sound/band_limited_ways.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

void add_run_portable(const band_limited_run& run)
{
    int64_t position = run.position;
    float delta = run.delta;
    for (uint64_t step = 0; step < run.count; ++step, position += run.stride, delta = -delta) {
        band_limited_place place = band_limited_place_at(run.deltas, position, delta);
        for (int i = 0; i < band_limited_window_size; ++i)
            place.window[i] += static_cast<int32_t>(place.left_weight * place.left[i] +
                                                    place.right_weight * place.right[i]);
    }
}

float integrate_portable(const int32_t* deltas, size_t count, int16_t* out, float level, const float* leak,
                         const int16_t* dither)
{
    return band_limited_integrate_blocks(deltas, count, out, level, leak, dither);
}

#if defined(__SSE2__)
void add_run_sse2(const band_limited_run& run)
{
    int64_t position = run.position;
    float delta = run.delta;
    for (uint64_t step = 0; step < run.count; ++step, position += run.stride, delta = -delta) {
        band_limited_place place = band_limited_place_at(run.deltas, position, delta);
        __m128 a = _mm_set1_ps(place.left_weight), b = _mm_set1_ps(place.right_weight);
        for (int i = 0; i < band_limited_window_size; i += 4) {
            __m128 share = _mm_add_ps(_mm_mul_ps(a, _mm_loadu_ps(place.left + i)),
                                      _mm_mul_ps(b, _mm_loadu_ps(place.right + i)));
            __m128i* window = reinterpret_cast<__m128i*>(place.window + i);
            _mm_store_si128(window, _mm_add_epi32(_mm_load_si128(window), _mm_cvttps_epi32(share)));
        }
    }
}

// One block of four: the samples' levels, and `level` moved on past them.
inline __m128 integrate_four_sse2(const int32_t* deltas, __m128& level, __m128 a1, __m128 a2, __m128 powers,
                                  __m128 a4)
{
    __m128 x = _mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(deltas)));
    __m128 p = _mm_add_ps(x, _mm_mul_ps(a1, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(x), 4))));
    __m128 q = _mm_add_ps(p, _mm_mul_ps(a2, _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(p), 8))));
    __m128 y = _mm_add_ps(_mm_mul_ps(powers, level), q);
    // Lane 3 again, without waiting for y.
    level = _mm_add_ps(_mm_mul_ps(a4, level), _mm_shuffle_ps(q, q, 0xFF));
    return y;
}

inline __m128i to_pcm_sse2(__m128 y, const int16_t* dither)
{
    __m128i spread = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(dither));
    __m128 noise = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(spread, spread), 16)),
                              _mm_set1_ps(band_limited_dither_scale));
    __m128 scaled = _mm_add_ps(_mm_mul_ps(y, _mm_set1_ps(band_limited_output_scale)), noise);
    scaled = _mm_min_ps(_mm_max_ps(scaled, _mm_set1_ps(-32768.0f)), _mm_set1_ps(32767.0f));
    return _mm_cvtps_epi32(scaled);
}

float integrate_sse2(const int32_t* deltas, size_t count, int16_t* out, float level, const float* leak,
                     const int16_t* dither)
{
    __m128 a1 = _mm_set1_ps(leak[0]), a2 = _mm_set1_ps(leak[1]), a4 = _mm_set1_ps(leak[3]);
    __m128 powers = _mm_loadu_ps(leak);
    __m128 carried = _mm_set1_ps(level);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m128 low = integrate_four_sse2(deltas + i, carried, a1, a2, powers, a4);
        __m128 high = integrate_four_sse2(deltas + i + 4, carried, a1, a2, powers, a4);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm_packs_epi32(to_pcm_sse2(low, dither + i), to_pcm_sse2(high, dither + i + 4)));
    }
    return band_limited_integrate_blocks(deltas + i, count - i, out + i, _mm_cvtss_f32(carried), leak, dither + i);
}
#endif

}  // namespace

const band_limited_way band_limited_portable = {"portable", nullptr, add_run_portable, integrate_portable};
#if defined(__SSE2__)
const band_limited_way band_limited_sse2 = {"sse2", nullptr, add_run_sse2, integrate_sse2};
#endif
