// The band-limited loops with AVX2, for x86-64 processors that have it (the
// build's baseline is SSE2, so this is chosen at start when the processor
// says it can).  Plain multiplies and adds only, as the portable backend does:
// no fused multiply-add, which would round differently.
#include "pcjr/sound/band_limited_backends.h"

#if defined(VELDRAN_X86_DISPATCH)
#include <immintrin.h>

namespace {

__attribute__((target("avx2"))) void add_run_avx2(const band_limited_run& run)
{
    int32_t* deltas = run.deltas;
    int64_t position = run.position, stride = run.stride;
    float delta = run.delta;
    for (uint64_t step = 0, count = run.count; step < count;
         ++step, position += stride, delta = -delta) {
        band_limited_place place = band_limited_place_at(deltas, position, delta);
        __m256 a = _mm256_set1_ps(place.left_weight), b = _mm256_set1_ps(place.right_weight);
        // Unrolled, the window is a straight run of loads and stores.
#pragma GCC unroll 8
        for (int i = 0; i < band_limited_window_size; i += 8) {
            __m256 share = _mm256_add_ps(_mm256_mul_ps(a, _mm256_loadu_ps(place.left + i)),
                                         _mm256_mul_ps(b, _mm256_loadu_ps(place.right + i)));
            __m256i* window = reinterpret_cast<__m256i*>(place.window + i);
            _mm256_store_si256(
                window, _mm256_add_epi32(_mm256_load_si256(window), _mm256_cvttps_epi32(share)));
        }
    }
}

// One block: its levels, and `carried` (every lane the level before it)
// moved on past it; its differences are left as zeros.
__attribute__((target("avx2"))) inline __m256 block_avx2(int32_t* deltas, __m256& carried,
                                                         __m256 a1, __m256 a2, __m256 lifts,
                                                         __m256 powers, __m256 a8)
{
    __m256i* at = reinterpret_cast<__m256i*>(deltas);
    __m256 x = _mm256_cvtepi32_ps(_mm256_loadu_si256(at));
    _mm256_storeu_si256(at, _mm256_setzero_si256());
    // Each half's scan, within its 128 bits.
    __m256 p = _mm256_add_ps(
        x, _mm256_mul_ps(a1, _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(x), 4))));
    __m256 q = _mm256_add_ps(
        p, _mm256_mul_ps(a2, _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(p), 8))));
    // The first half's last into the second half, nothing into the first.
    __m256 first_last = _mm256_permute2f128_ps(q, q, 0x08);
    __m256 r =
        _mm256_add_ps(q, _mm256_mul_ps(lifts, _mm256_shuffle_ps(first_last, first_last, 0xFF)));
    __m256 levels = _mm256_add_ps(_mm256_mul_ps(powers, carried), r);
    carried = _mm256_add_ps(_mm256_mul_ps(a8, carried),
                            _mm256_permutevar8x32_ps(r, _mm256_set1_epi32(7)));
    return levels;
}

// band_limited_dither for eight samples.
__attribute__((target("avx2"))) inline __m256i dither_avx2(__m256i samples)
{
    __m256i x = _mm256_xor_si256(samples, _mm256_srli_epi32(samples, 16));
    x = _mm256_mullo_epi32(x, _mm256_set1_epi32(0x7FEB352D));
    x = _mm256_xor_si256(x, _mm256_srli_epi32(x, 15));
    x = _mm256_mullo_epi32(x, _mm256_set1_epi32(static_cast<int32_t>(0x846CA68Bu)));
    return _mm256_srli_epi32(x, 32 - band_limited_fraction_bits);
}

// Samples as 32-bit numbers; the 16-bit pack that follows holds them to
// its range.
__attribute__((target("avx2"))) inline __m256i block_pcm_avx2(__m256 levels, __m256i samples)
{
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_cvttps_epi32(levels), dither_avx2(samples)),
                             band_limited_fraction_bits);
}

__attribute__((target("avx2"))) float integrate_avx2(int32_t* deltas, size_t count, int16_t* out,
                                                     float level, const float* leak, uint32_t first)
{
    __m256i samples = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(first)),
                                       _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256i eight = _mm256_set1_epi32(8);
    __m256 a1 = _mm256_set1_ps(leak[0]), a2 = _mm256_set1_ps(leak[1]), a8 = _mm256_set1_ps(leak[7]);
    // The second half's r_k = q_k + a^(k-3) q3: the first half's lanes get
    // nothing to multiply.
    __m256 lifts = _mm256_setr_ps(0, 0, 0, 0, leak[0], leak[1], leak[2], leak[3]);
    __m256 powers = _mm256_loadu_ps(leak);
    __m256 carried = _mm256_set1_ps(level);
    size_t i = 0;
    for (; i + 2 * band_limited_block <= count; i += 2 * band_limited_block) {
        __m256 first_levels = block_avx2(deltas + i, carried, a1, a2, lifts, powers, a8);
        __m256 second_levels =
            block_avx2(deltas + i + band_limited_block, carried, a1, a2, lifts, powers, a8);
        __m256i first_pcm = block_pcm_avx2(first_levels, samples);
        samples = _mm256_add_epi32(samples, eight);
        __m256i second_pcm = block_pcm_avx2(second_levels, samples);
        samples = _mm256_add_epi32(samples, eight);
        // packs works within 128-bit halves: put the samples back in order.
        __m256i packed = _mm256_packs_epi32(first_pcm, second_pcm);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return band_limited_integrate_blocks(deltas + i, count - i, out + i, _mm256_cvtss_f32(carried),
                                         leak, first + static_cast<uint32_t>(i));
}

bool has_avx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

}  // namespace

extern const band_limited_backend band_limited_avx2 = {"avx2", has_avx2, add_run_avx2,
                                                       integrate_avx2};
#else
extern const band_limited_backend band_limited_avx2 = band_limited_not_built("avx2");
#endif
