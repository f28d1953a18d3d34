// VELDRAN.COM in DOSBox's PCjr machine, played with real key presses: what
// sounds (DOSBox's own wave capture), what the screen holds afterwards, how
// the program ends, and whether it plays the notes veldran plays on the host.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dos/dosbox_session.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/child_process.h"
#include "tests/support/help_screen.h"
#include "tests/support/note_rules.h"
#include "tests/support/run_program.h"

namespace {

const double pitch_tolerance = 0.003;  // 0.3 %
const double sounding_threshold = 0.01;
const double shortest_note_seconds = 0.2;

// The notes go through every kind of octave: the base octave, two up, the
// lowest (where the divider is held at 1023) and one down; each is followed
// by SPACE, so every note stands alone between silences.  q and F1 play
// nothing.  divider: the note that must sound, 0 for keys that play none.
struct scripted_key {
    key_step step;
    uint16_t divider;
};
const scripted_key script[] = {
    {{"h", 'h', 0.8}, 254},                                  // A, octave 0: 440.4 Hz
    {{"space", ' ', 0.5}, 0}, {{"shift+a", 'A', 0.8}, 428},  // upper case plays as lower case does
    {{"space", ' ', 0.3}, 0}, {{"q", 'q', 0.3}, 0},
    {{"F1", 0x00, 0.3}, 0},   {{"x", 'x', 0.2}, 0},
    {{"x", 'x', 0.2}, 0},     {{"l", 'l', 0.8}, 47},  // 190 >> 2 at +2: 2380 Hz
    {{"space", ' ', 0.5}, 0}, {{"z", 'z', 0.2}, 0},
    {{"z", 'z', 0.2}, 0},     {{"z", 'z', 0.2}, 0},
    {{"z", 'z', 0.2}, 0},     {{"z", 'z', 0.2}, 0},  // -3
    {{"w", 'w', 0.8}, 1023},                         // 404 << 3, held at 1023: 109.3 Hz
    {{"space", ' ', 0.5}, 0}, {{"x", 'x', 0.2}, 0},
    {{"x", 'x', 0.2}, 0},    // -1, which the screen then shows
    {{"j", 'j', 0.8}, 454},  // 227 << 1: 246.4 Hz
    {{"space", ' ', 0.6}, 0},
};

std::vector<key_step> script_steps()
{
    std::vector<key_step> steps;
    for (const scripted_key& key : script)
        steps.push_back(key.step);
    return steps;
}

std::vector<uint16_t> scripted_dividers()
{
    std::vector<uint16_t> dividers;
    for (const scripted_key& key : script)
        if (key.divider != 0)
            dividers.push_back(key.divider);
    return dividers;
}

// One DOSBox run serves every test of this process.  Memory is filled
// before VELDRAN.COM loads, so a program that does not clear its own
// variables plays and shows garbage; and the BIOS's teletype loses BP, as
// some real PCs' does, so one that trusts BP to it goes wrong.
const dosbox_outcome& dosbox_run()
{
    static const dosbox_outcome outcome = run_in_dosbox(
        VELDRAN_COM_PATH, {LOSESBP_COM_PATH, FILLMEM_COM_PATH, DUMPSCR_COM_PATH}, script_steps());
    return outcome;
}

struct measured_note {
    sound_span span;
    double hz;
};

// Each stretch of sound and its pitch, measured away from its edges.
std::vector<measured_note> measure_notes(const wav_audio& audio)
{
    std::vector<measured_note> notes;
    for (const sound_span& span : find_sounding_spans(audio.samples, audio.rate, sounding_threshold,
                                                      shortest_note_seconds)) {
        size_t margin = (span.end - span.begin) / 10;
        notes.push_back({span, measure_pitch_hz(audio.samples.data() + span.begin + margin,
                                                span.end - span.begin - 2 * margin, audio.rate)});
    }
    return notes;
}

#define ASSERT_DOSBOX_RAN(outcome) ASSERT_EQ((outcome).error, "") << "DOSBox run failed"

// The notes DOSBox captured are these dividers, one each and in order.
void expect_notes_of(const std::vector<uint16_t>& dividers, const char* source)
{
    const dosbox_outcome& run = dosbox_run();
    ASSERT_DOSBOX_RAN(run);
    std::vector<measured_note> notes = measure_notes(run.capture);
    ASSERT_EQ(notes.size(), dividers.size()) << "separate notes in the capture and in " << source;
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_NEAR(notes[i].hz / tone_hz(dividers[i]), 1.0, pitch_tolerance)
            << "note " << i << ": " << source << " has divider " << dividers[i] << " ("
            << tone_hz(dividers[i]) << " Hz), VELDRAN.COM sounded " << notes[i].hz << " Hz";
}

TEST(dos_keyboard, notes_sound_at_their_pitch_in_every_octave)
{
    expect_notes_of(scripted_dividers(), "the key script");
}

TEST(dos_keyboard, space_silences_the_note)
{
    const dosbox_outcome& run = dosbox_run();
    ASSERT_DOSBOX_RAN(run);
    const std::vector<double>& samples = run.capture.samples;
    std::vector<measured_note> notes = measure_notes(run.capture);
    ASSERT_EQ(notes.size(), scripted_dividers().size());

    // Silence before the first note (start-up leaves the chip silent),
    // between notes and after the last, with 10 ms left out at each edge
    // where a note's own window ends.
    size_t edge = run.capture.rate / 100;
    std::vector<sound_span> gaps;
    gaps.push_back({0, notes.front().span.begin});
    for (size_t i = 0; i + 1 < notes.size(); ++i)
        gaps.push_back({notes[i].span.end, notes[i + 1].span.begin});
    gaps.push_back({notes.back().span.end, samples.size()});
    for (const sound_span& gap : gaps) {
        ASSERT_GT(gap.end, gap.begin + 2 * edge + run.capture.rate / 10)
            << "a silence of at least 0.1 s at sample " << gap.begin;
        EXPECT_LT(rms_level(samples.data() + gap.begin + edge, gap.end - gap.begin - 2 * edge),
                  0.001)
            << "sound in the silence from sample " << gap.begin;
    }
}

// Every test here is worth as much as this: otherwise DOSBox's BIOS, which
// keeps BP, stands in for the ones that do not.
TEST(dos_keyboard, runs_on_a_bios_whose_teletype_loses_bp)
{
    const dosbox_outcome& run = dosbox_run();
    ASSERT_DOSBOX_RAN(run);
    EXPECT_TRUE(run.bios_loses_bp) << "the resident helper's teletype kept BP in its own trial";
}

TEST(dos_keyboard, esc_returns_to_dos_with_status_zero)
{
    const dosbox_outcome& run = dosbox_run();
    ASSERT_DOSBOX_RAN(run);
    EXPECT_TRUE(run.program_ended) << "the batch file did not go on after the program";
    EXPECT_TRUE(run.status_zero) << "errorlevel after ESC was not 0";
}

TEST(dos_keyboard, screen_holds_help_and_indicator)
{
    const dosbox_outcome& run = dosbox_run();
    ASSERT_DOSBOX_RAN(run);
    const size_t columns = 80, rows = 25;
    ASSERT_EQ(run.screen.size(), columns * rows * 2 + 2) << "SCREEN.DMP";

    // The script leaves the octave at -1.
    std::vector<std::string> expected = expected_screen_rows("-1");
    for (size_t row = 0; row < rows; ++row) {
        std::string text;
        for (size_t column = 0; column < columns; ++column) {
            size_t cell = 2 * (row * columns + column);
            text += static_cast<char>(run.screen[cell]);
            EXPECT_EQ(run.screen[cell + 1], 7)
                << "attribute at row " << row << ", column " << column;
        }
        text.erase(text.find_last_not_of(' ') + 1);
        EXPECT_EQ(text, expected[row]) << "row " << row;
    }
    EXPECT_EQ(run.screen[columns * rows * 2], 8) << "cursor row";
    EXPECT_EQ(run.screen[columns * rows * 2 + 1], 13) << "cursor column";
}

// Runs veldran --headless with the script's keys and ESC on standard input;
// paced, the keys come as far apart in time as they were pressed in DOSBox.
int run_headless(const std::vector<std::string>& options, bool paced)
{
    std::vector<std::string> arguments = {"--headless", "--audio", "none"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    running_program veldran(VELDRAN_PATH, arguments);
    if (!veldran.start_error().empty()) {
        ADD_FAILURE() << veldran.start_error();
        return -1;
    }
    bool written = true;
    for (const scripted_key& key : script) {
        written = written && veldran.write_input(std::string(1, static_cast<char>(key.step.code)));
        if (paced)
            sleep_seconds(key.step.hold_seconds);
    }
    written = written && veldran.write_input("\x1b");
    veldran.end_input();
    program_run run = veldran.finish(60);
    if (!run.ended) {
        ADD_FAILURE() << "veldran --headless did not end after ESC";
        return -1;
    }
    EXPECT_TRUE(written) << "veldran stopped reading its keys";
    return run.killed_by_signal ? -1 : run.exit_status;
}

// The dividers of the notes a trace plays: each channel 0 divider byte
// (1000 dddd) and the continuation byte after it.
std::vector<uint16_t> traced_dividers(const std::string& path)
{
    std::vector<uint8_t> writes;
    std::ifstream in(path);
    std::string direction, port;
    unsigned value;
    while (in >> direction >> port >> std::hex >> value >> std::dec)
        if (direction == "out" && port == "c0")
            writes.push_back(static_cast<uint8_t>(value));
    std::vector<uint16_t> dividers;
    for (size_t i = 0; i + 1 < writes.size(); ++i)
        if ((writes[i] & 0xF0) == 0x80)
            dividers.push_back(
                static_cast<uint16_t>((writes[i] & 0x0F) | (writes[i + 1] & 0x3F) << 4));
    return dividers;
}

TEST(dos_matches_headless, same_notes_as_the_trace)
{
    scratch_directory scratch;
    std::string trace = scratch.file("trace.txt");
    int status = run_headless({"--trace", trace}, false);
    std::vector<uint16_t> dividers = traced_dividers(trace);
    ASSERT_EQ(status, 0) << "veldran --headless --trace";
    expect_notes_of(dividers, "veldran's trace");
}

TEST(dos_matches_headless, same_notes_as_the_recorded_wav)
{
    scratch_directory scratch;
    std::string wav_path = scratch.file("notes.wav");
    int status = run_headless({"--wav", wav_path}, true);
    wav_audio recorded;
    std::string error;
    bool read = read_wav(wav_path, recorded, error);
    ASSERT_EQ(status, 0) << "veldran --headless --wav";
    ASSERT_TRUE(read) << "veldran --headless --wav: " << error;
    std::vector<measured_note> host_notes = measure_notes(recorded);

    const dosbox_outcome& run = dosbox_run();
    ASSERT_DOSBOX_RAN(run);
    std::vector<measured_note> dos_notes = measure_notes(run.capture);
    ASSERT_EQ(dos_notes.size(), host_notes.size()) << "notes in DOSBox and in veldran's WAV";
    for (size_t i = 0; i < dos_notes.size(); ++i)
        EXPECT_NEAR(dos_notes[i].hz / host_notes[i].hz, 1.0, pitch_tolerance)
            << "note " << i << ": veldran " << host_notes[i].hz << " Hz, VELDRAN.COM "
            << dos_notes[i].hz << " Hz";
}

}  // namespace
