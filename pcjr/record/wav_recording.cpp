/*
 * Turns timed port writes into the samples of a WAV file. hear queues each write, rendering only
 * when the queue is full; bring_to, sync and finish render through render_until, which uses up the
 * queue and passes the samples to wav_. Times never go back, so samples already rendered stay
 * final. start must come first, as it sets the rate and empties the queue; after finish nothing
 * more is rendered.
 */
#include "pcjr/record/wav_recording.h"

#include <string.h>

#include "pcjr/record/recording_formats.h"

const recording_format wav_format = {
    "WAV",
    "--wav",
    ".wav",
    "audio/wav",
    "record what sounds to FILE, 16-bit mono PCM",
    "the WAV recording stops here: a WAV file holds at most 4 GiB",
    make_recorder_in<wav_recording>,
};

// The renderer's samples up to sample `end` into the file, a piece at a time.
void wav_recording::render_to_sample(uint64_t end, write_source& writes)
{
    int16_t block[1024];
    const uint64_t piece = sizeof block / sizeof block[0];
    while (renderer_.samples_rendered() < end) {
        uint64_t left = end - renderer_.samples_rendered();
        size_t count = static_cast<size_t>(left < piece ? left : piece);
        renderer_.render(block, count, writes);
        wav_.add(block, count);
    }
}

void wav_recording::start(byte_sink& sink, const recording_setup& setup)
{
    // Tagged only when the take is given a title or an author; then both,
    // with the others' defaults.
    const recording_tags& tags = setup.tags;
    if (tags.title || tags.author) {
        char title[wav_longest_tag_text + 1];
        recording_title(tags, wav_format.extension, title, sizeof title);
        // The texts are copied into the recorder's own tag bytes, so the local buffer need not
        // outlive this call.
        wav_.start(sink, setup.rate, wav_most_data_bytes, title,
                   tags.author ? tags.author : tags.tool);
    } else {
        wav_.start(sink, setup.rate);
    }
    renderer_.start(setup.rate);
    waiting_count_ = 0;
    finished_ = false;
}

void wav_recording::hear(const port_write& write)
{
    if (finished_)
        return;
    // The incoming write cannot be earlier than the newest one waiting, so rendering up to that
    // time settles no sample it could still change.
    if (waiting_count_ == wav_most_waiting_writes)
        render_until(waiting_[waiting_count_ - 1].time_ns);
    if (waiting_count_ < wav_most_waiting_writes)
        waiting_[waiting_count_++] = write;
}

void wav_recording::render_until(uint64_t time_ns)
{
    write_array writes(waiting_, waiting_count_);
    // A write at time_ns moves the samples from this one on.
    render_to_sample(renderer_.buffer.first_sample_moved(chip_steps_at(time_ns)), writes);
    // Writes not taken slide to the front in order: 10 waiting with 7 taken leaves 3.
    size_t taken = static_cast<size_t>(writes.next - waiting_);
    memmove(waiting_, writes.next, (waiting_count_ - taken) * sizeof waiting_[0]);
    waiting_count_ -= taken;
}

void wav_recording::bring_to(uint64_t time_ns)
{
    if (!finished_)
        render_until(time_ns);
}

void wav_recording::sync(uint64_t time_ns)
{
    bring_to(time_ns);
    wav_.sync();
}

void wav_recording::finish(uint64_t time_ns)
{
    if (finished_)
        return;
    render_until(time_ns);
    finished_ = true;
    // Writes still left came after the last sample rendered began: they
    // move only the samples from here on.
    for (size_t index = 0; index < waiting_count_; ++index)
        renderer_.apply_ahead(waiting_[index]);
    waiting_count_ = 0;
    const size_t piece = 64;
    int16_t block[piece];
    uint64_t end = renderer_.buffer.samples_before(chip_steps_at(time_ns));
    bool silent = !renderer_.sounding();
    // At 48000 samples a second the fade adds at most 48000 * 100 / 1000 = 4800 samples; while
    // something still sounds it adds none.
    uint64_t latest = end + (silent ? renderer_.buffer.rate() * wav_fade_out_ms / 1000 : 0);
    while (renderer_.samples_rendered() < latest) {
        uint64_t done = renderer_.samples_rendered();
        // No block crosses end: with 100 samples left before it come 64, then 36, and only then
        // the fade.
        uint64_t left = (done < end ? end : latest) - done;
        size_t count = left < piece ? static_cast<size_t>(left) : piece;
        renderer_.render(block, count);
        wav_.add(block, count);
        // Looks at two samples because a single zero may just be the wave crossing the middle.
        if (silent && renderer_.samples_rendered() >= end && block[count - 1] == 0 &&
            block[count / 2] == 0)
            break;
    }
    wav_.finish();
}
