// Recording must never change the timing of what it records: the bytes of a
// note leave the machine as close together with --wav as without it, however
// long the keyboard was idle before.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <string>

#include "platform/linux/sound_output.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/run_program.h"

namespace {

// The steady clock moved on by however long the test says was idle: real
// time passes between the writes, but no test has to sleep through the idle.
struct idle_clock {
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    uint64_t idle_ns = 0;
    uint64_t now_ns() const
    {
        return idle_ns + static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                   std::chrono::steady_clock::now() - origin)
                                                   .count());
    }
};

TEST(recording, keeps_the_bytes_of_a_note_together_after_a_long_idle)
{
    scratch_directory scratch;
    std::string wav_path = scratch.path + "/idle.wav", vgm_path = scratch.path + "/idle.vgm";
    idle_clock clock;
    host_clock device_clock;
    notice_board notices;
    write_failures failures;
    sound_output sound(device_clock, notices, failures);
    sound_settings settings;
    settings.audio_device = false;
    settings.buffer_frames = 256;
    ASSERT_TRUE(sound.takes()
                    .start_one(wav_format, open(wav_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600),
                               wav_path, settings.output_rate, {})
                    .ok);
    ASSERT_TRUE(sound.takes()
                    .start_one(vgm_format, open(vgm_path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600),
                               vgm_path, settings.output_rate, {})
                    .ok);
    sound.start(settings);
    sound.add_write({clock.now_ns(), 0x61, 0x60});
    sound.add_write({clock.now_ns(), 0xC0, 0x8E});  // "h", divider 254
    sound.add_write({clock.now_ns(), 0xC0, 0x0F});
    sound.add_write({clock.now_ns(), 0xC0, 0x90});
    clock.idle_ns = 20000000000u;                   // 20 s of silence at the keyboard
    sound.add_write({clock.now_ns(), 0xC0, 0x86});  // "k", divider 214
    sound.add_write({clock.now_ns(), 0xC0, 0x0D});
    sound.add_write({clock.now_ns(), 0xC0, 0x90});
    sound.finish(clock.now_ns());
    EXPECT_FALSE(failures.any());

    vgm_log log;
    std::string error;
    ASSERT_TRUE(read_vgm(vgm_path, log, error)) << error;
    ASSERT_EQ(log.writes.size(), 6u);
    EXPECT_GE(log.writes[3].time, 20u * 44100u);
    // One VGM sample is 22.7 us; 44 of them are a millisecond.
    EXPECT_LT(log.writes[5].time - log.writes[3].time, 44u)
        << "the latch byte at sample " << log.writes[3].time << ", the volume byte at "
        << log.writes[5].time;
    wav_audio audio;
    ASSERT_TRUE(read_wav(wav_path, audio, error)) << error;
    EXPECT_GE(audio.samples.size(), 20u * 48000u);
}

}  // namespace
