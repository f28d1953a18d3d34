#include "platform/linux/live_audio.h"

#include <SDL.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/linux/host_clock.h"
#include "platform/linux/notices.h"
#include "pcjr/sound/sound_renderer.h"
#include "platform/linux/write_queue.h"

namespace {

SDL_AudioDeviceID device = 0;
sound_renderer renderer;           // the audio thread's, once the device runs
write_queue<16384> pending;
uint32_t device_rate = 0;
uint32_t device_frames = 0;
std::atomic<audio_block_observer> observer{nullptr};
std::atomic<uint64_t> blocks_done{0};
bool told_of_overflow = false;
bool device_stalled = false;  // the last write found the queue full for good

void fill_block(void* /*unused*/, Uint8* stream, int length)
{
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    size_t frames = static_cast<size_t>(length) / sizeof(int16_t);
    uint64_t now = host_time_ns();
    uint64_t block_start = renderer.samples_rendered();
    // A write lands one block (and the band-limiting half width) behind
    // where it would be if it had no latency at all: at the end of this
    // block less its age.  Everything written since the last block is
    // then placed at its own time, and nothing arrives too late to place.
    uint64_t newest = block_start + frames + band_limited_half_width;
    size_t done = 0;
    timed_write write;
    while (pending.pop(write)) {
        uint64_t age = now > write.time_ns ? (now - write.time_ns) * device_rate / 1000000000u : 0;
        uint64_t sample = newest > age ? newest - age : 0;
        uint64_t step = renderer.buffer.step_at_sample(sample);
        while (done < frames) {
            size_t got = renderer.render_before(step, out + done, frames - done);
            if (got == 0)
                break;
            done += got;
        }
        renderer.write(write.port, write.value, step);
    }
    renderer.render(out + done, frames - done);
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
    const char* detail = SDL_GetError();
    if (detail && *detail)
        reason += std::string(" (SDL: ") + detail + ")";
    return reason;
}

bool start_sdl_audio(std::string& why)
{
    // veldran catches the ending signals itself, to finish its recordings.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why = sdl_error("SDL cannot start its audio");
        return false;
    }
    return true;
}

}  // namespace

bool live_audio_device_names(std::vector<std::string>& names, std::string& why)
{
    quiet_standard_error quiet;
    if (!start_sdl_audio(why))
        return false;
    int count = SDL_GetNumAudioDevices(0);
    if (count < 0)
        why = std::string("SDL's audio driver '") + SDL_GetCurrentAudioDriver() +
              "' cannot list its devices; it plays on its default one";
    for (int index = 0; index < count; ++index)
        if (const char* name = SDL_GetAudioDeviceName(index, 0))
            names.push_back(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return count >= 0;
}

bool live_audio_open(uint32_t rate, uint32_t buffer_frames, std::string& why,
                     const char* device_name)
{
    if (device)
        return true;
    quiet_standard_error quiet;
    if (!start_sdl_audio(why))
        return false;
    if (device_name && !*device_name)
        device_name = nullptr;
    SDL_AudioSpec wanted = {};
    wanted.freq = static_cast<int>(rate);
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = static_cast<Uint16>(buffer_frames > 32768 ? 32768 : buffer_frames);
    wanted.callback = fill_block;
    SDL_AudioSpec given = {};
    // Rendering at the device's own rate keeps SDL's resampler out of the
    // way; anything else SDL converts.
    device = SDL_OpenAudioDevice(device_name, 0, &wanted, &given, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device && (given.freq < 8000 || given.freq > 192000)) {
        SDL_CloseAudioDevice(device);
        device = SDL_OpenAudioDevice(device_name, 0, &wanted, &given, 0);
    }
    if (!device) {
        std::string what = device_name ? "cannot open audio device '" + std::string(device_name) + "'"
                                       : "no audio device";
        why = sdl_error(what.c_str());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    device_rate = static_cast<uint32_t>(given.freq);
    device_frames = given.samples;
    renderer.start(device_rate);
    told_of_overflow = false;
    device_stalled = false;
    SDL_PauseAudioDevice(device, 0);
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

void live_audio_write(uint16_t port, uint8_t value, uint64_t time_ns)
{
    if (!device)
        return;
    timed_write write = {time_ns, port, value};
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
    if (!device)
        return;
    // Two more blocks after the queue empties carry the last writes out.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (!pending.empty() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    uint64_t target = blocks_done.load(std::memory_order_acquire) + 2;
    while (blocks_done.load(std::memory_order_acquire) < target &&
           std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    quiet_standard_error quiet;
    SDL_CloseAudioDevice(device);
    device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_Quit();
    timed_write dropped;
    while (pending.pop(dropped)) {
    }
}

void live_audio_observe(audio_block_observer watch)
{
    observer.store(watch, std::memory_order_release);
}
