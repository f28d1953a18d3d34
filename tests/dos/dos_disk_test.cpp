// veldran.img, the floppy for the PCjr: a 360 KB DOS disk holding exactly
// the built VELDRAN.COM and its README.TXT, read back with mtools; and
// VELDRAN.COM started from it as drive A: in DOSBox's PCjr machine.
#include <stdint.h>

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/dos/dosbox_session.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/child_process.h"
#include "tests/support/help_screen.h"
#include "tests/support/note_rules.h"
#include "tests/support/scratch_directory.h"

namespace {

unsigned little_endian(const std::string& bytes, size_t at, size_t size)
{
    unsigned value = 0;
    for (size_t i = size; i-- > 0;)
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// mtools on the image, with its answer.
std::string mtools(std::vector<std::string> arguments)
{
    child_setup setup;
    setup.environment = {"MTOOLS_SKIP_CHECK=1"};
    std::string output;
    EXPECT_TRUE(run_for_output(arguments, setup, 30, output)) << arguments[0] << " failed";
    return output;
}

// The PCjr's drive reads the IBM 5.25" double-sided format and DOS 2.10
// knows the disk by it: 40 tracks of 9 sectors of 512 bytes on each of two
// sides, media byte FD, FAT12 with clusters of two sectors, as the boot
// sector's parameter block says and the FAT's first byte repeats.
TEST(dos_disk, is_a_360_kb_pcjr_floppy)
{
    std::string image = read_file(VELDRAN_IMG_PATH);
    ASSERT_EQ(image.size(), 368640u);
    struct field {
        const char* name;
        size_t at, size;
        unsigned value;
    };
    const field fields[] = {
        {"bytes per sector", 11, 2, 512}, {"sectors per cluster", 13, 1, 2},
        {"reserved sectors", 14, 2, 1},   {"FATs", 16, 1, 2},
        {"root entries", 17, 2, 112},     {"sectors", 19, 2, 720},
        {"media", 21, 1, 0xFD},           {"sectors per FAT", 22, 2, 2},
        {"sectors per track", 24, 2, 9},  {"sides", 26, 2, 2},
    };
    for (const field& f : fields)
        EXPECT_EQ(little_endian(image, f.at, f.size), f.value) << f.name;
    EXPECT_EQ(little_endian(image, 512, 1), 0xFDu) << "the FAT's media byte";
    EXPECT_EQ(little_endian(image, 510, 2), 0xAA55u) << "boot sector signature";
}

TEST(dos_disk, holds_the_built_program_and_a_readme)
{
    std::string listing = mtools({"mdir", "-b", "-i", VELDRAN_IMG_PATH, "::"});
    EXPECT_EQ(listing, "::/VELDRAN.COM\n::/README.TXT\n");

    scratch_directory scratch;
    mtools({"mcopy", "-n", "-i", VELDRAN_IMG_PATH, "::VELDRAN.COM", "::README.TXT", scratch.path});
    std::string program = read_file(scratch.file("VELDRAN.COM"));
    std::string built = read_file(VELDRAN_COM_PATH);
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(program == built) << "VELDRAN.COM on the disk (" << program.size()
                                  << " bytes) is not the one built (" << built.size() << ")";

    // DOS's line ends, lines that fit its 80 columns, and what to know first;
    // after the last line may come DOS's end-of-text mark, Ctrl+Z.
    std::string readme = read_file(scratch.file("README.TXT"));
    if (!readme.empty() && readme.back() == '\x1A')
        readme.pop_back();
    ASSERT_GE(readme.size(), 2u);
    EXPECT_EQ(readme.substr(readme.size() - 2), "\r\n");
    std::istringstream lines(readme);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        ASSERT_FALSE(line.empty()) << "line " << number << " ends in a bare LF";
        EXPECT_EQ(line.back(), '\r') << "line " << number << " ends in a bare LF";
        EXPECT_LE(line.size(), 80u) << "line " << number;
        EXPECT_EQ(line.find('\r'), line.size() - 1) << "a bare CR in line " << number;
    }
    for (const char* says : {"PC-DOS 2.10", "A:VELDRAN", "ESC"})
        EXPECT_NE(readme.find(says), std::string::npos) << "README.TXT does not say " << says;
}

// From drive A:, as a user with the disk starts it: the help screen, and
// one note at its pitch.
TEST(dos_disk, runs_from_drive_a_in_the_pcjr)
{
    const std::vector<key_step> keys = {{"h", 'h', 0.8}, {"space", ' ', 0.5}};
    dosbox_outcome run = run_disk_in_dosbox(
        VELDRAN_IMG_PATH, {LOSESBP_COM_PATH, FILLMEM_COM_PATH, DUMPSCR_COM_PATH}, keys);
    ASSERT_EQ(run.error, "") << "DOSBox run failed";
    EXPECT_TRUE(run.program_ended && run.status_zero) << "A:VELDRAN.COM did not end with status 0";

    const size_t columns = 80, rows = 25;
    ASSERT_EQ(run.screen.size(), columns * rows * 2 + 2) << "SCREEN.DMP";
    std::vector<std::string> expected = expected_screen_rows("+0");
    for (size_t row = 0; row < rows; ++row) {
        std::string text;
        for (size_t column = 0; column < columns; ++column)
            text += static_cast<char>(run.screen[2 * (row * columns + column)]);
        text.erase(text.find_last_not_of(' ') + 1);
        EXPECT_EQ(text, expected[row]) << "row " << row;
    }

    // h: the A above middle C, divider 254.
    std::vector<sound_span> notes =
        find_sounding_spans(run.capture.samples, run.capture.rate, 0.01, 0.2);
    ASSERT_EQ(notes.size(), 1u) << "notes in the capture";
    size_t margin = (notes[0].end - notes[0].begin) / 10;
    double hz = measure_pitch_hz(run.capture.samples.data() + notes[0].begin + margin,
                                 notes[0].end - notes[0].begin - 2 * margin, run.capture.rate);
    EXPECT_NEAR(hz / tone_hz(254), 1.0, 0.003) << hz << " Hz";
}

}  // namespace
