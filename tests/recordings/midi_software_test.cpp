// The MIDI files veldran makes, in MIDI software no one here wrote: mido
// (python3-mido) reads takes made headless, on a terminal and cut short by
// SIGKILL; fluidsynth with the FluidR3 General MIDI font plays a take of
// the 14 keys at octaves -3, 0 and +3 at the chip's own pitches, with its
// notes starting where veldran's WAV of the same take has them.
#include <gtest/gtest.h>

#include <math.h>
#include <signal.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/audio_analysis.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

namespace {

const std::string veldran = VELDRAN_BINARY;
const std::string sound_font = "/usr/share/sounds/sf2/FluidR3_GM.sf2";

// A MIDI file as mido reads it: the track's name, its program, each note
// on with its time, number, velocity and the channel's bend then, and the
// time its track ends.  mido raises on a malformed file: `read` is false.
struct mido_reading {
    bool read = false;
    std::string output;  // what the script said, for messages
    std::string name;
    int program = -1;
    struct note {
        double seconds;
        int number, velocity, bend, channel;
    };
    std::vector<note> notes;
    double end_seconds = -1;
};

mido_reading read_with_mido(const std::string& path)
{
    static const char script[] =
        "import mido, sys\n"
        "f = mido.MidiFile(sys.argv[1])\n"
        "assert f.type == 0 and len(f.tracks) == 1\n"
        "tempo, ticks, bend = 500000, 0, 0\n"
        "for m in f.tracks[0]:\n"
        "    ticks += m.time\n"
        "    s = mido.tick2second(ticks, f.ticks_per_beat, tempo)\n"
        "    if m.type == 'set_tempo': tempo = m.tempo\n"
        "    elif m.type == 'track_name': print('name', m.name)\n"
        "    elif m.type == 'program_change': print('program', m.program)\n"
        "    elif m.type == 'pitchwheel': bend = m.pitch\n"
        "    elif m.type == 'note_on' and m.velocity > 0:\n"
        "        print('on', s, m.note, m.velocity, bend, m.channel)\n"
        "print('end', s)\n";
    mido_reading reading;
    reading.read =
        run_for_output({VELDRAN_DEBIAN_PYTHON, "-c", script, path}, {}, 60, reading.output);
    std::istringstream lines(reading.output);
    for (std::string word; lines >> word;) {
        if (word == "name")
            lines >> reading.name;
        else if (word == "program")
            lines >> reading.program;
        else if (word == "end")
            lines >> reading.end_seconds;
        else if (word == "on") {
            mido_reading::note note{};
            lines >> note.seconds >> note.number >> note.velocity >> note.bend >> note.channel;
            reading.notes.push_back(note);
        }
    }
    return reading;
}

struct key_step {
    std::string bytes;
    double pause;  // seconds after the bytes
};

program_run play(const std::vector<std::string>& arguments, const std::vector<key_step>& keys)
{
    running_program program(veldran, arguments);
    for (const key_step& step : keys) {
        program.write_input(step.bytes);
        sleep_seconds(step.pause);
    }
    program.write_input("\x1b");
    return program.finish(120);
}

// The times (s) of the chip writes that start a note: full volume on tone 0.
std::vector<double> note_starts_in(const vgm_log& log)
{
    std::vector<double> starts;
    for (const vgm_write& write : log.writes)
        if (write.value == 0x90)
            starts.push_back(static_cast<double>(write.time) / 44100.0);
    return starts;
}

TEST(mido, reads_a_headless_take_as_the_notes_that_sounded_when_they_sounded)
{
    scratch_directory directory;
    std::string mid = directory.file("night train.mid"), vgm = directory.file("take.vgm");
    program_run run = play({"--headless", "--audio", "none", "--mid", mid, "--vgm", vgm},
                           {{"h", 0.3}, {"k", 0.3}, {" ", 0.2}, {"x", 0.05}, {"h", 0.3}});
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;
    mido_reading reading = read_with_mido(mid);
    ASSERT_TRUE(reading.read) << reading.output;
    EXPECT_EQ(reading.name, "night") << "the track is named by the file (mido's first word)";
    EXPECT_EQ(reading.program, 80) << "Lead 1 (square), General MIDI's 81";
    // H, K, then H an octave up: A4, C5, A5, each bent to the chip's pitch.
    const int numbers[] = {69, 72, 81};
    const int bends[] = {64, -73, 64};
    ASSERT_EQ(reading.notes.size(), 3u) << reading.output;
    vgm_log log;
    std::string error;
    ASSERT_TRUE(read_vgm(vgm, log, error)) << error;
    std::vector<double> starts = note_starts_in(log);
    ASSERT_EQ(starts.size(), 3u);
    for (size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE("note " + std::to_string(index));
        EXPECT_EQ(reading.notes[index].number, numbers[index]);
        EXPECT_EQ(reading.notes[index].bend, bends[index]);
        EXPECT_EQ(reading.notes[index].channel, 0);
        EXPECT_GE(reading.notes[index].velocity, 100);
        EXPECT_NEAR(reading.notes[index].seconds, starts[index], 0.001)
            << "where the chip's log has the note start";
    }
    EXPECT_NEAR(reading.end_seconds, static_cast<double>(log.total_samples) / 44100.0, 0.001);
}

// A SIGKILL at any moment leaves a file mido reads, holding everything but
// the last half second at most.
struct kill_case {
    const char* name;
    double at_seconds;
};
void PrintTo(const kill_case& c, std::ostream* out)
{
    *out << c.name;
}

class mido_after_sigkill : public testing::TestWithParam<kill_case> {};

TEST_P(mido_after_sigkill, reads_all_but_the_last_half_second)
{
    scratch_directory directory;
    std::string mid = directory.file("take.mid");
    running_program program(veldran, {"--headless", "--audio", "none", "--mid", mid});
    double started = monotonic_seconds();
    const char* keys = "hjklwetyu";
    for (int index = 0; monotonic_seconds() - started < GetParam().at_seconds; ++index) {
        program.write_input(std::string(1, keys[index % 9]));
        sleep_seconds(0.01);
        while (monotonic_seconds() - started < GetParam().at_seconds &&
               monotonic_seconds() - started < 0.3 * (index + 1))
            sleep_seconds(0.005);
    }
    program.send_signal(SIGKILL);
    program_run run = program.finish(30);
    EXPECT_EQ(run.killed_by_signal, SIGKILL);
    if (access(mid.c_str(), F_OK) != 0) {
        EXPECT_LT(GetParam().at_seconds, 0.5) << "no file after " << GetParam().at_seconds << " s";
        return;
    }
    mido_reading reading = read_with_mido(mid);
    ASSERT_TRUE(reading.read) << reading.output;
    EXPECT_GE(reading.end_seconds, GetParam().at_seconds - 0.5);
    EXPECT_LE(reading.end_seconds, GetParam().at_seconds + 0.05);
    for (const mido_reading::note& note : reading.notes)
        EXPECT_LE(note.seconds, reading.end_seconds);
}

INSTANTIATE_TEST_SUITE_P(moments, mido_after_sigkill,
                         testing::Values(kill_case{"at_0_05_s", 0.05}, kill_case{"at_0_4_s", 0.4},
                                         kill_case{"at_0_77_s", 0.77}, kill_case{"at_1_3_s", 1.3},
                                         kill_case{"at_2_1_s", 2.1}, kill_case{"at_3_6_s", 3.6}),
                         case_name());

// On a terminal: the earlier take is asked about, a yes replaces it, and
// the new take reads back.
TEST(mido, reads_a_take_played_on_a_terminal_over_an_earlier_one)
{
    scratch_directory directory;
    ASSERT_TRUE(write_file(directory.file("take.mid"), "an earlier take"));
    int terminal = -1, program_side = -1;
    ASSERT_TRUE(open_pseudo_terminal(30, 80, terminal, program_side));
    child_setup setup;
    setup.stdin_fd = program_side;
    setup.stdout_fd = program_side;
    setup.directory = directory.path;
    setup.environment = {"TERM=xterm", "VELDRAN_KEYS="};
    auto program = std::make_unique<running_program>(
        veldran, std::vector<std::string>{"--audio", "none", "--mid", "take.mid"}, setup);
    close(program_side);
    std::string shown;
    EXPECT_TRUE(wait_to_see_on_terminal(terminal, shown, "take.mid exists; replace it? [y/N] ", 60))
        << shown;
    type_on_terminal(terminal, "y\n");
    EXPECT_TRUE(wait_to_see_on_terminal(terminal, shown, "SPACE = silence", 60)) << shown;
    type_on_terminal(terminal, "k");
    sleep_seconds(0.4);
    type_on_terminal(terminal, "\x1b");
    program_run run = program->finish(60);
    program.reset();
    close(terminal);
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    mido_reading reading = read_with_mido(directory.file("take.mid"));
    ASSERT_TRUE(reading.read) << reading.output;
    ASSERT_EQ(reading.notes.size(), 1u) << reading.output;
    EXPECT_EQ(reading.notes[0].number, 72);
    EXPECT_EQ(reading.notes[0].bend, -73);
    EXPECT_GE(reading.end_seconds, 0.35);
}

// ---- fluidsynth ---------------------------------------------------------

// The pitch of a tone near `near_hz`: the centre of its Hann-windowed
// spectrum within 50 cents either side, weighted by power (the spectrum at
// any frequency, not only at an FFT's bins).  The font's square lead is two
// voices a little apart, which a peak would pick one of; their centre is
// the note's pitch.
double pitch_near(const std::vector<double>& samples, size_t begin, size_t count, uint32_t rate,
                  double near_hz)
{
    std::vector<double> windowed(count);
    for (size_t i = 0; i < count; ++i)
        windowed[i] =
            samples[begin + i] *
            (0.5 - 0.5 * cos(2 * M_PI * static_cast<double>(i) / static_cast<double>(count - 1)));
    double weighted = 0, total = 0;
    for (double cents = -50; cents <= 50; cents += 0.5) {
        double step = 2 * M_PI * near_hz * pow(2, cents / 1200) / rate;
        // The phasor turned by recurrence, not by a sine for every sample.
        double re = 0, im = 0, c = 1, s = 0, dc = cos(step), ds = sin(step);
        for (size_t i = 0; i < count; ++i) {
            re += windowed[i] * c;
            im += windowed[i] * s;
            double next = c * dc - s * ds;
            s = s * dc + c * ds;
            c = next;
        }
        double power = re * re + im * im;
        weighted += power * cents;
        total += power;
    }
    return near_hz * pow(2, weighted / total / 1200);
}

bool render_with_fluidsynth(const std::string& mid, const std::string& wav, std::string& output)
{
    // Without chorus and reverb, whose copies of the sound move its peak.
    return run_for_output(
        {"fluidsynth", "-ni", "-q", "-C0", "-R0", "-F", wav, "-r", "48000", sound_font, mid}, {},
        300, output);
}

// Starts of sound: where the level in 1 ms steps first rises past
// `threshold` after at least 40 ms below it.
std::vector<double> onsets_in(const wav_audio& audio, double threshold)
{
    std::vector<double> onsets;
    size_t step = audio.rate / 1000;
    size_t quiet = 40;
    for (size_t at = 0; at + step <= audio.samples.size(); at += step) {
        double level = rms_level(audio.samples.data() + at, step);
        if (level > threshold && quiet >= 40) {
            // To the sample within the step where it crosses.
            size_t sample = at;
            while (sample < at + step && fabs(audio.samples[sample]) < threshold)
                ++sample;
            onsets.push_back(static_cast<double>(sample) / audio.rate);
        }
        quiet = level > threshold ? 0 : quiet + 1;
    }
    return onsets;
}

TEST(fluidsynth, plays_the_14_keys_at_three_octaves_at_the_chips_pitches_and_times)
{
    scratch_directory directory;
    std::string mid = directory.file("keys.mid"), wav = directory.file("keys.wav"),
                vgm = directory.file("keys.vgm"), rendered = directory.file("rendered.wav");
    // Octave -3, 0 and +3 (Z three times, then X three and three more),
    // each key held a quarter second with a tenth of silence after it.
    std::vector<key_step> keys = {{"zzz", 0.1}};
    const std::string letters = "awsedftgyhujkl";
    for (const char* shift : {"", "xxx", "xxx"}) {
        if (*shift)
            keys.push_back({shift, 0.1});
        for (char letter : letters) {
            keys.push_back({std::string(1, letter), 0.25});
            keys.push_back({" ", 0.1});
        }
    }
    program_run run =
        play({"--headless", "--audio", "none", "--mid", mid, "--wav", wav, "--vgm", vgm}, keys);
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;

    // The font's own tuning, which is not the same at every note (FluidR3's
    // square lead plays a plain A4 some 4 cents sharp, its A2 under 1): the
    // same take without its bends, rendered the same way, plays each note
    // as the font tunes it.
    std::string plain = directory.file("unbent.mid"), plain_wav = directory.file("unbent.wav"),
                output;
    ASSERT_TRUE(run_for_output({VELDRAN_DEBIAN_PYTHON, "-c",
                                "import mido, sys\n"
                                "f = mido.MidiFile(sys.argv[1])\n"
                                "kept, carried = mido.MidiTrack(), 0\n"
                                "for m in f.tracks[0]:\n"
                                "    if m.type == 'pitchwheel': carried += m.time; continue\n"
                                "    kept.append(m.copy(time=m.time + carried)); carried = 0\n"
                                "f.tracks[0] = kept\n"
                                "f.save(sys.argv[2])\n",
                                mid, plain},
                               {}, 60, output))
        << output;
    ASSERT_TRUE(render_with_fluidsynth(plain, plain_wav, output)) << output;
    wav_audio unbent;
    std::string error;
    ASSERT_TRUE(read_wav(plain_wav, unbent, error)) << error;
    mido_reading reading = read_with_mido(mid);
    ASSERT_TRUE(reading.read) << reading.output;
    ASSERT_EQ(reading.notes.size(), 42u);

    ASSERT_TRUE(render_with_fluidsynth(mid, rendered, output)) << output;
    wav_audio heard, recorded;
    ASSERT_TRUE(read_wav(rendered, heard, error)) << error;
    ASSERT_EQ(unbent.samples.size(), heard.samples.size());
    ASSERT_TRUE(read_wav(wav, recorded, error)) << error;
    vgm_log log;
    ASSERT_TRUE(read_vgm(vgm, log, error)) << error;

    // What the chip played: each note's period from the log, in order.
    std::vector<double> chip_hz;
    std::vector<double> chip_starts;
    uint32_t period = 0;
    for (const vgm_write& write : log.writes) {
        if ((write.value & 0xF0) == 0x80)
            period = (period & 0x3F0) | (write.value & 0x0F);
        else if (!(write.value & 0x80))
            period = (period & 0x00F) | (write.value & 0x3F) << 4;
        else if (write.value == 0x90) {
            chip_hz.push_back(3579545.0 / (32.0 * (period ? period : 1024)));
            chip_starts.push_back(static_cast<double>(write.time) / 44100.0);
        }
    }
    ASSERT_EQ(chip_hz.size(), 42u);

    std::vector<double> heard_onsets = onsets_in(heard, 0.01);
    std::vector<double> recorded_onsets = onsets_in(recorded, 0.01);
    ASSERT_EQ(heard_onsets.size(), 42u);
    ASSERT_EQ(recorded_onsets.size(), 42u);
    for (size_t index = 0; index < 42; ++index) {
        SCOPED_TRACE("note " + std::to_string(index) + " at " + std::to_string(chip_hz[index]) +
                     " Hz");
        EXPECT_NEAR(heard_onsets[index], recorded_onsets[index], 0.005)
            << "fluidsynth's onset against veldran's WAV";
        size_t begin = static_cast<size_t>((chip_starts[index] + 0.05) * heard.rate);
        size_t count = heard.rate * 15 / 100;
        double tempered = 440 * pow(2, (reading.notes[index].number - 69) / 12.0);
        double font_cents =
            cents_between(pitch_near(unbent.samples, begin, count, heard.rate, tempered), tempered);
        double hz = pitch_near(heard.samples, begin, count, heard.rate, chip_hz[index]);
        EXPECT_NEAR(cents_between(hz, chip_hz[index]) - font_cents, 0, 3)
            << "the font plays the plain note " << font_cents << " cents off";
    }
}

}  // namespace
