// The band-limited loops with AVX2, for x86-64 processors that have it (the
// build's baseline is SSE2, so this is chosen at start when the processor
// says it can).  Plain multiplies and adds only, as the portable way does:
// no fused multiply-add, which would round differently.
#include "pcjr/sound/band_limited_ways.h"

#if defined(VELDRAN_X86_DISPATCH)
#include <immintrin.h>

namespace {

__attribute__((target("avx2"))) void add_run_avx2(const band_limited_run& run)
{
    int32_t* deltas = run.deltas;
    int64_t position = run.position, stride = run.stride;
    float delta = run.delta;
    for (uint64_t step = 0, count = run.count; step < count; ++step, position += stride, delta = -delta) {
        band_limited_place place = band_limited_place_at(deltas, position, delta);
        __m256 a = _mm256_set1_ps(place.left_weight), b = _mm256_set1_ps(place.right_weight);
        for (int i = 0; i < band_limited_window_size; i += 8) {
            __m256 share = _mm256_add_ps(_mm256_mul_ps(a, _mm256_loadu_ps(place.left + i)),
                                         _mm256_mul_ps(b, _mm256_loadu_ps(place.right + i)));
            __m256i* window = reinterpret_cast<__m256i*>(place.window + i);
            _mm256_store_si256(window, _mm256_add_epi32(_mm256_load_si256(window), _mm256_cvttps_epi32(share)));
        }
    }
}

// Two blocks of four side by side, one in each 128-bit half: the second
// half's level is the first half's last.
__attribute__((target("avx2"))) float integrate_avx2(const int32_t* deltas, size_t count, int16_t* out, float level,
                                                     const float* leak, const int16_t* dither)
{
    __m256 a1 = _mm256_set1_ps(leak[0]), a2 = _mm256_set1_ps(leak[1]);
    __m128 a4 = _mm_set1_ps(leak[3]);
    __m256 powers = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(leak));
    __m256 dither_scale = _mm256_set1_ps(band_limited_dither_scale);
    __m256 scale = _mm256_set1_ps(band_limited_output_scale);
    __m256 lowest = _mm256_set1_ps(-32768.0f), highest = _mm256_set1_ps(32767.0f);
    __m128 carried = _mm_set1_ps(level);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m256i pcm[2];
        for (int half = 0; half < 2; ++half) {
            size_t at = i + 8 * static_cast<size_t>(half);
            __m256 x = _mm256_cvtepi32_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(deltas + at)));
            __m256 p = _mm256_add_ps(x, _mm256_mul_ps(a1, _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(x), 4))));
            __m256 q = _mm256_add_ps(p, _mm256_mul_ps(a2, _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(p), 8))));
            __m256 lasts = _mm256_shuffle_ps(q, q, 0xFF);
            __m128 first_level = carried;
            __m128 second_level = _mm_add_ps(_mm_mul_ps(a4, first_level), _mm256_castps256_ps128(lasts));
            carried = _mm_add_ps(_mm_mul_ps(a4, second_level), _mm256_extractf128_ps(lasts, 1));
            __m256 levels = _mm256_insertf128_ps(_mm256_castps128_ps256(first_level), second_level, 1);
            __m256 y = _mm256_add_ps(_mm256_mul_ps(powers, levels), q);
            __m256i spread = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dither + at)));
            __m256 noise = _mm256_mul_ps(_mm256_cvtepi32_ps(spread), dither_scale);
            __m256 scaled = _mm256_add_ps(_mm256_mul_ps(y, scale), noise);
            pcm[half] = _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(scaled, lowest), highest));
        }
        // packs works within 128-bit halves: put the samples back in order.
        __m256i packed = _mm256_packs_epi32(pcm[0], pcm[1]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return band_limited_integrate_blocks(deltas + i, count - i, out + i, _mm_cvtss_f32(carried), leak, dither + i);
}

bool has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

}  // namespace

const band_limited_way band_limited_avx2 = {"avx2", has_avx2, add_run_avx2, integrate_avx2};
#endif
