// veldran itself, headless, fed keys with pauses between them as a person
// plays: what the recordings hold, and that they survive every way out.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/audio_analysis.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/note_rules.h"
#include "tests/support/run_program.h"

namespace {

struct key_step {
    std::string bytes;
    int pause_ms;  // after the bytes
};

enum class ending { keys_only, end_of_input, signal };

// Whatever audio the machine has, SDL gets `audio_driver`: by default one
// that does not exist, so a device cannot start.  Where veldran tries the
// other drivers, each is pointed at a server or device that is not there,
// so that none plays here either, sound card or not: all of them local, as
// a host name would wait on a name server.
program_run run_veldran(const std::vector<std::string>& arguments,
                        const std::vector<key_step>& keys, ending how, int ending_signal = 0,
                        const char* audio_driver = "veldran_test_no_such_driver")
{
    running_program veldran(VELDRAN_BINARY, arguments,
                            {std::string("SDL_AUDIODRIVER=") + audio_driver,
                             "ALSA_CONFIG_PATH=/nonexistent/veldran-test/alsa.conf",
                             "PULSE_SERVER=unix:/nonexistent/veldran-test/pulse",
                             "PIPEWIRE_REMOTE=veldran-test-none", "JACK_NO_START_SERVER=1",
                             "JACK_DEFAULT_SERVER=veldran-test-none", "AUDIODEVICE=snd/99",
                             "AUDIODEV=/nonexistent/veldran-test/dsp", "AUDIOSERVER=:99"});
    for (const key_step& step : keys) {
        veldran.write_input(step.bytes);
        sleep_seconds(step.pause_ms / 1000.0);
    }
    // A signal comes while the input is still open, as when someone ends
    // veldran from another terminal.
    if (how == ending::signal)
        veldran.send_signal(ending_signal);
    else
        veldran.end_input();
    return veldran.finish(120);
}

// A file in a directory of this test process's own, so that runs of the
// same test from two builds at once never share a recording.
std::string temporary(const std::string& name)
{
    static scratch_directory scratch;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string unique = std::string(test->test_suite_name()) + "." + test->name();
    for (char& c : unique)
        if (c == '/')
            c = '_';
    return scratch.file(unique + "_" + name);
}

// Today as GD3 writes a date.
std::string today()
{
    time_t now = time(nullptr);
    struct tm local;
    char date[sizeof "yyyy/mm/dd"];
    localtime_r(&now, &local);
    strftime(date, sizeof date, "%Y/%m/%d", &local);
    return date;
}

// Pitch of the middle of a span, away from its edges.
double span_pitch(const wav_audio& audio, const sound_span& span)
{
    size_t trim = audio.rate / 20;
    return measure_pitch_hz(audio.samples.data() + span.begin + trim,
                            span.end - span.begin - 2 * trim, audio.rate);
}

// The WAV ends when veldran does, like the VGM; but when nothing sounded
// any more it runs on until the output coupling's fade has died away (at
// most 100 ms), so that it ends in silence.
void expect_same_end(const wav_audio& audio, const vgm_log& log, bool fades_out)
{
    double wav_seconds = static_cast<double>(audio.samples.size()) / audio.rate;
    double vgm_seconds = log.total_samples / 44100.0;
    if (fades_out) {
        EXPECT_GE(wav_seconds, vgm_seconds - 0.002);
        EXPECT_LE(wav_seconds, vgm_seconds + 0.101);
        ASSERT_FALSE(audio.samples.empty());
        EXPECT_EQ(audio.samples.back(), 0);
    } else {
        EXPECT_NEAR(wav_seconds, vgm_seconds, 0.002);
    }
}

double seconds_at(size_t sample_at_48000)
{
    return static_cast<double>(sample_at_48000) / 48000.0;
}

double seconds_of(const vgm_write& write)
{
    return static_cast<double>(write.time) / 44100.0;
}

TEST(headless_recording, notes_come_out_at_their_pitch_and_wav_and_vgm_agree)
{
    // A name beyond ASCII, which the tag keeps as it is.
    std::string wav_path = temporary("notes.wav"), vgm_path = temporary("notes-tëst-曲-😀.vgm");
    // H (A, 440.4 Hz), then X and K: the c above middle C, one octave up
    // (divider 214 / 2 = 107).
    std::string day_before = today();
    program_run run =
        run_veldran({"--headless", "--audio", "none", "--wav", wav_path, "--vgm", vgm_path},
                    {{"", 300}, {"h", 400}, {" ", 250}, {"xk", 400}, {" ", 250}, {"\x1b", 0}},
                    ending::keys_only);
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;

    wav_audio audio;
    vgm_log log;
    std::string error;
    ASSERT_TRUE(read_wav(wav_path, audio, error)) << error;
    ASSERT_TRUE(read_vgm(vgm_path, log, error)) << error;
    EXPECT_EQ(audio.rate, 48000u);
    EXPECT_EQ(audio.channels, 1);

    std::vector<sound_span> spans = find_sounding_spans(audio.samples, audio.rate, 0.05, 0.2);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_NEAR(cents_between(span_pitch(audio, spans[0]), tone_hz(254)), 0, 0.5);
    EXPECT_NEAR(cents_between(span_pitch(audio, spans[1]), tone_hz(107)), 0, 0.5);

    const std::vector<uint8_t> expected = {0x9F, 0xBF, 0xDF, 0xFF, 0x8E, 0x0F, 0x90,
                                           0x9F, 0x8B, 0x06, 0x90, 0x9F, 0x9F};
    ASSERT_EQ(log.writes.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(log.writes[i].value, expected[i]) << i;
    // Players show the file's name as its title, the machine, veldran as its
    // maker, and the day it was played.
    ASSERT_EQ(log.tag.size(), 11u);
    std::string file_name = vgm_path.substr(vgm_path.rfind('/') + 1);
    EXPECT_EQ(log.tag[0], file_name.substr(0, file_name.size() - 4));
    EXPECT_EQ(log.tag[4], "IBM PCjr");
    EXPECT_EQ(log.tag[6], "veldran 1.0.0");
    EXPECT_EQ(log.tag[9], "veldran 1.0.0");
    EXPECT_TRUE(log.tag[8] == day_before || log.tag[8] == today()) << log.tag[8];

    // Both files come from the same timed writes: each note starts and
    // stops in the WAV where the VGM says (the span finder works in 10 ms
    // windows, and the high-pass lets a note fade for a few ms).
    const double tolerance = 0.03;
    EXPECT_NEAR(seconds_at(spans[0].begin), seconds_of(log.writes[6]), tolerance);
    EXPECT_NEAR(seconds_at(spans[0].end), seconds_of(log.writes[7]), tolerance);
    EXPECT_NEAR(seconds_at(spans[1].begin), seconds_of(log.writes[10]), tolerance);
    EXPECT_NEAR(seconds_at(spans[1].end), seconds_of(log.writes[11]), tolerance);
    expect_same_end(audio, log, true);
    // In real time: the pauses the keys were played with, less what a busy
    // machine may take to pass a key on.
    EXPECT_GE(seconds_at(spans[0].end - spans[0].begin), 0.3);
    EXPECT_GE(seconds_at(audio.samples.size()), 1.2);
}

// The whole keyboard as a person would play it through veldran: every note
// key at every octave, each held and then silenced, recorded with --wav.
// Each note must come out at its pitch, and the highest octave's notes,
// held longer, with aliasing at least 90 dB below the fundamental.
TEST(headless_recording, every_key_at_every_octave_sounds_at_its_pitch)
{
    const int held_ms = 150, long_held_ms = 450, gap_ms = 70;
    std::vector<key_step> keys = {{"zzz", 200}};
    std::vector<int> dividers;
    for (int shift = -3; shift <= 3; ++shift) {
        for (const note_key& note : note_keys) {
            keys.push_back({std::string(1, note.key), shift == 3 ? long_held_ms : held_ms});
            keys.push_back({" ", gap_ms});
            dividers.push_back(divider_at(note, shift));
        }
        keys.push_back({"x", 20});
    }
    keys.push_back({"\x1b", 0});

    std::string wav_path = temporary("keyboard.wav");
    program_run run =
        run_veldran({"--headless", "--audio", "none", "--wav", wav_path}, keys, ending::keys_only);
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    wav_audio audio;
    std::string error;
    ASSERT_TRUE(read_wav(wav_path, audio, error)) << error;

    std::vector<sound_span> spans = find_sounding_spans(audio.samples, audio.rate, 0.05, 0.08);
    ASSERT_EQ(spans.size(), dividers.size());
    const size_t fft_length = 16384;
    for (size_t note = 0; note < spans.size(); ++note) {
        int divider = dividers[note];
        EXPECT_NEAR(cents_between(span_pitch(audio, spans[note]), tone_hz(divider)), 0, 0.5)
            << "note " << note << ", divider " << divider;
        size_t middle = (spans[note].begin + spans[note].end) / 2;
        if (note >= spans.size() - 14 && spans[note].end - spans[note].begin > fft_length + 4800) {
            double floor_db = non_harmonic_floor_db(audio.samples.data() + middle - fft_length / 2,
                                                    fft_length, audio.rate, tone_hz(divider));
            EXPECT_LE(floor_db, -90.0) << "divider " << divider;
        } else if (note >= spans.size() - 14) {
            ADD_FAILURE() << "the note of divider " << divider
                          << " was held too briefly to measure";
        }
    }
}

struct ending_case {
    const char* name;
    ending how;
    int signal;
    int exit_status;  // when no signal ends it
    uint32_t rate;
};

void PrintTo(const ending_case& c, std::ostream* out)
{
    *out << c.name;
}

class recordings_survive : public testing::TestWithParam<ending_case> {};

TEST_P(recordings_survive, every_way_veldran_ends)
{
    const ending_case& c = GetParam();
    std::string wav_path = temporary("end.wav"), vgm_path = temporary("end.vgm");
    std::vector<key_step> keys = {{"h", 400}};
    if (c.how == ending::keys_only)
        keys.push_back({"\x1b", 0});
    program_run run = run_veldran({"--headless", "--audio", "none", "--rate",
                                   std::to_string(c.rate), "--wav", wav_path, "--vgm", vgm_path},
                                  keys, c.how, c.signal);
    if (c.signal) {
        EXPECT_EQ(run.killed_by_signal, c.signal) << run.standard_error;
    } else {
        EXPECT_EQ(run.exit_status, c.exit_status) << run.standard_error;
    }

    wav_audio audio;
    vgm_log log;
    std::string error;
    ASSERT_TRUE(read_wav(wav_path, audio, error)) << error;
    ASSERT_TRUE(read_vgm(vgm_path, log, error)) << error;
    EXPECT_EQ(audio.rate, c.rate);
    std::vector<sound_span> spans = find_sounding_spans(audio.samples, audio.rate, 0.05, 0.2);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_NEAR(cents_between(span_pitch(audio, spans[0]), tone_hz(254)), 0, 0.5);
    ASSERT_GE(log.writes.size(), 7u);
    EXPECT_EQ(log.writes[4].value, 0x8E);
    EXPECT_EQ(log.writes[5].value, 0x0F);
    EXPECT_EQ(log.writes[6].value, 0x90);
    expect_same_end(audio, log, c.how == ending::keys_only);
}

INSTANTIATE_TEST_SUITE_P(endings, recordings_survive,
                         testing::Values(ending_case{"escape", ending::keys_only, 0, 0, 48000},
                                         ending_case{"end_of_input", ending::end_of_input, 0, 3,
                                                     48000},
                                         ending_case{"sigint", ending::signal, SIGINT, 0, 48000},
                                         ending_case{"sigterm", ending::signal, SIGTERM, 0, 22050},
                                         ending_case{"sighup", ending::signal, SIGHUP, 0, 96000}),
                         case_name());

size_t count_of(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(audio_device, without_one_veldran_says_once_that_it_plays_silently_and_keeps_working)
{
    std::string wav_path = temporary("silent.wav");
    program_run run = run_veldran({"--headless", "--wav", wav_path}, {{"hjk", 200}, {"\x1b", 0}},
                                  ending::keys_only);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(count_of(run.standard_error, "playing silently"), 1u) << run.standard_error;
    EXPECT_EQ(count_of(run.standard_error, "\n"), 1u) << run.standard_error;
    wav_audio audio;
    std::string error;
    ASSERT_TRUE(read_wav(wav_path, audio, error)) << error;
    EXPECT_GT(rms_level(audio.samples.data(), audio.samples.size()), 0.05);
}

TEST(audio_device, with_one_veldran_plays_and_ends_quietly_however_it_is_ended)
{
    // SDL's dummy driver takes blocks at the pace of a real device.
    program_run escaped =
        run_veldran({"--headless"}, {{"hjk", 200}, {"\x1b", 0}}, ending::keys_only, 0, "dummy");
    EXPECT_EQ(escaped.exit_status, 0);
    EXPECT_EQ(escaped.standard_error, "");
    program_run terminated =
        run_veldran({"--headless"}, {{"hjk", 200}}, ending::signal, SIGTERM, "dummy");
    EXPECT_EQ(terminated.killed_by_signal, SIGTERM);
    EXPECT_EQ(terminated.standard_error, "");
}

TEST(audio_device, audio_none_opens_none_and_says_nothing)
{
    program_run run =
        run_veldran({"--headless", "--audio", "none"}, {{"h\x1b", 0}}, ending::keys_only);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.standard_error, "");
}

// --audio-device: SDL's dummy driver has one device, under the name SDL gives
// a driver's only device.
TEST(audio_device, list_shows_the_names_sdl_gives_and_each_one_opens)
{
    program_run listed =
        run_veldran({"--audio-device", "list"}, {}, ending::end_of_input, 0, "dummy");
    EXPECT_EQ(listed.exit_status, 0) << listed.standard_error;
    EXPECT_EQ(listed.standard_output, "System audio output device\n");
    EXPECT_EQ(listed.standard_error, "");

    program_run named = run_veldran({"--headless", "--audio-device", "System audio output device"},
                                    {{"h\x1b", 0}}, ending::keys_only, 0, "dummy");
    EXPECT_EQ(named.exit_status, 0);
    EXPECT_EQ(named.standard_error, "");
    program_run unknown = run_veldran({"--headless", "--audio-device", "no such device"},
                                      {{"h\x1b", 0}}, ending::keys_only, 0, "dummy");
    EXPECT_EQ(unknown.exit_status, 0);
    EXPECT_EQ(count_of(unknown.standard_error,
                       "playing silently: cannot open audio device 'no such device'"),
              1u)
        << unknown.standard_error;
}

TEST(audio_device, list_without_a_working_driver_says_why_and_fails)
{
    program_run run = run_veldran({"--audio-device", "list"}, {}, ending::end_of_input);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_EQ(count_of(run.standard_error, "\n"), 1u) << run.standard_error;
    EXPECT_EQ(run.standard_error.find("veldran: SDL cannot start its audio"), 0u)
        << run.standard_error;
}

// Wherever SDL finds no sound (a driver that does not exist, a device name
// that matches none), the one line says what to try: the devices there are,
// drivers only when one played when veldran tried it (never dummy or disk,
// which reach no speaker), and --audio none where the notice can be hidden;
// or, with no driver finding a device, that no sound device was found.
struct advice_case {
    const char* name;
    std::vector<std::string> arguments;
    const char* audio_driver;
    int status;
    std::vector<std::string> said;  // each on the one line
};

void PrintTo(const advice_case& c, std::ostream* out)
{
    *out << c.name;
}

class no_sound_advice : public testing::TestWithParam<advice_case> {};

TEST_P(no_sound_advice, the_one_line_says_what_to_try)
{
    const advice_case& c = GetParam();
    program_run run =
        run_veldran(c.arguments, {{"h\x1b", 0}}, ending::keys_only, 0, c.audio_driver);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_EQ(count_of(run.standard_error, "\n"), 1u) << run.standard_error;
    for (const std::string& part : c.said)
        EXPECT_EQ(count_of(run.standard_error, part), 1u)
            << "no '" << part << "' in: " << run.standard_error;
    for (const char* never : {"dummy", "disk"})
        EXPECT_EQ(count_of(run.standard_error, never), 0u) << run.standard_error;
}

const char* const no_such_driver = "veldran_test_no_such_driver";

INSTANTIATE_TEST_SUITE_P(
    sdl, no_sound_advice,
    testing::Values(
        advice_case{
            "unknown_driver",
            {"--headless"},
            no_such_driver,
            0,
            {"veldran: no sound device found: playing silently; --audio none hides this\n"}},
        advice_case{
            "device_matching_none",
            {"--headless", "--audio-device", "no such device"},
            "dummy",
            0,
            {"veldran: playing silently: cannot open audio device 'no such device'",
             "; try --audio-device 'System audio output device', or --audio none to hide this\n"}},
        advice_case{"list_with_unknown_driver",
                    {"--audio-device", "list"},
                    no_such_driver,
                    1,
                    {"veldran: SDL cannot start its audio (SDL: ", "; try SDL_AUDIODRIVER="}}),
    case_name());

TEST(recording_files, one_that_cannot_be_created_stops_veldran_before_it_starts)
{
    std::string missing = temporary("no_such_directory") + "/x.wav";
    program_run run = run_veldran({"--headless", "--audio", "none", "--wav", missing},
                                  {{"h\x1b", 0}}, ending::keys_only);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(count_of(run.standard_error, "\n"), 1u) << run.standard_error;
    EXPECT_NE(run.standard_error.find(missing), std::string::npos) << run.standard_error;
}

}  // namespace
