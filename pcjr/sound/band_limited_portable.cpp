// The band-limited loops in plain C++, for every processor: the samples
// every other backend must give, bit for bit.
#include "pcjr/sound/band_limited_backends.h"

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

float integrate_portable(int32_t* deltas, size_t count, int16_t* out, float level,
                         const float* leak, uint32_t first)
{
    return band_limited_integrate_blocks(deltas, count, out, level, leak, first);
}

}  // namespace

extern const band_limited_backend band_limited_portable = {"portable", nullptr, add_run_portable,
                                                           integrate_portable};
