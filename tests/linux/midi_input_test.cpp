// veldran --midi-in, end to end: MIDI bytes made by mido (a MIDI library no
// one here wrote) written into a FIFO, as a MIDI keyboard's raw device
// delivers them, and MIDI files mido wrote; headless and in a terminal.
// What the program wrote to the chip, what the screen shows, what the WAV
// sounds, and when.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <math.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/another_user.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

namespace {

const std::string veldran = VELDRAN_BINARY;
const double limit_seconds = 60;

// Runs a few lines of Python with mido imported and returns what they print.
std::string with_mido(const std::string& script)
{
    std::string output;
    bool ran = run_for_output({VELDRAN_PYTHON_WITH_MIDO, "-c", "import mido, sys\n" + script}, {},
                              limit_seconds, output);
    EXPECT_TRUE(ran) << "python3 with mido could not run:\n" << script;
    return output;
}

// The wire bytes of mido messages, given as Python expressions.
std::string midi_bytes(const std::string& messages)
{
    std::string hex = with_mido("sys.stdout.write(bytes(sum((m.bytes() for m in [" + messages +
                                "]), [])).hex())");
    std::string bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16));
    return bytes;
}

// The write end of a FIFO that veldran reads, once veldran has opened it.
class fifo_writer {
public:
    explicit fifo_writer(const std::string& path) : path_(path) { mkfifo(path.c_str(), 0600); }
    ~fifo_writer() { close_it(); }

    bool open_when_read()
    {
        wait_until(limit_seconds, [&] {
            fd_ = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return fd_ >= 0;
        });
        return fd_ >= 0;
    }
    bool write_bytes(const std::string& bytes)
    {
        return fd_ >= 0 &&
               write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    }
    void close_it()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    std::string path_;
    int fd_ = -1;
};

// The bytes written to the sound generator after the start-up's four.
std::vector<std::string> sound_writes(const std::string& trace)
{
    std::vector<std::string> writes;
    for (const std::string& line : lines_of(trace))
        if (line.compare(0, 7, "out c0 ") == 0)
            writes.push_back(line.substr(7));
    if (writes.size() < 4)
        return {"too few writes"};
    return std::vector<std::string>(writes.begin() + 4, writes.end());
}

std::string screen_line(const std::string& screen, int row)
{
    std::vector<std::string> lines = lines_of(screen);
    return row < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(row)] : "";
}

double span_pitch(const wav_audio& audio, const sound_span& span)
{
    size_t trim = audio.rate / 20;
    return measure_pitch_hz(audio.samples.data() + span.begin + trim,
                            span.end - span.begin - 2 * trim, audio.rate);
}

TEST(midi_in_headless, notes_from_a_fifo_play_through_the_program)
{
    scratch_directory scratch;
    fifo_writer fifo(scratch.file("keyboard"));
    running_program program(veldran,
                            {"--headless", "--audio", "none", "--midi-in", scratch.file("keyboard"),
                             "--trace", scratch.file("trace"), "--wav", scratch.file("take.wav"),
                             "--screen", scratch.file("screen")});
    ASSERT_TRUE(fifo.open_when_read());
    // A4; A5 (an octave up, on another channel); its release; A3 (two
    // octaves down from there), released by velocity 0 in running status
    // with a clock byte inside, and again.
    ASSERT_TRUE(fifo.write_bytes(midi_bytes("mido.Message('note_on', note=69, velocity=100)")));
    sleep_seconds(0.4);
    ASSERT_TRUE(
        fifo.write_bytes(midi_bytes("mido.Message('note_on', note=81, velocity=100, channel=9)")));
    sleep_seconds(0.4);
    ASSERT_TRUE(fifo.write_bytes(midi_bytes("mido.Message('note_off', note=81)")));
    sleep_seconds(0.2);
    ASSERT_TRUE(fifo.write_bytes(midi_bytes("mido.Message('note_on', note=57, velocity=90)")));
    sleep_seconds(0.3);
    ASSERT_TRUE(fifo.write_bytes(std::string("\x39\xF8\x00", 3)));
    sleep_seconds(0.2);
    ASSERT_TRUE(fifo.write_bytes(midi_bytes("mido.Message('note_on', note=57, velocity=90)")));
    sleep_seconds(0.4);
    program.write_input("\x1b");
    program_run run = program.finish(limit_seconds);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;

    const std::vector<std::string> expected = {
        "8e", "0f", "90",  // A4: H, divider 254
        "8f", "07", "90",  // A5: X then H, 127
        "9f",              // its release: SPACE
        "8c", "1f", "90",  // A3: Z, Z, then H, 508
        "9f",              // velocity 0 in running status: SPACE
        "8c", "1f", "90",  // A3 again
        "9f",              // ESC
    };
    EXPECT_EQ(sound_writes(read_file(scratch.file("trace"))), expected);
    EXPECT_EQ(screen_line(read_file(scratch.file("screen")), 8).substr(0, 13), "  Octave: -1 ");

    wav_audio audio;
    std::string error;
    ASSERT_TRUE(read_wav(scratch.file("take.wav"), audio, error)) << error;
    std::vector<sound_span> spans = find_sounding_spans(audio.samples, audio.rate, 0.05, 0.05);
    const double pitches[] = {3579545.0 / 32 / 254, 3579545.0 / 32 / 127, 3579545.0 / 32 / 508,
                              3579545.0 / 32 / 508};
    // A4 and A5 run together; the releases part A5 from A3 and A3 from A3.
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_LT(
        fabs(cents_between(
            span_pitch(audio, {spans[0].begin, spans[0].begin + audio.rate * 3 / 10}), pitches[0])),
        5.0);
    EXPECT_LT(
        fabs(cents_between(span_pitch(audio, {spans[0].end - audio.rate * 3 / 10, spans[0].end}),
                           pitches[1])),
        5.0);
    EXPECT_LT(fabs(cents_between(span_pitch(audio, spans[1]), pitches[2])), 5.0);
    EXPECT_LT(fabs(cents_between(span_pitch(audio, spans[2]), pitches[3])), 5.0);
}

TEST(midi_in_headless, a_stream_that_ends_leaves_the_keyboard_playing)
{
    scratch_directory scratch;
    fifo_writer fifo(scratch.file("keyboard"));
    running_program program(veldran, {"--headless", "--audio", "none", "--midi-in",
                                      scratch.file("keyboard"), "--trace", scratch.file("trace")});
    ASSERT_TRUE(fifo.open_when_read());
    ASSERT_TRUE(fifo.write_bytes(midi_bytes("mido.Message('note_on', note=81, velocity=100)")));
    sleep_seconds(0.3);
    fifo.close_it();
    sleep_seconds(0.3);
    // The MIDI notes left the octave at +1, and the keys play there.
    program.write_input("k\x1b");
    program_run run = program.finish(limit_seconds);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_NE(run.standard_error.find("keyboard' has ended; the keyboard plays on"),
              std::string::npos)
        << run.standard_error;
    const std::vector<std::string> expected = {"8f", "07", "90", "8b", "06", "90", "9f"};
    EXPECT_EQ(sound_writes(read_file(scratch.file("trace"))), expected);
}

// A type 1 file with its tempo map in the first track and a change half
// way, at a division mido's default is not.
const char* const tune_script = R"(
f = mido.MidiFile(type=1, ticks_per_beat=384)
tempo = mido.MidiTrack(); notes = mido.MidiTrack(); f.tracks += [tempo, notes]
tempo.append(mido.MetaMessage('set_tempo', tempo=400000, time=0))
tempo.append(mido.MetaMessage('set_tempo', tempo=250000, time=768))
tempo.append(mido.MetaMessage('set_tempo', tempo=600000, time=384))
for i, n in enumerate([60, 64, 67, 72, 76, 79, 84]):
    notes.append(mido.Message('note_on', note=n, velocity=90, time=0 if i == 0 else 192 + 37 * i))
    notes.append(mido.Message('note_off', note=n, time=100))
notes.append(mido.MetaMessage('end_of_track', time=200))
f.save(sys.argv[1] if len(sys.argv) > 1 else PATH)
# Each note-on's time in seconds, by mido's own reckoning, then the end.
t = 0
for m in mido.MidiFile(PATH):
    t += m.time
    if m.type == 'note_on': print('%.6f' % t)
print('%.6f' % t)
)";

std::vector<double> make_tune(const std::string& path)
{
    std::string script = tune_script;
    script = "PATH = '" + path + "'\n" + script;
    std::vector<double> times;
    for (const std::string& line : lines_of(with_mido(script)))
        times.push_back(std::stod(line));
    return times;
}

// stopped: silent, and veldran stopped (SIGSTOP) for 0.8 s from 0.2 s into
// the tune, across its second and third notes, as a busy machine may hold
// it up: each note due meanwhile still starts at its own time.
enum class quiet_input { silent, empty, closed, stopped };

struct tune_case {
    const char* name;
    quiet_input input;
};

void PrintTo(const tune_case& c, std::ostream* out)
{
    *out << c.name;
}

// veldran run to its end with standard input as `input` says.
program_run run_with_quiet_input(const std::vector<std::string>& arguments, quiet_input input)
{
    // A setup with no standard input of its own still gets the test's pipe,
    // which stays open (silent) until it is ended.
    child_setup setup;
    if (input == quiet_input::closed)
        setup.closed_fds = {0};
    running_program program(veldran, arguments, setup);
    if (input == quiet_input::stopped) {
        sleep_seconds(0.2);
        program.send_signal(SIGSTOP);
        sleep_seconds(0.8);
        program.send_signal(SIGCONT);
    }
    if (input == quiet_input::empty)
        program.end_input();
    return program.finish(limit_seconds);
}

class midi_file_headless : public testing::TestWithParam<tune_case> {};

// Each note starts (its first divider byte) at the file's time, and the take
// ends a second after the last event, whatever standard input does, and
// however late veldran gets to a note.
TEST_P(midi_file_headless, plays_at_its_times_and_ends_a_second_after)
{
    scratch_directory scratch;
    std::vector<double> times = make_tune(scratch.file("tune.mid"));
    ASSERT_EQ(times.size(), 8u);
    std::vector<std::string> arguments = {"--headless",
                                          "--audio",
                                          "none",
                                          "--midi-in",
                                          scratch.file("tune.mid"),
                                          "--vgm",
                                          scratch.file("tune.vgm")};
    program_run run = run_with_quiet_input(arguments, GetParam().input);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;

    vgm_log log;
    std::string error;
    ASSERT_TRUE(read_vgm(scratch.file("tune.vgm"), log, error)) << error;
    std::vector<double> starts;
    for (size_t index = 4; index < log.writes.size(); ++index)
        if ((log.writes[index].value & 0xF0) == 0x80)
            starts.push_back(static_cast<double>(log.writes[index].time) / 44100.0);
    ASSERT_EQ(starts.size(), 7u);
    for (size_t index = 1; index < starts.size(); ++index)
        EXPECT_NEAR(starts[index] - starts[0], times[index] - times[0], 0.002) << "note " << index;
    double end = log.total_samples / 44100.0;
    EXPECT_GE(end - starts[0], times[7] - times[0] + 1.0 - 0.002);
    EXPECT_LE(end - starts[0], times[7] - times[0] + 1.0 + 0.1);
}

INSTANTIATE_TEST_SUITE_P(standard_input, midi_file_headless,
                         testing::Values(tune_case{"silent", quiet_input::silent},
                                         tune_case{"empty", quiet_input::empty},
                                         tune_case{"closed", quiet_input::closed},
                                         tune_case{"stopped_for_a_moment", quiet_input::stopped}),
                         case_name());

// A keyboard that never pauses (standard input always readable, here keys
// without a character code, which the program passes over) does not hold
// the file's notes back: they play, and its ESC ends the run.
TEST(midi_file_headless_busy_keyboard, plays_its_notes_and_ends)
{
    scratch_directory scratch;
    with_mido("f = mido.MidiFile(ticks_per_beat=1000); t = mido.MidiTrack(); f.tracks.append(t)\n"
              "t.append(mido.Message('note_on', note=72, velocity=90, time=600))\n"
              "t.append(mido.Message('note_off', note=72, time=200))\n"
              "f.save('" +
              scratch.file("tune.mid") + "')");
    child_setup setup;
    setup.stdin_fd = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(setup.stdin_fd, 0);
    running_program program(veldran,
                            {"--headless", "--audio", "none", "--midi-in", scratch.file("tune.mid"),
                             "--trace", scratch.file("trace")},
                            setup);
    close(setup.stdin_fd);
    program_run run = program.finish(limit_seconds);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exit_status, 0);
    const std::vector<std::string> expected = {"86", "0d", "90", "9f", "9f"};
    EXPECT_EQ(sound_writes(read_file(scratch.file("trace"))), expected);
}

// So does a MIDI stream's: what it sends plays.
TEST(midi_in_headless_busy_keyboard, plays_what_the_stream_sends)
{
    scratch_directory scratch;
    fifo_writer fifo(scratch.file("keyboard"));
    child_setup setup;
    setup.stdin_fd = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(setup.stdin_fd, 0);
    running_program program(veldran,
                            {"--headless", "--audio", "none", "--midi-in", scratch.file("keyboard"),
                             "--trace", scratch.file("trace")},
                            setup);
    close(setup.stdin_fd);
    ASSERT_TRUE(fifo.open_when_read());
    ASSERT_TRUE(fifo.write_bytes(midi_bytes("mido.Message('note_on', note=72, velocity=90)")));
    const std::vector<std::string> expected = {"86", "0d", "90"};
    EXPECT_TRUE(
        wait_until(10, [&] { return sound_writes(read_file(scratch.file("trace"))) == expected; }));
    program.send_signal(SIGTERM);
    program_run run = program.finish(limit_seconds);
    EXPECT_TRUE(run.ended);
}

class midi_file_beside_a_take : public testing::TestWithParam<tune_case> {};

// A take replayed and a MIDI file play together, each at its times, however
// standard input ends; the first of their ESCs ends the run.
TEST_P(midi_file_beside_a_take, both_play_at_their_times)
{
    scratch_directory scratch;
    // C5 from 0.3 s to 0.4 s: its ESC at 1.4 s.
    with_mido("f = mido.MidiFile(ticks_per_beat=1000); t = mido.MidiTrack(); f.tracks.append(t)\n"
              "t.append(mido.Message('note_on', note=72, velocity=90, time=600))\n"
              "t.append(mido.Message('note_off', note=72, time=200))\n"
              "f.save('" +
              scratch.file("tune.mid") + "')");
    // H at 0 and J at 0.6 s, the page's fragment: its ESC at 1.6 s.
    std::vector<std::string> arguments = {
        "--headless", "--audio",    "none",    "--midi-in",          scratch.file("tune.mid"),
        "--take",     "AQIAaNgEag", "--trace", scratch.file("trace")};
    program_run run = run_with_quiet_input(arguments, GetParam().input);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    // H, the file's C5 (K) and its end (SPACE), J, and the file's ESC.
    const std::vector<std::string> expected = {"8e", "0f", "90", "86", "0d", "90",
                                               "9f", "83", "0e", "90", "9f"};
    EXPECT_EQ(sound_writes(read_file(scratch.file("trace"))), expected);
}

INSTANTIATE_TEST_SUITE_P(standard_input, midi_file_beside_a_take,
                         testing::Values(tune_case{"silent", quiet_input::silent},
                                         tune_case{"empty", quiet_input::empty},
                                         tune_case{"closed", quiet_input::closed}),
                         case_name());

// A key typed ends the take but not the MIDI file, which hears the take's
// keys and the typed one: its A4 after the take's X (octave +1) needs a Z.
TEST(midi_file_beside_a_take, a_key_typed_ends_the_take_alone)
{
    scratch_directory scratch;
    with_mido("f = mido.MidiFile(ticks_per_beat=1000); t = mido.MidiTrack(); f.tracks.append(t)\n"
              "t.append(mido.Message('note_on', note=69, velocity=90, time=3000))\n"
              "t.append(mido.Message('note_off', note=69, time=200))\n"
              "f.save('" +
              scratch.file("tune.mid") + "')");
    // X at 0 and J at 1 s, the page's fragment.
    program_run run =
        run_program(veldran,
                    {"--headless", "--audio", "none", "--midi-in", scratch.file("tune.mid"),
                     "--take", "AQIAeOgHag", "--trace", scratch.file("trace")},
                    "k");
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    program_run typed = run_program(
        veldran, {"--headless", "--audio", "none", "--trace", scratch.file("typed")}, "xkzh \x1b");
    EXPECT_EQ(typed.exit_status, 0) << typed.standard_error;
    EXPECT_EQ(sound_writes(read_file(scratch.file("trace"))),
              sound_writes(read_file(scratch.file("typed"))));
}

struct output_case {
    const char* name;
    std::vector<std::string> options;  // followed by the MIDI file's name
};

void PrintTo(const output_case& c, std::ostream* out)
{
    *out << c.name;
}

class midi_file_as_an_output : public testing::TestWithParam<output_case> {};

// The file veldran plays from is never written: as an output too (by
// mistake, or through another name) it is refused, and kept.
TEST_P(midi_file_as_an_output, is_refused_and_kept)
{
    scratch_directory scratch;
    std::vector<double> times = make_tune(scratch.file("tune.mid"));
    ASSERT_FALSE(times.empty());
    std::string before = read_file(scratch.file("tune.mid"));
    ASSERT_EQ(symlink("tune.mid", scratch.file("link.mid").c_str()), 0);
    std::vector<std::string> arguments = {"--headless", "--audio", "none", "--midi-in",
                                          scratch.file("tune.mid")};
    for (const std::string& option : GetParam().options)
        arguments.push_back(option == "@" ? scratch.file("link.mid") : option);
    program_run run = run_program(veldran, arguments, "h\x1b");
    EXPECT_EQ(run.exit_status, 2);
    std::vector<std::string> lines = lines_of(run.standard_error);
    ASSERT_EQ(lines.size(), 1u) << run.standard_error;
    EXPECT_NE(lines[0].find("is the MIDI input"), std::string::npos) << lines[0];
    EXPECT_EQ(read_file(scratch.file("tune.mid")), before);
}

INSTANTIATE_TEST_SUITE_P(
    outputs, midi_file_as_an_output,
    testing::Values(output_case{"trace", {"--trace", "@"}},
                    output_case{"screen", {"--screen", "@"}},
                    output_case{"mid_with_overwrite", {"--overwrite", "--mid", "@"}},
                    output_case{"wav_with_overwrite", {"--overwrite", "--wav", "@"}}),
    case_name());

struct bad_case {
    const char* name;
    std::string content;  // written to the file named; "<dir>" a directory, "<none>" nothing
    const char* fault;    // in the one line
};

void PrintTo(const bad_case& c, std::ostream* out)
{
    *out << c.name;
}

std::string track(const std::string& events, uint32_t length)
{
    std::string chunk = "MTrk";
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk += static_cast<char>(length >> shift);
    return chunk + events;
}

std::string track(const std::string& events)
{
    return track(events, static_cast<uint32_t>(events.size()));
}

const std::string type_0_header = std::string("MThd\0\0\0\6\0\0\0\1\1\xE0", 14);

class bad_midi_input : public testing::TestWithParam<bad_case> {};

// One line naming the file and what is wrong, status 2, and no recording.
TEST_P(bad_midi_input, is_refused_before_any_recording)
{
    const bad_case& c = GetParam();
    scratch_directory scratch;
    std::string source = scratch.file("source.mid");
    if (c.content == "<dir>")
        mkdir(source.c_str(), 0700);
    else if (c.content != "<none>") {
        FILE* file = fopen(source.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        fwrite(c.content.data(), 1, c.content.size(), file);
        fclose(file);
    }
    program_run run = run_program(veldran,
                                  {"--headless", "--audio", "none", "--midi-in", source, "--wav",
                                   scratch.file("take.wav"), "--vgm", scratch.file("take.vgm")},
                                  "h\x1b");
    EXPECT_EQ(run.exit_status, 2);
    std::vector<std::string> lines = lines_of(run.standard_error);
    ASSERT_EQ(lines.size(), 1u) << run.standard_error;
    EXPECT_NE(lines[0].find("'" + source + "'"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(c.fault), std::string::npos) << lines[0];
    EXPECT_NE(access(scratch.file("take.wav").c_str(), F_OK), 0);
    EXPECT_NE(access(scratch.file("take.vgm").c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(
    sources, bad_midi_input,
    testing::Values(bad_case{"missing", "<none>", "No such file or directory"},
                    bad_case{"directory", "<dir>", "Is a directory"},
                    bad_case{"neither_stream_nor_file", "a shopping list\n",
                             "neither a MIDI device, a stream nor a MIDI file"},
                    bad_case{"empty_file", "", "neither a MIDI device, a stream nor a MIDI file"},
                    bad_case{"header_cut_short", "MThd\0\0\0", "its header is too short"},
                    bad_case{"track_cut_short", type_0_header + track(std::string("\0\x90\x3C", 3)),
                             "track 1 is cut short"},
                    bad_case{"bad_chunk_length",
                             type_0_header + track(std::string("\0\xFF\x2F\0", 4), 0x10000000),
                             "a chunk's length runs past the end"},
                    bad_case{"running_status_at_the_start",
                             type_0_header + track(std::string("\0\x3C\x64\0\xFF\x2F\0", 7)),
                             "running status"},
                    // The longest deltas at one tick a beat: 2^28 half seconds.
                    bad_case{"huge_deltas",
                             std::string("MThd\0\0\0\6\0\0\0\1\0\1", 14) +
                                 track(std::string("\xFF\xFF\xFF\x7F\x90\x3C\x64\0\xFF\x2F\0", 11)),
                             "past a day"},
                    bad_case{"smpte",
                             std::string("MThd\0\0\0\6\0\0\0\1\xE7\x28", 14) +
                                 track(std::string("\0\xFF\x2F\0", 4)),
                             "SMPTE"}),
    case_name());

// Standard input carries the keys: as the MIDI source too (a pipe of a
// MIDI file into /dev/stdin) its bytes would go to both, so it is refused.
TEST(bad_midi_input_standard_input, is_refused_before_any_recording)
{
    scratch_directory scratch;
    program_run run = run_program(veldran,
                                  {"--headless", "--audio", "none", "--midi-in", "/dev/stdin",
                                   "--wav", scratch.file("take.wav")},
                                  "h\x1b");
    EXPECT_EQ(run.exit_status, 2);
    std::vector<std::string> lines = lines_of(run.standard_error);
    ASSERT_EQ(lines.size(), 1u) << run.standard_error;
    EXPECT_NE(lines[0].find("'/dev/stdin'"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("it is standard input"), std::string::npos) << lines[0];
    EXPECT_NE(access(scratch.file("take.wav").c_str(), F_OK), 0);
}

// Run just before exec, in the child: async-signal-safe calls only.
void become_nobody()
{
    if (setgroups(0, nullptr) != 0 || setgid(nobody_gid) != 0 || setuid(nobody_uid) != 0)
        _exit(126);
}

// A MIDI device is its group's (audio, on Debian); a user outside it is
// told what to do.
TEST(bad_midi_input_permission, names_the_audio_group)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to run veldran as another user";
    scratch_directory scratch;
    std::string error;
    std::string program = copy_for_another_user(scratch, veldran, nobody_uid, nobody_gid, error);
    if (program.empty())
        GTEST_SKIP() << error;
    std::string device = scratch.file("midiC1D0");
    ASSERT_EQ(mkfifo(device.c_str(), 0600), 0);
    child_setup setup;
    setup.before_exec = become_nobody;
    running_program veldran_as_nobody(
        program,
        {"--headless", "--audio", "none", "--midi-in", device, "--wav", scratch.file("take.wav")},
        setup);
    program_run run = veldran_as_nobody.finish(limit_seconds);
    EXPECT_EQ(run.exit_status, 2);
    std::vector<std::string> lines = lines_of(run.standard_error);
    ASSERT_EQ(lines.size(), 1u) << run.standard_error;
    EXPECT_NE(lines[0].find("'" + device + "': Permission denied"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("the 'audio' group"), std::string::npos) << lines[0];
    EXPECT_NE(access(scratch.file("take.wav").c_str(), F_OK), 0);
}

TEST(midi_in_list, says_why_there_is_none)
{
    struct stat devices;
    if (stat("/dev/snd", &devices) == 0)
        GTEST_SKIP() << "this machine has /dev/snd";
    program_run run = run_program(veldran, {"--midi-in", "list"}, "");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.standard_output, "");
    EXPECT_NE(run.standard_error.find("/dev/snd does not exist"), std::string::npos)
        << run.standard_error;
}

// In the terminal: notes from the FIFO and keys typed, in the order they
// came, and each knows where the other left the octave.
TEST(midi_in_terminal, plays_from_a_fifo_and_the_keyboard_together)
{
    scratch_directory scratch;
    fifo_writer fifo(scratch.file("keyboard"));
    int terminal = -1, program_side = -1;
    ASSERT_TRUE(open_pseudo_terminal(30, 80, terminal, program_side));
    child_setup setup;
    setup.stdin_fd = program_side;
    setup.stdout_fd = program_side;
    setup.environment = {"VELDRAN_KEYS="};
    auto program = std::make_unique<running_program>(
        veldran,
        std::vector<std::string>{"--audio", "none", "--midi-in", scratch.file("keyboard"),
                                 "--trace", scratch.file("trace")},
        setup);
    close(program_side);
    std::string shown;
    ASSERT_TRUE(wait_to_see_on_terminal(terminal, shown, "Octave: +0", limit_seconds)) << shown;
    ASSERT_TRUE(fifo.open_when_read());
    // The screen is redrawn where it changed, so the trace shows each step.
    auto played = [&](size_t writes) {
        return wait_until(limit_seconds, [&] {
            read_terminal_output(terminal, shown);
            return sound_writes(read_file(scratch.file("trace"))).size() >= writes;
        });
    };
    ASSERT_TRUE(fifo.write_bytes(midi_bytes("mido.Message('note_on', note=81, velocity=100)")));
    ASSERT_TRUE(played(3));
    ASSERT_TRUE(type_on_terminal(terminal, "zk"));
    ASSERT_TRUE(played(6));
    // At 0, where the typed Z left it, A4 is H alone.
    ASSERT_TRUE(fifo.write_bytes(midi_bytes("mido.Message('note_on', note=69, velocity=100)")));
    ASSERT_TRUE(played(9));
    ASSERT_TRUE(type_on_terminal(terminal, "\x1b"));
    wait_to_see_on_terminal(terminal, shown, "\x1b[?1049l", limit_seconds);
    program_run run = program->finish(limit_seconds);
    close(terminal);
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    const std::vector<std::string> expected = {"8f", "07", "90", "86", "0d",
                                               "90", "8e", "0f", "90", "9f"};
    EXPECT_EQ(sound_writes(read_file(scratch.file("trace"))), expected);
}

}  // namespace
