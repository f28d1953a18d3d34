#include "platform/linux/live_audio.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/linux/host_clock.h"
#include "platform/linux/notices.h"
#include "platform/linux/options.h"
#include "platform/linux/sdl_library.h"
#include "pcjr/sound/sound_renderer.h"
#include "platform/linux/write_queue.h"

namespace {

const sdl_library* sdl = nullptr;  // loaded with the first device
SDL_AudioDeviceID device = 0;
// From live_audio_expect until the device opens (or fails to), writes wait
// in the queue for it.
bool expecting = false;
sound_renderer renderer;           // the audio thread's, once the device runs
write_queue<16384> pending;
uint32_t device_rate = 0;
uint32_t device_frames = 0;
std::atomic<audio_block_observer> observer{nullptr};
std::atomic<uint64_t> blocks_done{0};
bool told_of_overflow = false;
bool device_stalled = false;  // the last write found the queue full for good

// A device that falls behind (its callbacks come so late that it must have
// run dry in between) a few times within a few seconds gets a block twice
// as long; a late block now and then, on a busy machine, does not count.
// The audio thread counts; the main thread reopens the device.
const int late_blocks_to_grow = 3;
const uint64_t late_blocks_within_ns = 2000000000;
const uint32_t largest_grown_block = 4096;
const uint64_t warm_up_blocks = 8;   // callbacks while the device starts count for nothing
uint64_t due_ns = 0;                 // audio thread's: when this callback was due
uint64_t first_late_ns = 0;          // audio thread's: the first of the late blocks counted
int late_blocks = 0;                 // audio thread's
std::atomic<bool> fell_behind{false};
bool told_of_growing = false;

void count_late_block(uint64_t now, uint64_t blocks, size_t frames)
{
    uint64_t block_ns = static_cast<uint64_t>(frames) * 1000000000u / device_rate;
    // Each callback is due a block after the one before, but never more
    // than a block after it came: a device may ask ahead, and may run at a
    // clock of its own.  A block later than due is one the device waited
    // for with nothing left to play.
    due_ns = blocks == 0 ? now : due_ns + block_ns;
    if (due_ns > now + block_ns)
        due_ns = now + block_ns;
    if (blocks < warm_up_blocks || now <= due_ns + block_ns)
        return;
    due_ns = now;
    if (late_blocks == 0 || now - first_late_ns > late_blocks_within_ns) {
        late_blocks = 0;
        first_late_ns = now;
    }
    if (++late_blocks >= late_blocks_to_grow)
        fell_behind.store(true, std::memory_order_release);
}

// The queued writes as the renderer takes them, each moved from its time on
// the machine's clock to its frame in the stream.  A write lands one block
// behind where it would be if it had no latency at all: it moves the samples
// from the end of this block less its age on.  Everything written since the
// last block is then placed at its own time, and nothing arrives too late
// to place.
struct writes_for_block final : write_source {
    writes_for_block(uint64_t now, size_t frames)
        : now_ns(now), newest(renderer.samples_rendered() + frames - 1)
    {
    }

    bool peek(port_write& write) override
    {
        if (!pending.peek(write))
            return false;
        uint64_t age = now_ns > write.time_ns ? (now_ns - write.time_ns) * device_rate / 1000000000u : 0;
        write.time_ns = renderer.frame_time_ns(newest > age ? newest - age : 0);
        return true;
    }
    void take() override { pending.drop(); }

    uint64_t now_ns;
    uint64_t newest;
};

void fill_block(void* /*unused*/, Uint8* stream, int length)
{
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    size_t frames = static_cast<size_t>(length) / sizeof(int16_t);
    uint64_t now = host_time_ns();
    count_late_block(now, blocks_done.load(std::memory_order_relaxed), frames);
    writes_for_block writes(now, frames);
    renderer.render(out, frames, writes);
    blocks_done.fetch_add(1, std::memory_order_release);
    if (audio_block_observer watch = observer.load(std::memory_order_acquire))
        watch(out, frames, host_time_ns());
}

// ALSA, which SDL loads, prints its complaints straight to standard error,
// where they would land in the middle of the screen; SDL's error text says
// the same in one line.  Standard error is closed off while SDL opens or
// closes the device.
struct quiet_standard_error {
    int saved = -1;
    quiet_standard_error()
    {
        fflush(stderr);
        saved = dup(STDERR_FILENO);
        int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved >= 0 && nowhere >= 0)
            dup2(nowhere, STDERR_FILENO);
        if (nowhere >= 0)
            close(nowhere);
    }
    ~quiet_standard_error()
    {
        if (saved < 0)
            return;
        fflush(stderr);
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
};

std::string sdl_error(const char* what)
{
    std::string reason = what;
    const char* detail = sdl->GetError();
    if (detail && *detail)
        reason += std::string(" (SDL: ") + detail + ")";
    return reason;
}

bool start_sdl_audio(std::string& why)
{
    if (!sdl && !(sdl = load_sdl(why)))
        return false;
    // veldran catches the ending signals itself, to finish its recordings.
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (sdl->InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = sdl_error("SDL cannot start its audio");
        return false;
    }
    return true;
}

// The device the stream plays on: its name as given (empty: SDL's default),
// kept for opening it again with a longer block.
std::string device_name;

// Opens the device for `rate` (or, when `exact_rate` is false, the rate it
// prefers if SDL cannot give that one) and a block of `buffer_frames`, and
// starts it; the renderer is the caller's to start.
bool open_device(uint32_t rate, uint32_t buffer_frames, bool exact_rate, std::string& why)
{
    quiet_standard_error quiet;
    const char* name = device_name.empty() ? nullptr : device_name.c_str();
    SDL_AudioSpec wanted = {};
    wanted.freq = static_cast<int>(rate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = static_cast<Uint16>(buffer_frames > largest_buffer_frames ? largest_buffer_frames : buffer_frames);
    wanted.callback = fill_block;
    SDL_AudioSpec given = {};
    // Rendering at the device's own rate keeps SDL's resampler out of the
    // way; anything else SDL converts.
    device = sdl->OpenAudioDevice(name, 0, &wanted, &given, exact_rate ? 0 : SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device && (given.freq < 8000 || given.freq > 192000)) {
        sdl->CloseAudioDevice(device);
        device = sdl->OpenAudioDevice(name, 0, &wanted, &given, 0);
    }
    if (!device) {
        std::string what = name ? "cannot open audio device '" + device_name + "'" : "no audio device";
        why = sdl_error(what.c_str());
        return false;
    }
    device_rate = static_cast<uint32_t>(given.freq);
    device_frames = given.samples;
    blocks_done.store(0, std::memory_order_relaxed);
    late_blocks = 0;
    fell_behind.store(false, std::memory_order_relaxed);
    return true;
}

// The device fell behind: the same stream goes on through a device with
// twice the block.
void grow_block()
{
    uint32_t frames = device_frames * 2;
    {
        quiet_standard_error quiet;
        sdl->CloseAudioDevice(device);
    }
    device = 0;
    std::string why;
    if (!open_device(device_rate, frames, true, why)) {
        host_notice(("the audio device fell behind and could not be opened again; playing silently: " + why).c_str());
        sdl->QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    if (!told_of_growing)
        host_notice(("the audio device fell behind; its buffer is now " + std::to_string(device_frames) +
                     " frames (--buffer sets it)").c_str());
    told_of_growing = true;
    sdl->PauseAudioDevice(device, 0);
}

void drop_waiting_writes()
{
    port_write dropped;
    while (pending.pop(dropped)) {
    }
    expecting = false;
}

}  // namespace

bool live_audio_device_names(std::vector<std::string>& names, std::string& why)
{
    quiet_standard_error quiet;
    if (!start_sdl_audio(why))
        return false;
    int count = sdl->GetNumAudioDevices(0);
    if (count < 0)
        why = std::string("SDL's audio driver '") + sdl->GetCurrentAudioDriver() +
              "' cannot list its devices; it plays on its default one";
    for (int index = 0; index < count; ++index)
        if (const char* name = sdl->GetAudioDeviceName(index, 0))
            names.push_back(name);
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    return count >= 0;
}

void live_audio_expect()
{
    if (!device)
        expecting = true;
}

bool live_audio_open(uint32_t rate, uint32_t buffer_frames, std::string& why, const char* name)
{
    if (device)
        return true;
    bool started;
    {
        quiet_standard_error quiet;
        started = start_sdl_audio(why);
    }
    device_name = name ? name : "";
    if (!started || !open_device(rate, buffer_frames, false, why)) {
        if (started)
            sdl->QuitSubSystem(SDL_INIT_AUDIO);
        drop_waiting_writes();
        return false;
    }
    expecting = false;
    renderer.start(device_rate, write_timing::frame);
    told_of_overflow = false;
    device_stalled = false;
    told_of_growing = false;
    sdl->PauseAudioDevice(device, 0);
    return true;
}

uint32_t live_audio_rate()
{
    return device ? device_rate : 0;
}

uint32_t live_audio_buffer_frames()
{
    return device ? device_frames : 0;
}

void live_audio_queue_write(const port_write& write)
{
    if (device && device_frames < largest_grown_block && fell_behind.load(std::memory_order_acquire))
        grow_block();
    if (!device && !expecting)
        return;
    // Full only when writes come faster than any keyboard makes them; the
    // audio thread empties the queue every block, so wait for it, but not
    // again and again for a device that has stopped.
    for (int tries = 0; !pending.push(write); ++tries) {
        if (device_stalled || tries == 250) {
            if (!told_of_overflow)
                host_notice("the audio device is not taking sound; some notes are skipped");
            told_of_overflow = true;
            device_stalled = true;
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    device_stalled = false;
}

void live_audio_close()
{
    if (!device) {
        drop_waiting_writes();
        return;
    }
    // Two more blocks after the queue empties carry the last writes out.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (!pending.empty() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    uint64_t target = blocks_done.load(std::memory_order_acquire) + 2;
    while (blocks_done.load(std::memory_order_acquire) < target &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    quiet_standard_error quiet;
    sdl->CloseAudioDevice(device);
    device = 0;
    sdl->QuitSubSystem(SDL_INIT_AUDIO);
    sdl->Quit();
    port_write dropped;
    while (pending.pop(dropped)) {
    }
}

void live_audio_observe(audio_block_observer watch)
{
    observer.store(watch, std::memory_order_release);
}
