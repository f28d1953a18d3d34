// A VGM log as veldran writes it, played back by a standard VGM player
// (Game_Music_Emu): the player must accept the file, take its length from
// the header, and sound each note at its pitch and its time.
#include <gme/gme.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcjr/record/byte_sink.h"
#include "pcjr/record/vgm_recorder.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/memory_sink.h"
#include "tests/support/note_rules.h"

namespace {

const int player_rate = 48000;

struct timed_byte {
    double seconds;
    uint8_t value;
};

std::vector<uint8_t> record_vgm(const std::vector<timed_byte>& writes, double end_seconds)
{
    memory_sink sink;
    vgm_recorder vgm;
    vgm.start(sink);
    for (const timed_byte& write : writes)
        vgm.write(write.value, static_cast<uint64_t>(write.seconds * 1e9));
    vgm.finish(static_cast<uint64_t>(end_seconds * 1e9));
    return sink.bytes;
}

// The whole track as the player renders it, mixed to mono.
std::vector<double> play_vgm(const std::vector<uint8_t>& file, int& length_ms)
{
    Music_Emu* player = nullptr;
    gme_err_t error =
        gme_open_data(file.data(), static_cast<long>(file.size()), &player, player_rate);
    EXPECT_EQ(error, nullptr) << error;
    if (!player)
        return {};
    gme_info_t* info = nullptr;
    EXPECT_EQ(gme_track_info(player, &info, 0), nullptr);
    length_ms = info ? info->length : -1;
    gme_free_info(info);
    EXPECT_EQ(gme_start_track(player, 0), nullptr);
    std::vector<double> mono;
    short block[2 * 1024];
    while (!gme_track_ended(player) && mono.size() < 10u * player_rate) {
        if (gme_play(player, 2 * 1024, block) != nullptr)
            break;
        for (int frame = 0; frame < 1024; ++frame)
            mono.push_back((block[2 * frame] + block[2 * frame + 1]) / 65536.0);
    }
    gme_delete(player);
    return mono;
}

TEST(vgm_playback, a_standard_player_sounds_each_note_at_its_pitch_and_time)
{
    // What veldran logs for: start-up, H (divider 254) held half a second,
    // SPACE, then A at octave -3 (divider 1023), SPACE.
    const std::vector<timed_byte> writes = {
        {0.0, 0x9F}, {0.0, 0xBF}, {0.0, 0xDF}, {0.0, 0xFF}, {0.2, 0x8E}, {0.2, 0x0F},
        {0.2, 0x90}, {0.7, 0x9F}, {0.9, 0x8F}, {0.9, 0x3F}, {0.9, 0x90}, {1.4, 0x9F},
    };
    int length_ms = 0;
    std::vector<double> samples = play_vgm(record_vgm(writes, 1.6), length_ms);
    EXPECT_NEAR(length_ms, 1600, 2);

    std::vector<sound_span> spans = find_sounding_spans(samples, player_rate, 0.02, 0.2);
    ASSERT_EQ(spans.size(), 2u);
    const struct {
        double start, stop;
        int divider;
    } notes[] = {{0.2, 0.7, 254}, {0.9, 1.4, 1023}};
    // The player skips the silence a track opens with, so times are taken
    // from the first note's start.
    double origin = static_cast<double>(spans[0].begin) / player_rate - notes[0].start;
    for (size_t i = 0; i < 2; ++i) {
        const sound_span& span = spans[i];
        EXPECT_NEAR(static_cast<double>(span.begin) / player_rate - origin, notes[i].start, 0.02);
        EXPECT_NEAR(static_cast<double>(span.end) / player_rate - origin, notes[i].stop, 0.02);
        size_t trim = player_rate / 20;
        double hz = measure_pitch_hz(samples.data() + span.begin + trim,
                                     span.end - span.begin - 2 * trim, player_rate);
        EXPECT_NEAR(cents_between(hz, tone_hz(notes[i].divider)), 0, 1.0)
            << "divider " << notes[i].divider;
    }
}

// What the player shows of a file's tag, and the length it takes from the
// header.
struct shown_tag {
    std::string song, system, author, dumper, copyright;
    int length_ms = -1;
};

void show_tag(const std::vector<uint8_t>& file, shown_tag& shown)
{
    Music_Emu* player = nullptr;
    ASSERT_EQ(gme_open_data(file.data(), static_cast<long>(file.size()), &player, player_rate),
              nullptr);
    gme_info_t* info = nullptr;
    EXPECT_EQ(gme_track_info(player, &info, 0), nullptr);
    if (info) {
        shown = {info->song,   info->system,    info->author,
                 info->dumper, info->copyright, info->length};
        gme_free_info(info);
    }
    gme_delete(player);
}

// Finished, or only synced and then cut short as a program killed outright
// leaves it: either way the player shows the tag, and takes the length
// from the data alone.
TEST(vgm_playback, a_standard_player_shows_the_tag)
{
    for (bool finished : {true, false}) {
        SCOPED_TRACE(finished ? "finished" : "synced, never finished");
        memory_sink sink;
        vgm_recorder vgm;
        vgm_tag tag = {"my tune", "veldran 1.0.0", "2024/05/06"};
        vgm.start(sink, &tag);
        vgm.write(0x9F, 0);
        vgm.sync(400000000);
        vgm.write(0x90, 500000000);
        if (finished)
            vgm.finish(1000000000);
        else
            vgm.sync(1000000000);
        shown_tag shown;
        show_tag(sink.bytes, shown);
        EXPECT_EQ(shown.song, "my tune");
        EXPECT_EQ(shown.system, "IBM PCjr");
        EXPECT_EQ(shown.author, "veldran 1.0.0");
        EXPECT_EQ(shown.dumper, "veldran 1.0.0");
        EXPECT_EQ(shown.copyright, "2024/05/06");  // where the player shows GD3's date
        EXPECT_EQ(shown.length_ms, 1000) << "the tag does not count as data";
    }
}

// libgme 0.6 shows each UTF-16 unit of a text as one byte: its low byte
// (Latin-1) when the high one is 0, '?' otherwise; a player that converts
// to UTF-8 shows the name itself.
TEST(vgm_playback, a_standard_player_reads_a_title_beyond_ascii_as_utf16)
{
    memory_sink sink;
    vgm_recorder vgm;
    vgm_tag tag = {"tëst-曲-😀", "veldran 1.0.0", "2024/05/06"};
    vgm.start(sink, &tag);
    vgm.write(0x90, 0);
    vgm.sync(1000000000);
    shown_tag shown;
    show_tag(sink.bytes, shown);
    EXPECT_TRUE(shown.song == "t\xebst-?-??" || shown.song == "tëst-曲-😀") << shown.song;
}

}  // namespace
