// The live audio device, through SDL2 in callback mode.  The key loop hands
// over timed port writes; SDL's audio thread renders them into each block
// it asks for, one block after they happened.
#ifndef VELDRAN_PLATFORM_LINUX_AUDIO_LIVE_AUDIO_H
#define VELDRAN_PLATFORM_LINUX_AUDIO_LIVE_AUDIO_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <string>
#include <vector>

#include "pcjr/port_write.h"
#include "pcjr/sound/sound_renderer.h"
#include "platform/linux/audio/sdl_library.h"
#include "platform/linux/audio/write_queue.h"
#include "platform/linux/base/errors.h"
#include "platform/linux/base/notices.h"
#include "platform/linux/config/host_clock.h"

// The names SDL's audio driver (SDL_AUDIODRIVER picks it) gives its output
// devices.  Fails when SDL cannot be loaded or started, or its driver finds
// none or cannot list them; the problem then says what to try.
setup_result live_audio_device_names(std::vector<std::string>& names);
// The same through SDL's functions as loaded (or as a test stands in for
// them).
setup_result list_audio_device_names(const sdl_library& sdl, std::vector<std::string>& names);

// For measurements: called on the audio thread with every block just before
// it goes to the device, with the machine time at that moment.
using audio_block_observer = void (*)(const int16_t* samples, size_t count, uint64_t handed_ns);

// Everything but write_queue's ends belongs to the main thread, except where
// a member says it is the audio thread's.
class live_audio {
public:
    // Times are the clock's; notices go to the board.
    live_audio(const host_clock& clock, notice_board& notices) : clock_(clock), notices_(notices) {}
    live_audio(const live_audio&) = delete;
    live_audio& operator=(const live_audio&) = delete;

    // Opens the device called device_name (one of live_audio_device_names;
    // empty: SDL's default, or where that fails, any device of any driver
    // that plays, unless SDL_AUDIODRIVER names the drivers) for `rate`
    // samples a second and a buffer of `buffer_frames`, and starts it
    // playing silence (and any writes made since expect).  On failure
    // nothing is left open, and the problem is the notice to show:
    // "playing silently: " and why, then what to try (other devices, drivers
    // that played when tried, --audio none; never a driver that failed in
    // this run), or, when no driver finds a device that plays, "no sound
    // device found: playing silently; --audio none hides this".  Loads SDL
    // the first time.
    setup_result open(uint32_t rate, uint32_t buffer_frames, const std::string& device_name = "");

    // A device is to be opened soon: writes from now on wait for it, so that
    // it can open after veldran has shown its screen and still hear
    // everything.
    void expect();

    // The rate and buffer the device gave (0 when closed).
    uint32_t rate() const { return device_ ? device_rate_ : 0; }
    uint32_t buffer_frames() const { return device_ ? device_frames_ : 0; }

    // Queues a write to port 0x61 or 0xC0 (timed on the clock) for the audio
    // thread.  Does nothing when no device is open or expected.  Never opens
    // or closes the device: nothing may come between two writes of one
    // keystroke.
    void queue_write(const port_write& write);

    // While the program waits for a key: a device that has fallen behind a
    // few times lately (its callbacks come so late that it must have run
    // dry in between) is opened again with twice the block, and veldran
    // says so once.  A stream that has been silent a while, with no write
    // waiting, is put to sleep: the main thread holds SDL's audio lock, so
    // SDL's audio thread waits on it instead of waking hundreds of times a
    // second to hand the device zeros.  The next queued write lets it go,
    // and the block it then asks for carries the write, as any other would.
    void keep_up();

    // True while the stream sleeps (see keep_up).
    bool asleep() const { return asleep_; }

    // Lets what was written play out (a few milliseconds at most), then
    // closes the device.  Safe to call when closed.
    void close();

    // For tests: these functions stand in for SDL's, which are then never
    // loaded.  Before the first open.
    void stand_in_for_sdl(const sdl_library& sdl)
    {
        sdl_ = sdl;
        sdl_loaded_ = true;
    }

    void observe(audio_block_observer observer)
    {
        observer_.store(observer, std::memory_order_release);
    }

private:
    static void fill_block(void* self, Uint8* stream, int length);
    void render_block(int16_t* out, size_t frames);
    void count_late_block(uint64_t now, uint64_t blocks, size_t frames);
    setup_result start_sdl_audio();
    setup_result open_device(uint32_t rate, uint32_t buffer_frames, bool exact_rate);
    void grow_block();
    void sleep_if_quiet();
    void wake();
    void drop_waiting_writes();
    bool open_a_listed_device(uint32_t rate, uint32_t buffer_frames);
    bool play_elsewhere(uint32_t rate, uint32_t buffer_frames, bool sdl_started,
                        std::vector<std::string>& playable);
    std::string other_drivers(const char* started);
    std::string what_to_try_for_sound(bool sdl_started);

    const host_clock& clock_;
    notice_board& notices_;
    sdl_library sdl_ = {};
    bool sdl_loaded_ = false;
    // The drivers that failed to play in this run, SDL's tries among them:
    // never offered again.
    std::vector<std::string> failed_drivers_;
    SDL_AudioDeviceID device_ = 0;
    // The device the stream plays on: its name as given (empty: SDL's
    // default), kept for opening it again with a longer block.
    std::string device_name_;
    uint32_t device_rate_ = 0;
    uint32_t device_frames_ = 0;
    // From expect until the device opens (or fails to), writes wait in the
    // queue for it.
    bool expecting_ = false;
    write_queue<16384> pending_;
    sound_renderer renderer_;  // the audio thread's, once the device runs
    std::atomic<audio_block_observer> observer_{nullptr};
    std::atomic<uint64_t> blocks_done_{0};
    bool told_of_overflow_ = false;
    bool device_stalled_ = false;  // the last write found the queue full for good

    // The audio thread counts late blocks; the main thread reopens.
    uint64_t due_ns_ = 0;         // audio thread's: when this callback was due
    uint64_t first_late_ns_ = 0;  // audio thread's: the first of the late blocks counted
    int late_blocks_ = 0;         // audio thread's
    std::atomic<bool> fell_behind_{false};
    bool told_of_growing_ = false;

    // Sleeping: the audio thread counts the frames of silence it has handed
    // over in a row; the main thread holds SDL's audio lock while asleep_.
    std::atomic<uint64_t> quiet_frames_{0};
    bool asleep_ = false;
    // Set by the main thread while it holds the lock: the first callback
    // after a sleep comes long after the last, and is not late for that.
    bool timing_restarts_ = false;  // audio thread's, but for that
};

#endif
