// Latency of the MIDI input: from a note-on written into the FIFO that
// veldran --midi-in reads to the trace line of the last port write of its
// note, read from the trace's own FIFO.  The trace is sent when the program
// next waits for a key, right after the note's writes, so this is the port
// write's latency and a little more: an upper bound.  A note every 20 ms,
// alternating A4 and B4, headless and without a sound device.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

namespace {

uint64_t now_ns()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

void sleep_ms(int ms)
{
    struct timespec pause = {0, ms * 1000000L};
    nanosleep(&pause, nullptr);
}

// Opens the write end of a FIFO once its reader has it open.
int open_writer(const std::string& path)
{
    for (int tries = 0; tries < 1000; ++tries) {
        int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            return fd;
        sleep_ms(10);
    }
    return -1;
}

// Reads the trace until it holds `lines` more lines than it did; false
// after a second without them.
bool read_lines(int trace, std::string& text, size_t& seen, size_t lines)
{
    uint64_t give_up = now_ns() + 1000000000u;
    for (;;) {
        size_t count = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        if (count >= seen + lines) {
            seen += lines;
            return true;
        }
        if (now_ns() > give_up)
            return false;
        struct pollfd ready = {trace, POLLIN, 0};
        poll(&ready, 1, 100);
        char block[4096];
        ssize_t got = read(trace, block, sizeof block);
        if (got > 0)
            text.append(block, static_cast<size_t>(got));
    }
}

void note_on_to_port_write(benchmark::State& state)
{
    scratch_directory scratch;
    std::string midi = scratch.file("keyboard"), trace_path = scratch.file("trace");
    mkfifo(midi.c_str(), 0600);
    mkfifo(trace_path.c_str(), 0600);
    // Opened first, so that veldran's open of the trace does not wait.
    int trace = open(trace_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    running_program veldran(VELDRAN_BINARY, {"--headless", "--audio", "none", "--midi-in", midi,
                                             "--trace", trace_path});
    int keyboard = open_writer(midi);
    std::string text;
    size_t seen = 0;
    // The start-up: one read and five writes.
    if (keyboard < 0 || trace < 0 || !read_lines(trace, text, seen, 6)) {
        state.SkipWithError("veldran did not start reading the MIDI input");
        return;
    }
    std::vector<double> latencies_ms;
    int notes = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int note = 0; note < notes; ++note) {
            const unsigned char note_on[3] = {0x90, static_cast<unsigned char>(note % 2 ? 71 : 69),
                                              100};
            uint64_t written = now_ns();
            if (write(keyboard, note_on, 3) != 3 || !read_lines(trace, text, seen, 3)) {
                state.SkipWithError("a note never reached the trace");
                break;
            }
            latencies_ms.push_back(static_cast<double>(now_ns() - written) / 1e6);
            sleep_ms(20);
        }
    }
    veldran.write_input("\x1b");
    close(keyboard);
    // Drains the trace to its end, so that veldran can finish.
    std::string rest;
    size_t rest_seen = 0;
    read_lines(trace, rest, rest_seen, 1);
    veldran.finish(10);
    close(trace);
    if (latencies_ms.empty())
        return;
    std::sort(latencies_ms.begin(), latencies_ms.end());
    state.counters["p50_ms"] = latencies_ms[latencies_ms.size() / 2];
    state.counters["p99_ms"] = latencies_ms[latencies_ms.size() * 99 / 100];
    state.counters["max_ms"] = latencies_ms.back();
}
BENCHMARK(note_on_to_port_write)
    ->ArgName("notes")
    ->Arg(1000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
