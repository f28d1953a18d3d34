// The live path through SDL's dummy driver: what the device is handed.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/live_audio.h"
#include "platform/linux/host_clock.h"
#include "platform/linux/notices.h"
#include "tests/support/audio_analysis.h"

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
    double pitch = measure_pitch_hz(samples.data() + spans[0].begin + 2400, spans[0].end - spans[0].begin - 4800, 48000);
    EXPECT_NEAR(cents_between(pitch, 3579545.0 / (32 * 254)), 0, 0.5);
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
    EXPECT_EQ(notices[0], "the audio device fell behind; its buffer is now 256 frames (--buffer sets it)");
}

}  // namespace
