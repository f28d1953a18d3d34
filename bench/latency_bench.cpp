// Latency of the live audio path: from a port write on the key loop's
// thread to the first sample it changes, through SDL (its dummy driver,
// unless SDL_AUDIODRIVER names another).  A sample's time is when its
// block was handed to the device plus its place in the block: the dummy
// driver plays a block as it gets it.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "pcjr/record/recording_formats.h"
#include "pcjr/sound/sound_renderer.h"
#include "platform/linux/audio/live_audio.h"
#include "platform/linux/config/host_clock.h"
#include "platform/linux/recordings.h"

namespace {

std::atomic<uint64_t> armed_at{0};  // time of the write being timed; 0: none
std::atomic<uint64_t> heard_at{0};  // time of the first sample it changes
std::atomic<uint32_t> rate{48000};

// Between notes the output is silence (the last note's fade has died away
// below the dither); the timed write moves it by thousands.
const int16_t sounding = 3;

void watch_block(const int16_t* samples, size_t count, uint64_t handed_ns)
{
    if (armed_at.load(std::memory_order_acquire) == 0 ||
        heard_at.load(std::memory_order_acquire) != 0)
        return;
    for (size_t i = 0; i < count; ++i) {
        if (samples[i] >= sounding || samples[i] <= -sounding) {
            heard_at.store(handed_ns + i * 1000000000u / rate.load(), std::memory_order_release);
            return;
        }
    }
}

void sleep_us(int64_t us)
{
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

// Times `notes` notes through a device of `frames` frames; before each,
// `before_note` waits as a player would.  Each write goes to the device and
// then, as the host hands it on, to `takes` (none: null).  Counters in
// milliseconds, and in device blocks.
template <typename wait>
void time_notes(benchmark::State& state, uint32_t frames, int notes, wait before_note,
                recordings* takes = nullptr)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    host_clock clock;
    clock.start();
    notice_board notices;
    live_audio device(clock, notices);
    setup_result opened = device.open(48000, frames);
    if (!opened.ok) {
        state.SkipWithError(opened.problem.c_str());
        return;
    }
    rate.store(device.rate());
    device.observe(watch_block);
    auto write = [&](const port_write& at) {
        device.queue_write(at);
        if (takes)
            takes->hear(at);
    };
    // Divider 1: the channel's output flips at every chip step (4.5
    // microseconds), so a volume write changes the sound at once.
    write({clock.now_ns(), system_control_port, 0x60});
    write({clock.now_ns(), sound_generator_port, 0x81});
    write({clock.now_ns(), sound_generator_port, 0x00});
    std::vector<double> latencies_ms;
    int asleep = 0;
    for (auto _ : state) {
        for (int note = 0; note < notes; ++note) {
            before_note(device);
            asleep += device.asleep();
            heard_at.store(0, std::memory_order_release);
            uint64_t written = clock.now_ns();
            armed_at.store(written, std::memory_order_release);
            write({written, sound_generator_port, 0x90});
            auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            while (heard_at.load(std::memory_order_acquire) == 0 &&
                   std::chrono::steady_clock::now() < give_up)
                sleep_us(50);
            uint64_t heard = heard_at.load(std::memory_order_acquire);
            armed_at.store(0, std::memory_order_release);
            if (heard)
                latencies_ms.push_back(static_cast<double>(heard - written) / 1e6);
            write({clock.now_ns(), sound_generator_port, 0x9F});
            sleep_us(150000);  // until the high-pass's fade is below the dither
            if (takes)
                takes->bring_to(clock.now_ns());
        }
    }
    device.observe(nullptr);
    frames = device.buffer_frames();
    double block_ms = 1000.0 * frames / device.rate();
    device.close();
    if (latencies_ms.empty()) {
        state.SkipWithError("no block ever sounded the note");
        return;
    }
    std::sort(latencies_ms.begin(), latencies_ms.end());
    state.counters["median_ms"] = latencies_ms[latencies_ms.size() / 2];
    state.counters["p99_ms"] = latencies_ms[latencies_ms.size() * 99 / 100];
    state.counters["max_ms"] = latencies_ms.back();
    state.counters["max_blocks"] = latencies_ms.back() / block_ms;
    state.counters["device_frames"] = frames;
    state.counters["notes_after_sleep"] = asleep;
}

void port_write_to_device(benchmark::State& state)
{
    // Writes fall anywhere within a device block: four blocks' worth of
    // random wait before each.
    std::mt19937 random(12345);
    uint32_t frames = static_cast<uint32_t>(state.range(0));
    std::uniform_int_distribution<int64_t> stagger(0, 4 * int64_t{frames} * 1000000 / 48000);
    time_notes(state, frames, 200, [&](live_audio&) { sleep_us(stagger(random)); });
}
// 128 frames is veldran's default device buffer.
BENCHMARK(port_write_to_device)
    ->ArgName("buffer")
    ->Arg(128)
    ->Arg(256)
    ->Arg(1024)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The same with every recording format recording beside the device, into
// files in a folder of its own (removed after), brought up to date and
// synced between the notes as veldran's idle step does.
void port_write_to_device_while_recording(benchmark::State& state)
{
    char folder[] = "/tmp/veldran-latency-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("cannot make a folder for the recordings");
        return;
    }
    notice_board notices;
    write_failures failures;
    recordings takes(notices, failures);
    std::vector<std::string> paths;
    for (size_t index = 0; index < recording_format_count; ++index) {
        const recording_format& format = *recording_formats[index];
        paths.push_back(std::string(folder) + "/take" + format.extension);
        int fd = open(paths.back().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        takes.start_one(format, fd, paths.back(), 48000, {});
        takes.keep_file(format, owned_fd(fd));
    }
    takes.start();
    std::mt19937 random(12345);
    uint32_t frames = static_cast<uint32_t>(state.range(0));
    std::uniform_int_distribution<int64_t> stagger(0, 4 * int64_t{frames} * 1000000 / 48000);
    time_notes(
        state, frames, 200, [&](live_audio&) { sleep_us(stagger(random)); }, &takes);
    takes.finish(0, false);
    for (const std::string& path : paths)
        unlink(path.c_str());
    rmdir(folder);
}
BENCHMARK(port_write_to_device_while_recording)
    ->ArgName("buffer")
    ->Arg(128)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

// The first note after `seconds` of silence, through which the host's idle
// step runs four times a second as veldran's does (the stream sleeps).
void port_write_after_silence(benchmark::State& state)
{
    int64_t quarters = state.range(1) * 4;
    time_notes(state, static_cast<uint32_t>(state.range(0)), 5, [&](live_audio& device) {
        for (int64_t quarter = 0; quarter < quarters; ++quarter) {
            sleep_us(250000);
            device.keep_up();
        }
    });
}
BENCHMARK(port_write_after_silence)
    ->ArgNames({"buffer", "seconds"})
    ->Args({128, 10})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
