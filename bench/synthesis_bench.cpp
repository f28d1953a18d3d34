// How fast the chip renders, as a multiple of real time, and the alias
// floor over every divider the keyboard can reach.
#include <benchmark/benchmark.h>

#include <vector>

#include "pcjr/sound/sound_renderer.h"
#include "tests/support/audio_analysis.h"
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
        renderer.write(write.port, write.value, 0);
    std::vector<int16_t> block(static_cast<size_t>(state.range(1)));
    for (auto _ : state) {
        for (size_t done = 0; done < rate; done += block.size())
            renderer.render(block.data(), block.size());
        benchmark::DoNotOptimize(block.data());
    }
    double seconds = static_cast<double>(state.iterations()) *
                     static_cast<double>((rate + block.size() - 1) / block.size() * block.size()) / rate;
    state.counters["x_real_time"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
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

// Not a speed: the worst non-harmonic component over every divider from 14
// to 1023 at 48 kHz, in dB below the fundamental, for the README.
void alias_floor_every_divider(benchmark::State& state)
{
    const uint32_t rate = 48000;
    double worst = -1000;
    int worst_divider = 0;
    for (auto _ : state) {
        for (uint16_t divider = 14; divider <= 1023; ++divider) {
            size_t skip = rate / 4, length = 32768;
            std::vector<double> samples =
                render_writes(tone_writes(divider), static_cast<double>(skip + length) / rate + 0.01, rate);
            double floor_db = non_harmonic_floor_db(samples.data() + skip, length, rate, tone_hz(divider));
            if (floor_db > worst) {
                worst = floor_db;
                worst_divider = divider;
            }
        }
    }
    state.counters["worst_db"] = worst;
    state.counters["at_divider"] = worst_divider;
}
BENCHMARK(alias_floor_every_divider)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
