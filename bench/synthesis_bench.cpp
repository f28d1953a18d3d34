// How fast the chip renders, as a multiple of real time, and the alias
// floor over every divider the keyboard can reach.
#include <benchmark/benchmark.h>
#include <gme/gme.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "pcjr/record/vgm_recorder.h"
#include "pcjr/sound/sound_renderer.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/memory_sink.h"
#include "tests/support/note_rules.h"
#include "tests/support/sound_fixture.h"

namespace {

// One tone channel sounding at full volume, the other three silent, at
// 48 kHz on one core; a second of sound each iteration, in device-sized
// blocks.
void synthesis_one_channel(benchmark::State& state)
{
    const uint32_t rate = 48000;
    uint16_t divider = static_cast<uint16_t>(state.range(0));
    sound_renderer renderer;
    renderer.start(rate);
    for (const port_write& write : tone_writes(divider))
        renderer.apply_ahead(write);
    std::vector<int16_t> block(static_cast<size_t>(state.range(1)));
    for (auto _ : state) {
        for (size_t done = 0; done < rate; done += block.size())
            renderer.render(block.data(), block.size());
        benchmark::DoNotOptimize(block.data());
    }
    double seconds = static_cast<double>(state.iterations()) *
                     static_cast<double>((rate + block.size() - 1) / block.size() * block.size()) /
                     rate;
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.SetLabel(std::string(band_limited_backend_name(band_limited_backend_in_use())) +
                   " backend");
}
// Dividers: 254 (A, 440 Hz), 23 (the highest note the keyboard plays),
// 1023 (the lowest).  Blocks: the default device buffer, and a large one.
BENCHMARK(synthesis_one_channel)
    ->ArgNames({"divider", "block"})
    ->Args({254, 256})
    ->Args({23, 256})
    ->Args({1023, 256})
    ->Args({254, 4096})
    ->Unit(benchmark::kMillisecond);

// The reference: Game_Music_Emu (blargg's libgme, the Debian package) and
// veldran render the same VGM log, made by veldran's own VGM recorder, to
// memory at 48 kHz, one after the other on the same thread.  gme renders
// stereo, as it always does; its silence detection, which would look ahead
// at extra cost, is off.
const uint32_t reference_rate = 48000;
const double rendered_seconds = 1.0;

// What veldran logs for one note held from start-up: every channel
// silenced, then the divider and full volume on channel 0.
std::vector<uint8_t> note_vgm(uint16_t divider, double seconds)
{
    memory_sink sink;
    vgm_recorder vgm;
    vgm.start(sink);
    for (uint8_t silence : {uint8_t{0x9F}, uint8_t{0xBF}, uint8_t{0xDF}, uint8_t{0xFF}})
        vgm.write(silence, 0);
    vgm.write(static_cast<uint8_t>(0x80 | (divider & 0x0F)), 0);
    vgm.write(static_cast<uint8_t>((divider >> 4) & 0x3F), 0);
    vgm.write(0x90, 0);
    vgm.finish(static_cast<uint64_t>(seconds * 1e9));
    return sink.bytes;
}

struct reference_pair {
    vgm_log log;  // veldran's reading of the file
    Music_Emu* player = nullptr;
    std::vector<int16_t> veldran_out;
    std::vector<short> gme_out;

    explicit reference_pair(const std::vector<uint8_t>& file)
    {
        std::string error;
        if (!parse_vgm(file, log, error) ||
            gme_open_data(file.data(), static_cast<long>(file.size()), &player, reference_rate) !=
                nullptr)
            player = nullptr;
        if (player)
            gme_ignore_silence(player, 1);
        veldran_out.resize(static_cast<size_t>(rendered_seconds * reference_rate));
        gme_out.resize(2 * veldran_out.size());
    }
    ~reference_pair()
    {
        if (player)
            gme_delete(player);
    }
    reference_pair(const reference_pair&) = delete;
    reference_pair& operator=(const reference_pair&) = delete;

    // Each renders the log from its start; seconds of CPU time taken.
    double render_veldran()
    {
        std::vector<port_write> writes = {{0, system_control_port, 0x60}};
        for (const vgm_write& write : log.writes)
            writes.push_back(
                {write.time * 1000000000u / vgm_sample_rate, sound_generator_port, write.value});
        auto begin = std::chrono::steady_clock::now();
        sound_renderer renderer;
        renderer.start(reference_rate);
        int16_t* out = veldran_out.data();
        write_array pending(writes.data(), writes.size());
        renderer.render(out, veldran_out.size(), pending);
        benchmark::DoNotOptimize(out);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    double render_gme()
    {
        auto begin = std::chrono::steady_clock::now();
        gme_start_track(player, 0);
        gme_play(player, static_cast<int>(gme_out.size()), gme_out.data());
        benchmark::DoNotOptimize(gme_out.data());
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
};

void report_times(benchmark::State& state, double veldran_seconds, double gme_seconds,
                  double audio_seconds)
{
    state.SetLabel(std::string("veldran's ") +
                   band_limited_backend_name(band_limited_backend_in_use()) + " backend");
    state.counters["veldran_x"] = audio_seconds / veldran_seconds;
    state.counters["gme_x"] = audio_seconds / gme_seconds;
    state.counters["ratio"] = gme_seconds / veldran_seconds;
}

void synthesis_against_gme(benchmark::State& state)
{
    reference_pair pair(note_vgm(static_cast<uint16_t>(state.range(0)), rendered_seconds + 1));
    if (!pair.player) {
        state.SkipWithError("Game_Music_Emu does not take the VGM");
        return;
    }
    double veldran_seconds = 0, gme_seconds = 0;
    for (auto _ : state) {
        double taken = pair.render_veldran();
        veldran_seconds += taken;
        gme_seconds += pair.render_gme();
        state.SetIterationTime(taken);
    }
    report_times(state, veldran_seconds, gme_seconds,
                 static_cast<double>(state.iterations()) * rendered_seconds);
}
// Dividers: 14 and 23 (the highest notes an octave shift reaches, with and
// without the hold at 14), 254 (A, 440 Hz), 1023 (the lowest).
BENCHMARK(synthesis_against_gme)
    ->ArgName("divider")
    ->Arg(14)
    ->Arg(23)
    ->Arg(254)
    ->Arg(1023)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Every note the keyboard plays (each key at each octave): the smallest
// ratio, and where.  Each side keeps its best of a few renders, so a stray
// interruption counts against neither.
void synthesis_against_gme_every_note(benchmark::State& state)
{
    std::set<uint16_t> dividers;
    for (int shift = -3; shift <= 3; ++shift)
        for (const note_key& note : note_keys)
            dividers.insert(static_cast<uint16_t>(divider_at(note, shift)));
    double worst = 1e9, worst_veldran = 0, worst_gme = 0;
    int worst_divider = 0;
    for (auto _ : state) {
        for (uint16_t divider : dividers) {
            reference_pair pair(note_vgm(divider, rendered_seconds + 1));
            if (!pair.player) {
                state.SkipWithError("Game_Music_Emu does not take the VGM");
                return;
            }
            double veldran_best = 1e9, gme_best = 1e9;
            for (int attempt = 0; attempt < 5; ++attempt) {
                veldran_best = std::min(veldran_best, pair.render_veldran());
                gme_best = std::min(gme_best, pair.render_gme());
            }
            if (gme_best / veldran_best < worst) {
                worst = gme_best / veldran_best;
                worst_divider = divider;
                worst_veldran = veldran_best;
                worst_gme = gme_best;
            }
        }
    }
    report_times(state, worst_veldran, worst_gme, rendered_seconds);
    state.counters["at_divider"] = worst_divider;
    state.counters["notes"] = static_cast<double>(dividers.size());
}
BENCHMARK(synthesis_against_gme_every_note)->Iterations(1)->Unit(benchmark::kSecond);

// The cost model: what one output sample, one output edge and one silent
// channel cost, from renders of a second at 48 kHz in device-sized blocks
// (128 frames): all four channels silent; one tone at the lowest note
// (divider 1023, 219 edges a second); one at the highest (divider 14,
// 15,980 edges a second).  The two tones differ only in their edges.
double seconds_to_render(const std::vector<port_write>& writes, int repeats)
{
    const uint32_t rate = 48000;
    std::vector<int16_t> block(128);
    double best = 1e9;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        sound_renderer renderer;
        renderer.start(rate);
        for (const port_write& write : writes)
            renderer.apply_ahead(write);
        auto begin = std::chrono::steady_clock::now();
        for (size_t done = 0; done < rate; done += block.size()) {
            renderer.render(block.data(), block.size());
            benchmark::DoNotOptimize(block.data());
        }
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    return best;
}

void synthesis_cost_model(benchmark::State& state)
{
    const double rate = 48000, steps_per_second = 3579545.0 / 16;
    const double low_edges = steps_per_second / 1023, high_edges = steps_per_second / 14;
    std::vector<port_write> silence = {{0, system_control_port, 0x60}};
    double silent = 0, low = 0, high = 0;
    for (auto _ : state) {
        silent = seconds_to_render(silence, 20);
        low = seconds_to_render(tone_writes(1023), 20);
        high = seconds_to_render(tone_writes(14), 20);
    }
    double per_edge = (high - low) / (high_edges - low_edges);
    state.counters["ns_per_edge"] = per_edge * 1e9;
    state.counters["ns_per_sample"] = (low - low_edges * per_edge) / rate * 1e9;
    // Silence costs each channel one skip per block, and the output a
    // block of zeros: all of it, shared among four channels.
    state.counters["ns_per_silent_channel_block"] = silent / (rate / 128) / 4 * 1e9;
    state.counters["silence_x_real_time"] = 1 / silent;
}
BENCHMARK(synthesis_cost_model)->Iterations(1)->Unit(benchmark::kMillisecond);

// Not a speed: the worst non-harmonic component over every divider from 14
// to 1023 (or every so many), in dB below the fundamental, for the README.
void alias_floor_every_divider(benchmark::State& state)
{
    const uint32_t rate = static_cast<uint32_t>(state.range(0));
    const int every = static_cast<int>(state.range(1));
    double worst = -1000;
    int worst_divider = 0;
    for (auto _ : state) {
        for (int divider = 14; divider <= 1023; divider += every) {
            size_t skip = rate / 4, length = 32768;
            std::vector<double> samples =
                render_writes(tone_writes(static_cast<uint16_t>(divider)),
                              static_cast<double>(skip + length) / rate + 0.01, rate);
            double floor_db =
                non_harmonic_floor_db(samples.data() + skip, length, rate, tone_hz(divider));
            if (floor_db > worst) {
                worst = floor_db;
                worst_divider = divider;
            }
        }
    }
    state.counters["worst_db"] = worst;
    state.counters["at_divider"] = worst_divider;
}
BENCHMARK(alias_floor_every_divider)
    ->ArgNames({"rate", "every"})
    ->Args({48000, 1})
    ->Args({44100, 7})
    ->Args({96000, 7})
    ->Args({192000, 7})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
