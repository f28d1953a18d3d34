#include "pcjr/sound/band_limited.h"

#include <string.h>

#include "pcjr/sound/band_limited_backends.h"
#include "pcjr/sound/band_limited_kernel.h"
#include "pcjr/sound/wide_int.h"

namespace {

const int fraction_bits = 32;
const int64_t one_sample = int64_t{1} << fraction_bits;
const size_t flush_period = 4096;

const band_limited_backend* const* const backends = band_limited_backend_table;
const int backend_count = band_limited_backend_count;

bool can_run(const band_limited_backend& backend)
{
    return !backend.supported || backend.supported();
}

// The last (fastest) backend this processor runs.
int fastest_backend()
{
    int best = 0;
    for (int backend = 0; backend < backend_count; ++backend)
        if (can_run(*backends[backend]))
            best = backend;
    return best;
}

int chosen = fastest_backend();

}  // namespace

int band_limited_backends()
{
    return backend_count;
}

const char* band_limited_backend_name(int backend)
{
    return backend >= 0 && backend < backend_count ? backends[backend]->name : "";
}

bool band_limited_use_backend(int backend)
{
    if (backend < 0 || backend >= backend_count || !can_run(*backends[backend]))
        return false;
    chosen = backend;
    return true;
}

int band_limited_backend_in_use()
{
    return chosen;
}

void band_limited_buffer::configure(uint32_t rate, uint32_t clock_hz, uint32_t clocks_per_step)
{
    rate_ = rate;
    // Samples per chip step, rounded to 2^-32: the pitch error this leaves
    // is below 1e-9.
    wide_uint numerator = static_cast<wide_uint>(rate) * clocks_per_step << fraction_bits;
    step_to_sample_ = static_cast<uint64_t>((numerator + clock_hz / 2) / clock_hz);
    read_position_ = 0;
    memset(deltas_, 0, sizeof deltas_);
    touched_ = 0;
    level_ = 0;
    memset(block_, 0, sizeof block_);
    dropped_ = 0;
    float leak = static_cast<float>(1.0 - 2 * 3.14159265358979323846 * dc_cutoff_hz / rate);
    leak_[0] = leak;
    for (int power = 1; power < band_limited_block; ++power)
        leak_[power] = leak_[power - 1] * leak;
}

int64_t band_limited_buffer::position_of(uint64_t step) const
{
    // Relative to the first sample not yet read; far outside the buffer
    // either way is all the same.
    wide_int position =
        static_cast<wide_int>(static_cast<wide_uint>(step) * step_to_sample_) -
        static_cast<wide_int>(static_cast<wide_uint>(read_position_) << fraction_bits);
    const wide_int far = wide_int{1} << 62;
    if (position < -far)
        return static_cast<int64_t>(-far);
    if (position > far)
        return static_cast<int64_t>(far);
    return static_cast<int64_t>(position);
}

void band_limited_buffer::add_run(int64_t position, int64_t stride, uint64_t count, float delta)
{
    // Steps that would move samples already read move up to the first one
    // not read: one at a time, at the very start of the differences.
    for (; count > 0 && position < -one_sample; --count, position += stride, delta = -delta) {
        backends[chosen]->add_run({deltas_, -one_sample, 0, 1, delta});
        if (touched_ < band_limited_window_size)
            touched_ = band_limited_window_size;
    }
    // The rest as far as the differences reach; any beyond are left out.
    const int64_t last_first = static_cast<int64_t>(capacity - band_limited_window_size);
    int64_t room = ((last_first - 1) << fraction_bits) + (one_sample - 1) - position;
    uint64_t fitting = room < 0      ? 0
                       : stride == 0 ? count
                                     : static_cast<uint64_t>(room / stride) + 1;
    if (fitting > count)
        fitting = count;
    dropped_ += count - fitting;
    if (fitting == 0)
        return;
    backends[chosen]->add_run({deltas_, position, stride, fitting, delta});
    int64_t last = position + stride * static_cast<int64_t>(fitting - 1);
    size_t end =
        static_cast<size_t>(((last >> fraction_bits) + 1) & ~int64_t{band_limited_row_pad - 1}) +
        band_limited_window_size;
    if (end > touched_)
        touched_ = end;
}

void band_limited_buffer::add_step(uint64_t step, float delta)
{
    add_run(position_of(step), 0, 1, delta * band_limited_fixed_scale);
}

void band_limited_buffer::add_edges(uint64_t first, uint32_t period, uint64_t count, float delta)
{
    add_run(position_of(first), static_cast<int64_t>(period * step_to_sample_), count,
            delta * band_limited_fixed_scale);
}

uint64_t band_limited_buffer::first_sample_moved(uint64_t step) const
{
    return samples_before(step) + 1;
}

uint64_t band_limited_buffer::steps_needed(uint64_t sample_end) const
{
    // The smallest step that lies at or after sample sample_end - 1: every
    // later step leaves the samples before sample_end alone.
    if (sample_end == 0)
        return 0;
    wide_uint target = static_cast<wide_uint>(sample_end - 1) << fraction_bits;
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

size_t band_limited_buffer::read_part_block(int32_t* deltas, uint64_t position, int16_t* out,
                                            size_t count)
{
    const size_t block = band_limited_block;
    size_t lane = static_cast<size_t>(position % block);
    size_t take = count < block - lane ? count : block - lane;
    for (size_t k = lane; k < block; ++k)
        block_[k] = k - lane < take ? deltas[k - lane] : 0;
    memset(deltas, 0, take * sizeof deltas[0]);
    float levels[block];
    band_limited_block_levels(block_, level_, leak_, levels);
    for (size_t k = 0; k < take; ++k)
        out[k] = band_limited_sample(levels[lane + k],
                                     band_limited_dither(static_cast<uint32_t>(position + k)));
    if (lane + take == block) {
        level_ = levels[block - 1];
        memset(block_, 0, sizeof block_);
    }
    return take;
}

bool band_limited_buffer::quiet() const
{
    bool block_clear = true;
    for (int32_t delta : block_)
        block_clear = block_clear && delta == 0;
    return touched_ == 0 && level_ == 0 && block_clear;
}

void band_limited_buffer::read(int16_t* out, size_t count)
{
    if (count > band_limited_read_limit)
        count = band_limited_read_limit;
    if (quiet()) {
        // Silence: what the integrator would give, straight away (a level
        // of 0 and its dither round to 0).
        memset(out, 0, count * sizeof out[0]);
        read_position_ += count;
        return;
    }
    size_t done = read_position_ % band_limited_block
                      ? read_part_block(deltas_, read_position_, out, count)
                      : 0;
    while (done < count) {
        uint64_t at = read_position_ + done;  // a block's first sample
        // A level this small is already silence (2^-24 of full scale, far
        // below the last bit of the output); letting it decay further would
        // only reach the slow denormal numbers.  Checked every so many
        // samples of the output, whatever the reads.
        size_t phase = static_cast<size_t>(at % flush_period);
        if (phase == 0 && level_ < 16.0f && level_ > -16.0f)
            level_ = 0;
        size_t piece = count - done < flush_period - phase ? count - done : flush_period - phase;
        size_t whole = piece - piece % band_limited_block;
        level_ = backends[chosen]->integrate(deltas_ + done, whole, out + done, level_, leak_,
                                             static_cast<uint32_t>(at));
        done += whole;
        // A read that ends inside a block leaves the rest to the next.
        if (whole < piece)
            done += read_part_block(deltas_ + done, at + whole, out + done, piece - whole);
    }
    // Only what steps have touched needs to move or be cleared, and the
    // differences read out are zeros already.
    size_t kept = touched_ > count ? touched_ - count : 0;
    memmove(deltas_, deltas_ + count, kept * sizeof deltas_[0]);
    size_t stale = kept > count ? kept : count;
    if (touched_ > stale)
        memset(deltas_ + stale, 0, (touched_ - stale) * sizeof deltas_[0]);
    touched_ = kept;
    read_position_ += count;
}
