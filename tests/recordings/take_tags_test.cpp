// --title and --author, end to end: a take recorded headless in every
// format, its tags read back by players and libraries no one here wrote
// (mediainfo for the WAV's LIST INFO, libgme for the VGM's GD3, mido for
// the MIDI file's track name and text), UTF-8 and GD3's length included.
#include <gtest/gtest.h>

#include <gme/gme.h>

#include <string>
#include <vector>

#include "platform/version.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"

namespace {

const std::string veldran = VELDRAN_BINARY;
const std::string tool = "veldran " VELDRAN_VERSION;

struct tag_case {
    const char* name;
    std::vector<std::string> options;
    std::string title;  // as the WAV and MIDI files hold it
    std::string author;
    std::string gd3_title;  // as the VGM's tag holds it (UTF-8 here)
    std::string wav_title;  // empty: no LIST INFO at all
};
void PrintTo(const tag_case& c, std::ostream* out)
{
    *out << c.name;
}

const std::string long_title(300, 'a');

// What a reader that takes each byte as Latin-1 shows, put back as bytes:
// mediainfo and mido read these texts so.
std::string bytes_of_latin1(const std::string& utf8)
{
    std::string bytes;
    for (size_t at = 0; at < utf8.size(); ++at) {
        unsigned char lead = static_cast<unsigned char>(utf8[at]);
        if (lead < 0x80 || at + 1 == utf8.size()) {
            bytes += utf8[at];
        } else {
            bytes += static_cast<char>((lead & 0x03) << 6 | (utf8[at + 1] & 0x3F));
            ++at;
        }
    }
    return bytes;
}

class take_tags : public testing::TestWithParam<tag_case> {};

TEST_P(take_tags, are_read_back_by_other_software)
{
    const tag_case& c = GetParam();
    scratch_directory directory;
    std::string wav = directory.file("take.wav"), vgm = directory.file("take.vgm"),
                mid = directory.file("take.mid");
    std::vector<std::string> arguments = {"--headless", "--audio", "none",  "--wav", wav,
                                          "--vgm",      vgm,       "--mid", mid};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    program_run run = run_program(veldran, arguments, "h\x1b");
    ASSERT_EQ(run.exit_status, 0) << run.standard_error;

    wav_audio audio;
    std::string error;
    ASSERT_TRUE(read_wav(wav, audio, error)) << error;
    EXPECT_GT(audio.samples.size(), 0u);
    std::string shown;
    ASSERT_TRUE(
        run_for_output({"mediainfo", "--Inform=General;%Title%|%Director%", wav}, {}, 30, shown));
    if (shown.back() == '\n')
        shown.pop_back();
    // mediainfo shows INAM as the title and IART as the director.
    EXPECT_EQ(bytes_of_latin1(shown), c.wav_title.empty() ? "|" : c.wav_title + "|" + c.author);

    ASSERT_TRUE(run_for_output(
        {VELDRAN_DEBIAN_PYTHON, "-c",
         "import mido, sys\n"
         "track = mido.MidiFile(sys.argv[1]).tracks[0]\n"
         "texts = [m for m in track if m.type in ('track_name', 'text')]\n"
         "sys.stdout.buffer.write((texts[0].name + '|' + texts[1].text).encode('latin1'))\n",
         mid},
        {}, 30, shown));
    EXPECT_EQ(shown, c.title + "|" + c.author);

    vgm_log log;
    ASSERT_TRUE(read_vgm(vgm, log, error)) << error;
    ASSERT_EQ(log.tag.size(), 11u);
    EXPECT_EQ(log.tag[0], c.gd3_title);
    EXPECT_EQ(log.tag[6], c.author);
    EXPECT_EQ(log.tag[9], tool) << "the tool that made the file stays veldran";
    // libgme shows each UTF-16 unit as one byte; ASCII comes through as is.
    std::vector<unsigned char> bytes;
    for (char byte : read_file(vgm))
        bytes.push_back(static_cast<unsigned char>(byte));
    Music_Emu* player = nullptr;
    ASSERT_EQ(gme_open_data(bytes.data(), static_cast<long>(bytes.size()), &player, 44100),
              nullptr);
    gme_info_t* info = nullptr;
    EXPECT_EQ(gme_track_info(player, &info, 0), nullptr);
    if (info && c.gd3_title.find_first_of("\x80\xff") == std::string::npos) {
        EXPECT_EQ(info->song, c.gd3_title);
        EXPECT_EQ(info->author, c.author);
    }
    gme_free_info(info);
    gme_delete(player);
}

INSTANTIATE_TEST_SUITE_P(
    cases, take_tags,
    testing::Values(
        tag_case{"the_defaults_name_the_file_and_veldran", {}, "take", tool, "take", ""},
        tag_case{"a_title_and_an_author",
                 {"--title", "Night Train", "--author", "Ada Lovelace"},
                 "Night Train",
                 "Ada Lovelace",
                 "Night Train",
                 "Night Train"},
        tag_case{"an_author_alone_keeps_the_title_from_the_name",
                 {"--author=Ada"},
                 "take",
                 "Ada",
                 "take",
                 "take"},
        tag_case{
            "utf8_beyond_the_basic_plane",
            {"--title", "\xc3\x89tude \xe6\x9b\xb2 \xf0\x9f\x98\x80", "--author", "Zo\xc3\xab"},
            "\xc3\x89tude \xe6\x9b\xb2 \xf0\x9f\x98\x80",
            "Zo\xc3\xab",
            "\xc3\x89tude \xe6\x9b\xb2 \xf0\x9f\x98\x80",
            "\xc3\x89tude \xe6\x9b\xb2 \xf0\x9f\x98\x80"},
        tag_case{"a_title_past_gd3s_255_units_is_cut_there_alone",
                 {"--title", long_title},
                 long_title,
                 tool,
                 long_title.substr(0, 255),
                 long_title}),
    case_name());

}  // namespace
