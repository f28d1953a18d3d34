// The live path through SDL's dummy driver: what the device is handed; and
// through a stand-in for SDL, what veldran makes of what SDL answers.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/audio/live_audio.h"
#include "platform/linux/base/notices.h"
#include "platform/linux/config/host_clock.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/case_name.h"

namespace {

// Filled on the audio thread, which must not allocate.
const size_t most_samples = 48000 * 4;
int16_t handed[most_samples];
std::atomic<size_t> handed_count{0};

void keep_block(const int16_t* samples, size_t count, uint64_t)
{
    size_t at = handed_count.load(std::memory_order_relaxed);
    for (size_t i = 0; i < count && at < most_samples; ++i)
        handed[at++] = samples[i];
    handed_count.store(at, std::memory_order_release);
}

void sleep_ms(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A device with its own clock and notices, as the host gives it.
struct device_under_test {
    host_clock clock;
    notice_board notices;
    live_audio device{clock, notices};

    device_under_test()
    {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        clock.start();
    }
    uint64_t now() const { return clock.now_ns(); }
};

TEST(live_audio, hands_the_device_each_note_at_its_pitch_and_for_as_long_as_it_was_held)
{
    device_under_test live;
    live_audio& device = live.device;
    setup_result opened = device.open(48000, 256);
    ASSERT_TRUE(opened.ok) << opened.problem;
    EXPECT_EQ(device.rate(), 48000u);
    device.observe(keep_block);
    sleep_ms(50);
    device.queue_write({live.now(), 0x61, 0x60});
    device.queue_write({live.now(), 0xC0, 0x8E});
    device.queue_write({live.now(), 0xC0, 0x0F});
    device.queue_write({live.now(), 0xC0, 0x90});
    sleep_ms(300);
    device.queue_write({live.now(), 0xC0, 0x9F});
    sleep_ms(200);
    device.close();
    device.observe(nullptr);
    device.close();  // closing twice is harmless

    std::vector<double> samples(handed, handed + handed_count.load(std::memory_order_acquire));
    for (double& sample : samples)
        sample /= 32768.0;
    std::vector<sound_span> spans = find_sounding_spans(samples, 48000, 0.05, 0.1);
    ASSERT_EQ(spans.size(), 1u);
    // Writes keep their spacing in the stream, give or take what a busy
    // machine does to the audio thread's timing.
    EXPECT_NEAR(static_cast<double>(spans[0].end - spans[0].begin) / 48000.0, 0.3, 0.05);
    size_t trim = 2400;
    double pitch = measure_pitch_hz(samples.data() + spans[0].begin + trim,
                                    spans[0].end - spans[0].begin - 2 * trim, 48000);
    EXPECT_NEAR(cents_between(pitch, 3579545.0 / (32 * 254)), 0, 0.5);
}

// veldran opens the device once its screen is shown; the writes made before
// (the routing of the sound generator among them) wait for it.
TEST(live_audio, a_device_opened_late_hears_what_was_written_before)
{
    device_under_test live;
    live_audio& device = live.device;
    handed_count.store(0);
    device.expect();
    device.queue_write({live.now(), 0x61, 0x60});
    device.queue_write({live.now(), 0xC0, 0x8E});
    device.queue_write({live.now(), 0xC0, 0x0F});
    device.queue_write({live.now(), 0xC0, 0x90});
    sleep_ms(30);
    setup_result opened = device.open(48000, 128);
    ASSERT_TRUE(opened.ok) << opened.problem;
    device.observe(keep_block);
    sleep_ms(300);
    device.queue_write({live.now(), 0xC0, 0x9F});
    sleep_ms(100);
    device.observe(nullptr);
    device.close();

    std::vector<double> samples(handed, handed + handed_count.load(std::memory_order_acquire));
    for (double& sample : samples)
        sample /= 32768.0;
    std::vector<sound_span> spans = find_sounding_spans(samples, 48000, 0.05, 0.1);
    ASSERT_EQ(spans.size(), 1u);
    double pitch = measure_pitch_hz(samples.data() + spans[0].begin + 2400,
                                    spans[0].end - spans[0].begin - 4800, 48000);
    EXPECT_NEAR(cents_between(pitch, 3579545.0 / (32 * 254)), 0, 0.5);
}

// Through SDL itself: asleep, its audio thread hands the device nothing and
// does not even wake (SDL's own pause would still wake it every block to
// hand over silence); the next note wakes it and sounds.
std::atomic<int> blocks_seen{0};

// Times the threads of this process have been switched out, so far.
uint64_t context_switches()
{
    uint64_t switches = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line))
            if (line.find("ctxt_switches:") != std::string::npos)
                switches += std::stoull(line.substr(line.find(':') + 1));
    }
    return switches;
}

void count_block(const int16_t* samples, size_t count, uint64_t handed_ns)
{
    blocks_seen.fetch_add(1);
    keep_block(samples, count, handed_ns);
}

TEST(live_audio, asleep_sdl_hands_the_device_nothing_until_the_next_note)
{
    device_under_test live;
    live_audio& device = live.device;
    ASSERT_TRUE(device.open(48000, 128).ok);
    device.observe(count_block);
    sleep_ms(200);
    device.keep_up();
    ASSERT_TRUE(device.asleep());
    int asleep_at = blocks_seen.load();
    uint64_t switches_at = context_switches();
    sleep_ms(100);  // 37 blocks
    EXPECT_EQ(blocks_seen.load(), asleep_at);
    EXPECT_LT(context_switches() - switches_at, 10u);
    handed_count.store(0);
    device.queue_write({live.now(), 0x61, 0x60});
    device.queue_write({live.now(), 0xC0, 0x8E});
    device.queue_write({live.now(), 0xC0, 0x0F});
    device.queue_write({live.now(), 0xC0, 0x90});
    EXPECT_FALSE(device.asleep());
    sleep_ms(200);
    device.keep_up();
    EXPECT_FALSE(device.asleep()) << "a note sounding";
    EXPECT_GT(blocks_seen.load(), asleep_at + 30);
    device.observe(nullptr);
    device.close();
    std::vector<double> samples(handed, handed + handed_count.load(std::memory_order_acquire));
    for (double& sample : samples)
        sample /= 32768.0;
    EXPECT_EQ(find_sounding_spans(samples, 48000, 0.05, 0.1).size(), 1u);
}

// A device that keeps falling behind gets a longer block, and veldran says
// so once.  The observer stands in for a slow device: it holds up the
// audio thread for a few blocks, so their callbacks come late.
std::atomic<int> blocks_to_hold_up{0};

void hold_up_block(const int16_t*, size_t, uint64_t)
{
    if (blocks_to_hold_up.load() > 0) {
        blocks_to_hold_up.fetch_sub(1);
        sleep_ms(20);
    }
}

TEST(live_audio, a_device_that_falls_behind_gets_twice_the_block_and_veldran_says_so_once)
{
    device_under_test live;
    live_audio& device = live.device;
    live.notices.hold_for_screen();
    setup_result opened = device.open(48000, 128);
    ASSERT_TRUE(opened.ok) << opened.problem;
    ASSERT_EQ(device.buffer_frames(), 128u);
    device.observe(hold_up_block);
    sleep_ms(100);
    // On time: nothing changes.
    device.queue_write({live.now(), 0x61, 0x60});
    device.keep_up();
    EXPECT_EQ(device.buffer_frames(), 128u);
    for (uint32_t expected : {256u, 512u}) {
        blocks_to_hold_up.store(4);
        for (int wait = 0; wait < 100 && blocks_to_hold_up.load() > 0; ++wait)
            sleep_ms(10);
        sleep_ms(30);
        // A port write never reopens the device: nothing may come between
        // two writes of one keystroke.  The next idle step does.
        device.queue_write({live.now(), 0xC0, 0x9F});
        EXPECT_EQ(device.buffer_frames(), expected / 2);
        device.keep_up();
        EXPECT_EQ(device.buffer_frames(), expected);
        EXPECT_EQ(device.rate(), 48000u);
        sleep_ms(150);  // past the new device's start
    }
    device.observe(nullptr);
    device.close();
    const std::vector<std::string>& notices = live.notices.held();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              "the audio device fell behind; its buffer is now 256 frames (--buffer sets it)");
}

// A stand-in for SDL: the drivers and devices it has, the block it gives
// for the one asked for, and the blocks asked for.  The test calls the
// device's callback itself, when it likes.  SDL starts `driver`, with its
// devices, unless veldran names another above SDL_AUDIODRIVER: that one
// starts (when it loads) with no devices listed, and its default device
// opens if it is one of `playing`.
struct sdl_stand_in {
    std::vector<const char*> drivers = {"pulseaudio", "alsa", "jack", "dummy", "disk"};
    const char* driver = "alsa";  // the one that starts
    const char* named = nullptr;  // SDL_AUDIODRIVER
    bool starts = true;
    std::vector<std::string> missing;  // drivers whose libraries are not there
    std::vector<const char*> devices;
    std::vector<std::string> broken;   // of the devices, those that do not open
    bool opens = true;                 // the default device opens
    std::vector<std::string> playing;  // other drivers whose default device opens
    bool overridden = false;           // veldran set the hint above SDL_AUDIODRIVER
    bool override_set = false;         // to a driver's name, not to null
    std::string override;              // a copy, as SDL keeps
    const char* running = nullptr;     // the driver started, while it runs
    std::vector<std::string> started_by_name;
    std::vector<uint32_t> given_frames;  // per open, in turn; past the end: as asked
    std::vector<uint32_t> asked_frames;
    SDL_AudioSpec spec = {};  // of the device open now
    const char* error = "";
    int locks = 0;                     // SDL's audio lock, held this many times over
    bool closed_while_locked = false;  // real SDL would wait for its thread for ever
    // Held by a test's stand-in audio thread through each callback.  As
    // SDL's close does, closing tells the thread to stop, waits for the
    // callback under way, and then no other comes.
    std::mutex* callback_running = nullptr;
    std::atomic<bool>* closing = nullptr;
};
sdl_stand_in stand_in;

bool one_of(const std::vector<std::string>& names, const char* name)
{
    return name && std::find(names.begin(), names.end(), name) != names.end();
}

SDL_bool stand_in_set_hint(const char*, const char*)
{
    return SDL_TRUE;
}
SDL_bool stand_in_set_hint_with_priority(const char* name, const char* value,
                                         SDL_HintPriority priority)
{
    if (std::string(name) == SDL_HINT_AUDIODRIVER && priority == SDL_HINT_OVERRIDE) {
        stand_in.overridden = true;
        stand_in.override_set = value != nullptr;
        stand_in.override = value ? value : "";
    }
    return SDL_TRUE;
}
const char* stand_in_get_hint(const char* name)
{
    if (std::string(name) != SDL_HINT_AUDIODRIVER)
        return nullptr;
    if (stand_in.overridden)
        return stand_in.override_set ? stand_in.override.c_str() : nullptr;
    return stand_in.named;
}
int stand_in_init(Uint32)
{
    EXPECT_EQ(stand_in.running, nullptr) << "SDL's audio started twice over";
    if (stand_in.overridden && stand_in.override_set) {
        stand_in.started_by_name.push_back(stand_in.override);
        if (one_of(stand_in.missing, stand_in.override.c_str())) {
            stand_in.error = "Audio target not available";
            return -1;
        }
        for (const char* driver : stand_in.drivers)
            if (stand_in.override == driver)
                stand_in.running = driver;
        return 0;
    }
    if (!stand_in.starts)
        stand_in.error = "Could not setup connection to PulseAudio";
    stand_in.running = stand_in.starts ? stand_in.driver : nullptr;
    return stand_in.starts ? 0 : -1;
}
void stand_in_quit_subsystem(Uint32)
{
    stand_in.running = nullptr;
}
bool stand_in_runs_its_own_driver()
{
    return stand_in.running && stand_in.driver && std::string(stand_in.running) == stand_in.driver;
}
void stand_in_quit() {}
const char* stand_in_error()
{
    return stand_in.error;
}
SDL_AudioDeviceID stand_in_open(const char* name, int, const SDL_AudioSpec* wanted,
                                SDL_AudioSpec* given, int)
{
    bool own = stand_in_runs_its_own_driver();
    bool known = !name && (own ? stand_in.opens : one_of(stand_in.playing, stand_in.running));
    for (const char* device : stand_in.devices)
        known =
            known || (own && name && std::string(name) == device && !one_of(stand_in.broken, name));
    if (!known) {
        // SDL's own words, full stop and all, as its ALSA driver gives them.
        stand_in.error = name ? "No such device." : "Couldn't open audio device";
        return 0;
    }
    size_t which = stand_in.asked_frames.size();
    stand_in.asked_frames.push_back(wanted->samples);
    *given = *wanted;
    if (which < stand_in.given_frames.size())
        given->samples = static_cast<Uint16>(stand_in.given_frames[which]);
    stand_in.spec = *given;
    return 7;
}
void stand_in_close(SDL_AudioDeviceID)
{
    stand_in.closed_while_locked = stand_in.closed_while_locked || stand_in.locks > 0;
    if (stand_in.callback_running) {
        *stand_in.closing = true;
        std::lock_guard<std::mutex> waited(*stand_in.callback_running);
    }
}
void stand_in_pause(SDL_AudioDeviceID, int) {}
void stand_in_lock(SDL_AudioDeviceID)
{
    ++stand_in.locks;
}
void stand_in_unlock(SDL_AudioDeviceID)
{
    --stand_in.locks;
}
int stand_in_device_count(int)
{
    return stand_in_runs_its_own_driver() ? static_cast<int>(stand_in.devices.size()) : 0;
}
const char* stand_in_device_name(int index, int)
{
    return stand_in.devices[static_cast<size_t>(index)];
}
const char* stand_in_current_driver()
{
    return stand_in.running;
}
int stand_in_driver_count()
{
    return static_cast<int>(stand_in.drivers.size());
}
const char* stand_in_driver(int index)
{
    return stand_in.drivers[static_cast<size_t>(index)];
}
bool stand_in_driver_can_load(const char* driver)
{
    for (const std::string& missing : stand_in.missing)
        if (missing == driver)
            return false;
    return true;
}

sdl_library stand_in_library()
{
    sdl_library sdl = {};
    sdl.SetHint = stand_in_set_hint;
    sdl.SetHintWithPriority = stand_in_set_hint_with_priority;
    sdl.GetHint = stand_in_get_hint;
    sdl.InitSubSystem = stand_in_init;
    sdl.QuitSubSystem = stand_in_quit_subsystem;
    sdl.Quit = stand_in_quit;
    sdl.GetError = stand_in_error;
    sdl.OpenAudioDevice = stand_in_open;
    sdl.CloseAudioDevice = stand_in_close;
    sdl.PauseAudioDevice = stand_in_pause;
    sdl.LockAudioDevice = stand_in_lock;
    sdl.UnlockAudioDevice = stand_in_unlock;
    sdl.GetNumAudioDevices = stand_in_device_count;
    sdl.GetAudioDeviceName = stand_in_device_name;
    sdl.GetCurrentAudioDriver = stand_in_current_driver;
    sdl.GetNumAudioDrivers = stand_in_driver_count;
    sdl.GetAudioDriver = stand_in_driver;
    sdl.audio_driver_can_load = stand_in_driver_can_load;
    return sdl;
}

// Calls the device's callback as SDL's audio thread would, after `pause_ms`
// (SDL's thread would wait while its audio lock is held, so that is a
// fault of the test); the block it filled.
std::vector<int16_t> block_after(int pause_ms)
{
    sleep_ms(pause_ms);
    EXPECT_EQ(stand_in.locks, 0) << "a callback while veldran holds SDL's audio lock";
    std::vector<int16_t> block(stand_in.spec.samples);
    stand_in.spec.callback(stand_in.spec.userdata, reinterpret_cast<Uint8*>(block.data()),
                           static_cast<int>(block.size() * sizeof(int16_t)));
    return block;
}

// The same; the block's loudest sample.
int callback_after(int pause_ms)
{
    int loudest = 0;
    for (int16_t sample : block_after(pause_ms))
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    return loudest;
}

// The first frame of `block` at which a note sounds; its size if none does.
size_t first_sounding_frame(const std::vector<int16_t>& block)
{
    const int sounding = 1000;
    for (size_t frame = 0; frame < block.size(); ++frame)
        if (std::abs(static_cast<int>(block[frame])) > sounding)
            return frame;
    return block.size();
}

// A device starting takes blocks as fast as it likes; then three come each
// many blocks (of at most 10.7 ms) late.
void fall_behind()
{
    for (int block = 0; block < 8; ++block)
        callback_after(0);
    for (int late = 0; late < 3; ++late)
        callback_after(80);
}

// SDL may give another block than the one asked for: the stream is cut in
// the blocks it gives, and a device that falls behind gets twice that.
TEST(live_audio, keeps_the_block_sdl_gave_and_grows_from_it)
{
    stand_in = {};
    stand_in.given_frames = {512, 2048};
    device_under_test live;
    live_audio& device = live.device;
    live.notices.hold_for_screen();
    device.stand_in_for_sdl(stand_in_library());
    setup_result opened = device.open(48000, 128);
    ASSERT_TRUE(opened.ok) << opened.problem;
    EXPECT_EQ(device.buffer_frames(), 512u);
    fall_behind();
    device.keep_up();
    EXPECT_EQ(device.buffer_frames(), 2048u);
    device.close();
    EXPECT_EQ(stand_in.asked_frames, (std::vector<uint32_t>{128, 1024}));
    const std::vector<std::string>& notices = live.notices.held();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              "the audio device fell behind; its buffer is now 2048 frames (--buffer sets it)");
}

// A stream silent for a while, with nothing queued, sleeps: veldran holds
// SDL's audio lock, once, so SDL's thread waits.  The next write lets it go,
// and the first block after carries that write.  The long gap before that
// block is the sleep, not a device falling behind: three sleeps in a row
// grow nothing and say nothing.
TEST(live_audio, a_silent_stream_sleeps_until_the_next_write_and_is_not_late_for_it)
{
    stand_in = {};
    stand_in.given_frames = {512};
    device_under_test live;
    live_audio& device = live.device;
    live.notices.hold_for_screen();
    device.stand_in_for_sdl(stand_in_library());
    ASSERT_TRUE(device.open(48000, 128).ok);
    // Silent from the start: a tenth of a second is 9.4 blocks.
    for (int block = 0; block < 9; ++block)
        callback_after(0);
    device.keep_up();
    EXPECT_EQ(stand_in.locks, 0) << "silent, but not yet for long";
    callback_after(0);
    device.keep_up();
    EXPECT_EQ(stand_in.locks, 1) << "silent a while";
    for (int sleep = 0; sleep < 3; ++sleep) {
        sleep_ms(80);  // many blocks of 10.7 ms
        uint64_t written = live.now();
        device.queue_write({written, 0x61, 0x60});
        EXPECT_EQ(stand_in.locks, 0);
        device.queue_write({written, 0xC0, 0x8E});
        device.queue_write({written, 0xC0, 0x0F});
        device.queue_write({written, 0xC0, 0x90});
        // A write lands a block after it was made, as when awake: the block
        // asked for at once ends at the write, the next one sounds it.  (A
        // loaded machine may let time pass before that block; the note may
        // then begin that long, and the edge's leading ring, before its end.)
        std::vector<int16_t> first = block_after(0);
        uint64_t waited_frames = (live.now() - written) * 48000 / 1000000000u;
        const size_t ring_frames = 16;
        EXPECT_GE(first_sounding_frame(first) + waited_frames + ring_frames, first.size())
            << "the note began in the block before its own, which came " << waited_frames
            << " frames after the write";
        EXPECT_GT(callback_after(0), 1000) << "the note, a block after the write";
        // Back to back, as a device asking ahead does: blocks paced by the
        // test's own sleeps would come late whenever a loaded machine
        // oversleeps one by a block, and three late in two seconds grow the
        // block as a device falling behind does.
        for (int block = 0; block < 20; ++block)
            callback_after(0);
        device.keep_up();
        EXPECT_EQ(stand_in.locks, 0) << "a note sounding";
        device.queue_write({live.now(), 0xC0, 0x9F});
        // The fade dies away within some 0.2 s (19 blocks), then the stream
        // is silent a while.
        for (int block = 0; block < 40; ++block)
            callback_after(0);
        device.keep_up();
        device.keep_up();
        EXPECT_EQ(stand_in.locks, 1) << "silent again";
        EXPECT_TRUE(device.asleep());
    }
    EXPECT_EQ(device.buffer_frames(), 512u);
    EXPECT_TRUE(live.notices.held().empty());
    device.close();
    EXPECT_FALSE(stand_in.closed_while_locked);
    EXPECT_EQ(stand_in.locks, 0);
}

// At quit the last writes silence the chip: close waits for the blocks
// that carry them, so the last block the device plays ends in silence,
// not in the middle of a note's wave (a click).  The stand-in's audio
// thread asks for blocks as a device does, until the device is closed.
TEST(live_audio, the_last_block_before_close_ends_in_silence)
{
    stand_in = {};
    stand_in.given_frames = {512};
    std::mutex callback_running;
    std::atomic<bool> closing{false};
    stand_in.callback_running = &callback_running;
    stand_in.closing = &closing;
    device_under_test live;
    live_audio& device = live.device;
    live.notices.hold_for_screen();
    device.stand_in_for_sdl(stand_in_library());
    ASSERT_TRUE(device.open(48000, 128).ok);
    device.queue_write({live.now(), 0x61, 0x60});
    device.queue_write({live.now(), 0xC0, 0x8E});
    device.queue_write({live.now(), 0xC0, 0x0F});
    device.queue_write({live.now(), 0xC0, 0x90});
    std::vector<int16_t> last;
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        while (!closing) {
            {
                std::lock_guard<std::mutex> running(callback_running);
                std::vector<int16_t> block(stand_in.spec.samples);
                stand_in.spec.callback(stand_in.spec.userdata,
                                       reinterpret_cast<Uint8*>(block.data()),
                                       static_cast<int>(block.size() * sizeof(int16_t)));
                last.swap(block);
            }
            ++blocks;
            // A block's length, less a little: the device asks a bit ahead.
            std::this_thread::sleep_for(std::chrono::milliseconds(8));
        }
    });
    while (blocks < 20)
        sleep_ms(1);
    device.queue_write({live.now(), 0xC0, 0x9F});
    device.close();
    audio.join();
    stand_in.callback_running = nullptr;
    stand_in.closing = nullptr;
    ASSERT_EQ(last.size(), 512u);
    // A 440 Hz wave steps by thousands every 55 frames; its fade moves by
    // little at a time.
    int largest_step = 0;
    for (size_t frame = last.size() - 128; frame < last.size(); ++frame)
        largest_step = std::max(largest_step, std::abs(last[frame] - last[frame - 1]));
    EXPECT_LT(largest_step, 200) << "the device's last block still sounds the note";
}

// A late block now and then (a busy moment on a loaded machine) is not
// falling behind: only three late within two seconds grow the block.
struct lateness_case {
    const char* name;
    std::vector<int> late_pauses_ms;  // before each late callback, after an on-time start
    uint32_t frames_after;
};

void PrintTo(const lateness_case& c, std::ostream* out)
{
    *out << c.name;
}

class late_blocks : public testing::TestWithParam<lateness_case> {};

TEST_P(late_blocks, grow_the_block_only_when_three_come_close_together)
{
    const lateness_case& c = GetParam();
    stand_in = {};
    stand_in.given_frames = {512};
    device_under_test live;
    live.notices.hold_for_screen();
    live.device.stand_in_for_sdl(stand_in_library());
    ASSERT_TRUE(live.device.open(48000, 512).ok);
    for (int block = 0; block < 8; ++block)
        callback_after(0);
    for (int pause_ms : c.late_pauses_ms)
        callback_after(pause_ms);
    live.device.keep_up();
    EXPECT_EQ(live.device.buffer_frames(), c.frames_after);
    live.device.close();
    bool grown = c.frames_after != 512;
    EXPECT_EQ(live.notices.held().size(), grown ? 1u : 0u);
    EXPECT_EQ(stand_in.asked_frames.size(), grown ? 2u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    stand_in_sdl, late_blocks,
    testing::Values(lateness_case{"one_late_block_keeps_it", {80}, 512},
                    lateness_case{"two_late_blocks_keep_it", {80, 80}, 512},
                    // The third comes 2.2 s after the first.
                    lateness_case{
                        "three_spread_over_more_than_two_seconds_keep_it", {1100, 1100, 1100}, 512},
                    lateness_case{"three_close_together_grow_it", {80, 80, 80}, 1024}),
    case_name());

TEST(live_audio, a_device_that_cannot_be_opened_again_says_what_to_try)
{
    stand_in = {};
    stand_in.given_frames = {512};
    device_under_test live;
    live.notices.hold_for_screen();
    live.device.stand_in_for_sdl(stand_in_library());
    ASSERT_TRUE(live.device.open(48000, 128).ok);
    stand_in.opens = false;
    fall_behind();
    live.device.keep_up();
    EXPECT_EQ(live.device.rate(), 0u);
    live.device.close();
    const std::vector<std::string>& notices = live.notices.held();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              "the audio device fell behind and could not be opened again; playing silently: no "
              "audio device "
              "(SDL: Couldn't open audio device); try --audio-device list, SDL_AUDIODRIVER=jack, "
              "or --audio none to hide this");
}

// When no device plays, what to try: other devices, other drivers (never
// one SDL tried, nor dummy or disk, which reach no speaker: SDL started
// alsa after pulseaudio failed), and how to be rid of the message.
struct silence_case {
    const char* name;
    std::vector<const char*> devices;
    std::vector<std::string> broken;
    bool default_opens;
    const char* device_name;  // asked for; empty: the default
    const char* problem;
};

void PrintTo(const silence_case& c, std::ostream* out)
{
    *out << c.name;
}

class no_sound_advice : public testing::TestWithParam<silence_case> {};

TEST_P(no_sound_advice, says_what_to_try)
{
    const silence_case& c = GetParam();
    stand_in = {};
    stand_in.devices = c.devices;
    stand_in.broken = c.broken;
    stand_in.opens = c.default_opens;
    device_under_test live;
    live.device.stand_in_for_sdl(stand_in_library());
    setup_result opened = live.device.open(48000, 128, c.device_name);
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.problem, c.problem);
    EXPECT_EQ(live.device.rate(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    stand_in_sdl, no_sound_advice,
    testing::Values(
        // As sndio lists "System audio output device" where there is none.
        silence_case{"default_and_listed_devices_fail",
                     {"Speakers"},
                     {"Speakers"},
                     false,
                     "",
                     "no sound device found: playing silently; --audio none hides this"},
        silence_case{
            "named_device_not_there",
            {"Speakers", "HDMI 1"},
            {},
            true,
            "Headphones",
            "playing silently: cannot open audio device 'Headphones' (SDL: No such device); try "
            "--audio-device 'Speakers'|'HDMI 1', or --audio none to hide this"},
        silence_case{
            "named_device_and_no_devices",
            {},
            {},
            true,
            "Headphones",
            "playing silently: cannot open audio device 'Headphones' (SDL: No such device); SDL's "
            "audio driver 'alsa' finds no device; try SDL_AUDIODRIVER=jack, or "
            "--audio none to hide this"}),
    case_name());

// Opens SDL's default device through the stand-in as it is set up, with
// SDL_AUDIODRIVER `named`, SDL starting `started`, whose default device
// does not open, and the other drivers that play.
setup_result open_where_the_default_fails(device_under_test& live, const char* named,
                                          const char* started,
                                          const std::vector<std::string>& playing)
{
    stand_in.named = named;
    stand_in.driver = started;
    stand_in.playing = playing;
    stand_in.opens = false;
    live.device.stand_in_for_sdl(stand_in_library());
    return live.device.open(48000, 128);
}

// SDL's choice cannot play on its default device: veldran tries that
// driver's other devices, then each other driver that may play, and with
// SDL_AUDIODRIVER unset plays on the first that does.  No driver that failed
// (nor dummy or disk) is started twice or offered.
struct elsewhere_case {
    const char* name;
    std::vector<const char*> drivers;
    const char* named;  // SDL_AUDIODRIVER; null: unset
    const char* started;
    std::vector<const char*> devices;
    std::vector<std::string> playing;
    std::vector<std::string> started_by_name;
    const char* plays_on;  // the device's name; null: none ("" is the default)
};

void PrintTo(const elsewhere_case& c, std::ostream* out)
{
    *out << c.name;
}

class playing_elsewhere : public testing::TestWithParam<elsewhere_case> {};

TEST_P(playing_elsewhere, finds_a_device_that_plays)
{
    const elsewhere_case& c = GetParam();
    stand_in = {};
    stand_in.drivers = c.drivers;
    stand_in.devices = c.devices;
    device_under_test live;
    setup_result opened = open_where_the_default_fails(live, c.named, c.started, c.playing);
    EXPECT_EQ(stand_in.started_by_name, c.started_by_name);
    if (!c.plays_on) {
        EXPECT_FALSE(opened.ok);
        EXPECT_EQ(live.device.rate(), 0u);
        EXPECT_EQ(stand_in.running, nullptr) << "SDL's audio left running";
        return;
    }
    ASSERT_TRUE(opened.ok) << opened.problem;
    EXPECT_EQ(live.device.rate(), 48000u);
    live.device.close();
}

INSTANTIATE_TEST_SUITE_P(
    stand_in_sdl, playing_elsewhere,
    testing::Values(elsewhere_case{"a_listed_device_of_the_same_driver",
                                   {"pulseaudio", "alsa", "jack"},
                                   nullptr,
                                   "alsa",
                                   {"Broken", "Speakers"},
                                   {"jack"},
                                   {},
                                   "Speakers"},
                    elsewhere_case{"the_next_driver_that_plays",
                                   {"pulseaudio", "alsa", "sndio", "jack", "dummy", "disk"},
                                   nullptr,
                                   "alsa",
                                   {},
                                   {"jack"},
                                   {"sndio", "jack"},
                                   ""},
                    elsewhere_case{"none_plays",
                                   {"pulseaudio", "alsa", "sndio", "jack", "dummy", "disk"},
                                   nullptr,
                                   "alsa",
                                   {},
                                   {},
                                   {"sndio", "jack"},
                                   nullptr},
                    // The user's SDL_AUDIODRIVER stands: what plays is offered, not used.
                    elsewhere_case{"the_named_driver_stands",
                                   {"pulseaudio", "alsa", "sndio", "jack"},
                                   "sndio",
                                   "sndio",
                                   {},
                                   {"alsa"},
                                   {"pulseaudio", "alsa", "jack"},
                                   nullptr}),
    case_name());

// The circle seen on a machine without sound: with alsa failing, sndio was
// offered; with sndio, alsa.  Each is now tried once, and once none plays
// nothing is offered, whichever was asked for; after a driver played and
// then failed, the drivers that failed before are not offered either.
TEST(live_audio, advice_never_offers_a_driver_that_failed_in_this_run)
{
    for (const char* named : {static_cast<const char*>(nullptr), "sndio", "alsa"}) {
        stand_in = {};
        stand_in.drivers = {"pulseaudio", "alsa", "sndio", "dummy", "disk"};
        stand_in.named = named;
        stand_in.driver = named ? named : "alsa";
        stand_in.devices = {"System audio output device"};
        stand_in.broken = {"System audio output device"};
        stand_in.opens = false;
        device_under_test live;
        live.device.stand_in_for_sdl(stand_in_library());
        setup_result opened = live.device.open(48000, 128);
        EXPECT_FALSE(opened.ok);
        EXPECT_EQ(opened.problem,
                  "no sound device found: playing silently; --audio none hides this")
            << (named ? named : "SDL_AUDIODRIVER unset");
    }

    stand_in = {};
    stand_in.drivers = {"pulseaudio", "alsa", "sndio", "jack"};
    stand_in.opens = false;
    stand_in.playing = {"jack"};
    stand_in.given_frames = {512};
    device_under_test live;
    live.notices.hold_for_screen();
    live.device.stand_in_for_sdl(stand_in_library());
    ASSERT_TRUE(live.device.open(48000, 128).ok);
    stand_in.playing.clear();
    fall_behind();
    live.device.keep_up();
    live.device.close();
    ASSERT_EQ(live.notices.held().size(), 1u);
    EXPECT_EQ(
        live.notices.held()[0],
        "the audio device fell behind and could not be opened again; playing silently: no audio "
        "device "
        "(SDL: Couldn't open audio device); try --audio-device list, or --audio none to hide this");
}

// --audio-device list that finds nothing says where else to look.
TEST(audio_device_list, finding_none_names_the_other_drivers)
{
    stand_in = {};
    std::vector<std::string> names;
    setup_result listed = list_audio_device_names(stand_in_library(), names);
    EXPECT_FALSE(listed.ok);
    EXPECT_EQ(listed.problem,
              "SDL's audio driver 'alsa' finds no output device; try SDL_AUDIODRIVER=jack");
    stand_in.devices = {"Speakers"};
    names.clear();
    listed = list_audio_device_names(stand_in_library(), names);
    EXPECT_TRUE(listed.ok) << listed.problem;
    EXPECT_EQ(names, (std::vector<std::string>{"Speakers"}));
}

// The drivers offered are those that played when tried: never one SDL
// tried and that failed (each SDL_AUDIODRIVER names, in any case, up to the
// one that started; else every one up to it), never one whose library is
// not there, and when none plays, none at all.
struct driver_case {
    const char* name;
    const char* named;  // SDL_AUDIODRIVER; null: unset
    bool starts;        // else SDL started none
    const char* started;
    std::vector<std::string> missing;
    std::vector<std::string> playing;
    std::string problem;
};

void PrintTo(const driver_case& c, std::ostream* out)
{
    *out << c.name;
}

class driver_advice : public testing::TestWithParam<driver_case> {};

TEST_P(driver_advice, offers_only_drivers_that_played)
{
    const driver_case& c = GetParam();
    stand_in = {};
    stand_in.starts = c.starts;
    stand_in.missing = c.missing;
    device_under_test live;
    setup_result opened = open_where_the_default_fails(live, c.named, c.started, c.playing);
    EXPECT_FALSE(opened.ok);
    EXPECT_EQ(opened.problem, c.problem);
}

const char* const cannot_start =
    "playing silently: SDL cannot start its audio (SDL: Could not setup connection to PulseAudio)";
const char* const no_device = "playing silently: no audio device (SDL: Couldn't open audio device)";
const char* const none_found = "no sound device found: playing silently; --audio none hides this";

INSTANTIATE_TEST_SUITE_P(
    stand_in_sdl, driver_advice,
    testing::Values(
        driver_case{"the_named_driver_fails",
                    "pulseaudio",
                    false,
                    nullptr,
                    {},
                    {"alsa", "jack"},
                    std::string(cannot_start) +
                        "; try SDL_AUDIODRIVER=alsa|jack, or --audio none to hide this"},
        driver_case{"a_driver_without_its_library_is_left_out",
                    "pulseaudio",
                    false,
                    nullptr,
                    {"jack"},
                    {"alsa", "jack"},
                    std::string(cannot_start) +
                        "; try SDL_AUDIODRIVER=alsa, or --audio none to hide this"},
        driver_case{"a_driver_that_does_not_play_is_left_out",
                    "pulseaudio",
                    false,
                    nullptr,
                    {},
                    {"jack"},
                    std::string(cannot_start) +
                        "; try SDL_AUDIODRIVER=jack, or --audio none to hide this"},
        driver_case{"every_driver_failed_leaves_none_to_offer",
                    nullptr,
                    false,
                    nullptr,
                    {},
                    {"alsa"},
                    none_found},
        driver_case{"a_list_tried_up_to_the_one_that_started",
                    "veldran_no_such,ALSA",
                    true,
                    "alsa",
                    {},
                    {"pulseaudio", "jack"},
                    std::string(no_device) +
                        "; try SDL_AUDIODRIVER=pulseaudio|jack, or --audio none to hide this"},
        driver_case{"the_last_driver_started_after_all_others_failed",
                    nullptr,
                    true,
                    "jack",
                    {},
                    {"alsa"},
                    none_found},
        driver_case{"none_left_that_can_load",
                    "alsa",
                    true,
                    "alsa",
                    {"pulseaudio", "jack"},
                    {"jack"},
                    none_found},
        driver_case{"none_that_plays", "alsa", true, "alsa", {}, {}, none_found}),
    case_name());

// Against the SDL installed: each driver it has that loads a library names
// the file this SDL build opens (its binary holds the name), so a driver is
// never left out for a name SDL does not use; and the answer follows what
// is there: alsa's library comes with SDL's package, dsp needs /dev/dsp.
TEST(audio_driver_libraries, are_the_ones_this_sdl_loads)
{
    sdl_library sdl = {};
    setup_result loaded = load_sdl(sdl);
    ASSERT_TRUE(loaded.ok) << loaded.problem;
    Dl_info where = {};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(sdl.GetAudioDriver), &where), 0);
    std::ifstream file(where.dli_fname, std::ios::binary);
    std::string binary((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(binary.empty()) << "cannot read " << where.dli_fname;
    int known = 0;
    for (int index = 0; index < sdl.GetNumAudioDrivers(); ++index) {
        const char* driver = sdl.GetAudioDriver(index);
        if (const char* library = audio_driver_library(driver)) {
            ++known;
            EXPECT_NE(binary.find(std::string(library) + '\0'), std::string::npos)
                << where.dli_fname << " does not load " << library << " for " << driver;
        }
    }
    EXPECT_GE(known, 2) << "pulseaudio and alsa at least";
    EXPECT_TRUE(sdl.audio_driver_can_load("alsa"));
    EXPECT_EQ(sdl.audio_driver_can_load("dsp"), access("/dev/dsp", F_OK) == 0);
    EXPECT_TRUE(sdl.audio_driver_can_load("veldran_unknown"))
        << "what veldran cannot judge, it offers";
}

}  // namespace
