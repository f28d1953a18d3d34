// The WAV and VGM recorders, read back with independent parsers.
#include <gtest/gtest.h>

#include <vector>

#include "pcjr/record/recording_formats.h"
#include "pcjr/record/vgm_recorder.h"
#include "pcjr/record/wav_recorder.h"
#include "pcjr/record/wav_recording.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/case_name.h"
#include "tests/support/memory_sink.h"

namespace {

TEST(wav_recorder, reads_back_as_the_samples_it_was_given)
{
    memory_sink sink;
    wav_recorder wav;
    wav.start(sink, 44100);
    std::vector<int16_t> samples;
    for (int i = 0; i < 5000; ++i)
        samples.push_back(static_cast<int16_t>((i * 7919) % 65536 - 32768));
    // In pieces of awkward sizes, as the renderer hands them over.
    wav.add(samples.data(), 1);
    wav.add(samples.data() + 1, 2999);
    wav.add(samples.data() + 3000, 2000);
    wav.finish();
    wav.finish();

    wav_audio audio;
    std::string error;
    ASSERT_TRUE(parse_wav(sink.bytes, audio, error)) << error;
    EXPECT_EQ(audio.rate, 44100u);
    EXPECT_EQ(audio.channels, 1);
    ASSERT_EQ(audio.samples.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ(audio.samples[i], samples[i] / 32768.0) << i;
    EXPECT_EQ(wav.samples_written(), samples.size());
}

TEST(wav_recorder, an_empty_recording_is_still_a_valid_file)
{
    memory_sink sink;
    wav_recorder wav;
    wav.start(sink, 48000);
    wav.finish();
    wav_audio audio;
    std::string error;
    ASSERT_TRUE(parse_wav(sink.bytes, audio, error)) << error;
    EXPECT_TRUE(audio.samples.empty());
    EXPECT_EQ(sink.bytes.size(), wav_header_bytes);
}

struct timed_byte {
    uint64_t time_ns;
    uint8_t value;
};

struct vgm_case {
    const char* name;
    std::vector<timed_byte> writes;
    uint64_t end_ns;
};

void PrintTo(const vgm_case& c, std::ostream* out)
{
    *out << c.name;
}

class vgm_recorder_log : public testing::TestWithParam<vgm_case> {};

uint64_t samples_at(uint64_t ns)
{
    return ns * 44100 / 1000000000u;
}

TEST_P(vgm_recorder_log, reads_back_as_the_same_writes_at_the_same_times)
{
    const vgm_case& c = GetParam();
    memory_sink sink;
    vgm_recorder vgm;
    vgm.start(sink);
    for (const timed_byte& write : c.writes)
        vgm.write(write.value, write.time_ns);
    vgm.finish(c.end_ns);
    vgm.finish(c.end_ns + 1000000000);  // a second finish changes nothing

    vgm_log log;
    std::string error;
    ASSERT_TRUE(parse_vgm(sink.bytes, log, error)) << error;
    EXPECT_EQ(log.version, 0x151u);
    EXPECT_EQ(log.sn76489_clock, 3579545u);
    EXPECT_EQ(log.noise_feedback, 0x0006);
    EXPECT_EQ(log.shift_width, 16);
    EXPECT_EQ(log.flags, 0x05);
    EXPECT_EQ(log.loop_offset, 0u);
    EXPECT_EQ(log.total_samples, samples_at(c.end_ns));
    ASSERT_EQ(log.writes.size(), c.writes.size());
    for (size_t i = 0; i < c.writes.size(); ++i) {
        EXPECT_EQ(log.writes[i].value, c.writes[i].value) << i;
        EXPECT_EQ(log.writes[i].time, samples_at(c.writes[i].time_ns)) << i;
    }
}

const uint64_t ms = 1000000;

// The first moment that is `samples` into the log.
constexpr uint64_t at_sample(uint64_t samples)
{
    return (samples * 1000000000u + 44099) / 44100;
}

INSTANTIATE_TEST_SUITE_P(
    writes, vgm_recorder_log,
    testing::Values(
        vgm_case{"nothing_written", {}, 0},
        vgm_case{"start_up_and_a_note",
                 {{0, 0x9F},
                  {0, 0xBF},
                  {0, 0xDF},
                  {0, 0xFF},
                  {500 * ms, 0x8E},
                  {500 * ms, 0x0F},
                  {500 * ms, 0x90},
                  {1200 * ms, 0x9F}},
                 1500 * ms},
        // 735 and 882 samples have one-byte waits, 1 to 16 samples too.
        vgm_case{"frame_waits",
                 {{0, 0x90},
                  {1000000000ull * 735 / 44100 + 1, 0x9F},
                  {1000000000ull * (735 + 882) / 44100 + 1, 0x90}},
                 40 * ms},
        // Gaps of exactly one frame, one sample more, and a PAL frame, between
        // writes and to the end: the waits add up to the header's count.
        vgm_case{"gaps_of_735_736_and_882_samples",
                 {{0, 0x90},
                  {at_sample(735), 0x9F},
                  {at_sample(735 + 736), 0x90},
                  {at_sample(735 + 736 + 882), 0x9F},
                  {at_sample(735 + 736 + 882 + 736), 0x90}},
                 at_sample(735 + 736 + 882 + 736 + 735)},
        vgm_case{"short_waits",
                 {{23 * 1000, 0x90}, {23 * 2000, 0x91}, {23 * 18000, 0x92}, {23 * 35000, 0x93}},
                 1 * ms},
        // More than 65,535 samples between two writes takes several waits.
        vgm_case{"long_pause", {{0, 0x90}, {4000 * ms, 0x9F}}, 9000 * ms}),
    case_name());

// The tag goes after the end of the data, where players look for it, and
// the data before it reads back as without one.
TEST(vgm_recorder, tags_the_log_with_what_it_is)
{
    memory_sink sink;
    vgm_recorder vgm;
    vgm.start(sink);
    vgm.write(0x9F, 0);
    vgm.write(0x90, 500 * ms);
    vgm_tag tag = {"my tune", "veldran 1.0.0", "2024/05/06"};
    vgm.finish(600 * ms, &tag);
    std::vector<uint8_t> once = sink.bytes;
    vgm.finish(700 * ms, &tag);
    EXPECT_EQ(sink.bytes, once) << "a second finish changes nothing";

    vgm_log log;
    std::string error;
    ASSERT_TRUE(parse_vgm(sink.bytes, log, error)) << error;
    ASSERT_EQ(log.writes.size(), 2u);
    EXPECT_EQ(log.writes[1].time, samples_at(500 * ms));
    EXPECT_EQ(log.total_samples, samples_at(600 * ms));
    const std::vector<std::string> texts = {
        "my tune",       "", "", "", "IBM PCjr", "", "veldran 1.0.0", "", "2024/05/06",
        "veldran 1.0.0", ""};
    EXPECT_EQ(log.tag, texts);
}

// A tag known only once the log has begun is in it from the next sync,
// and a later one takes its place; the data stays as it was.
TEST(vgm_recorder, a_tag_given_later_is_in_the_log_from_the_next_sync)
{
    memory_sink sink;
    vgm_recorder vgm;
    vgm.start(sink);
    vgm.write(0x9F, 0);
    vgm.sync(100 * ms);
    vgm_log log;
    std::string error;
    ASSERT_TRUE(parse_vgm(sink.bytes, log, error)) << error;
    EXPECT_TRUE(log.tag.empty());
    uint64_t now = 100 * ms;
    for (const char* title : {"first", "second take"}) {
        vgm_tag tag = {title, "veldran 1.0.0", "2024/05/06"};
        vgm.set_tag(tag);
        vgm.write(0x90, now += 100 * ms);
        vgm.sync(now += 100 * ms);
        ASSERT_TRUE(parse_vgm(sink.bytes, log, error)) << error;
        ASSERT_EQ(log.tag.size(), 11u);
        EXPECT_EQ(log.tag[0], title);
        EXPECT_EQ(log.total_samples, samples_at(now));
    }
    EXPECT_EQ(log.writes.size(), 3u);
}

// A title is the file's name, which Linux keeps as bytes: UTF-8 as a
// rule, but anything but '/' and zero may be there.
struct title_case {
    const char* name;
    std::string title;
    std::u16string stored;  // the compiler's own UTF-16 of the literal
};

void PrintTo(const title_case& c, std::ostream* out)
{
    *out << c.name;
}

class vgm_tag_title : public testing::TestWithParam<title_case> {};

TEST_P(vgm_tag_title, is_kept_as_utf16)
{
    const title_case& c = GetParam();
    memory_sink sink;
    vgm_recorder vgm;
    vgm_tag tag = {c.title.c_str(), nullptr, ""};
    vgm.start(sink, &tag);
    vgm.finish(0);
    vgm_log log;
    std::string error;
    ASSERT_TRUE(parse_vgm(sink.bytes, log, error)) << error;
    ASSERT_EQ(log.tag_units.size(), 11u);
    EXPECT_TRUE(log.tag_units[0] == c.stored) << "title read back as '" << log.tag[0] << "'";
    EXPECT_EQ(log.tag[6], "");
    EXPECT_EQ(log.tag[8], "");
}

const std::string x254(254, 'x');
const std::u16string ux254(254, u'x');

INSTANTIATE_TEST_SUITE_P(
    names, vgm_tag_title,
    testing::Values(
        title_case{"ascii", "my tune", u"my tune"},
        title_case{"beyond_ascii_and_beyond_u_ffff", "tëst-曲-😀", u"tëst-曲-😀"},
        title_case{"bytes_that_are_not_utf8", "caf\xe9 \xff\xfe", u"caf\uFFFD \uFFFD\uFFFD"},
        // One U+FFFD for each piece of a sequence broken off, and the byte
        // that broke it begins the next.
        title_case{"sequences_cut_short", "\xc3x\xe6\x9by\xf0\x9f\x98", u"\uFFFDx\uFFFDy\uFFFD"},
        title_case{"overlong_forms_and_surrogates", "\xc0\xaf\xe0\x80\xaf\xed\xa0\x80",
                   std::u16string(8, u'\uFFFD')},
        title_case{"the_last_character_and_past_it", "\xf4\x8f\xbf\xbf\xf4\x90\x80\x80",
                   u"\U0010FFFF\uFFFD\uFFFD\uFFFD\uFFFD"},
        title_case{"control_characters", "a\x1b[2Jb\x7f\xc2\x85", u"a\uFFFD[2Jb\uFFFD\uFFFD"},
        title_case{"cut_at_the_longest", std::string(300, 'x'),
                   std::u16string(vgm_tag_longest_text, u'x')},
        title_case{"a_pair_that_fits", x254.substr(1) + "\xf0\x9f\x98\x80",
                   ux254.substr(1) + u"\U0001F600"},
        title_case{"a_pair_is_never_cut", x254 + "\xf0\x9f\x98\x80", ux254}),
    case_name());

}  // namespace

namespace {

// A sink that keeps the header and counts the rest, for files of gigabytes.
struct counting_sink : byte_sink {
    std::vector<uint8_t> head;
    uint64_t size = 0;
    void append(const uint8_t* data, size_t count) override
    {
        for (size_t i = 0; i < count && head.size() < 64; ++i)
            head.push_back(data[i]);
        size += count;
    }
    void overwrite(uint64_t offset, const uint8_t* data, size_t count) override
    {
        for (size_t i = 0; i < count; ++i)
            if (offset + i < head.size())
                head[offset + i] = data[i];
    }
    void truncate(uint64_t new_size) override
    {
        size = new_size;
        if (head.size() > new_size)
            head.resize(new_size);
    }
};

uint32_t field_at(const std::vector<uint8_t>& bytes, size_t offset)
{
    return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
           static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

TEST(wav_recorder, stops_at_4_gib_with_lengths_that_match_the_file)
{
    counting_sink sink;
    wav_recorder wav;
    wav.start(sink, 48000);
    static const std::vector<int16_t> silence(1 << 16);
    while (!wav.full())
        wav.add(silence.data(), silence.size());
    wav.finish();
    EXPECT_EQ(sink.size, wav_header_bytes + wav_most_data_bytes);
    EXPECT_EQ(field_at(sink.head, 4) + 8ull, sink.size);      // RIFF length
    EXPECT_EQ(field_at(sink.head, 40), wav_most_data_bytes);  // data length
    // Not a sample short of the limit either.
    EXPECT_GT(field_at(sink.head, 4) + 2ull, 0xFFFFFFFFull);
}

TEST(vgm_recorder, stops_at_the_most_samples_its_header_counts)
{
    memory_sink sink;
    vgm_recorder vgm;
    vgm.start(sink);
    const uint64_t day_ns = 24ull * 3600 * 1000000000;
    vgm.write(0x90, 0);
    vgm.write(0x9F, day_ns);
    EXPECT_FALSE(vgm.full());
    vgm.write(0x91, 2 * day_ns);  // past 2^32 samples (27 h 3 min)
    EXPECT_TRUE(vgm.full());
    vgm.finish(3 * day_ns);
    vgm_log log;
    std::string error;
    ASSERT_TRUE(parse_vgm(sink.bytes, log, error)) << error;
    EXPECT_EQ(log.total_samples, vgm_most_samples);
    ASSERT_EQ(log.writes.size(), 2u);
    EXPECT_EQ(log.writes[1].time, samples_at(day_ns));
}

TEST(vgm_recorder, stops_at_its_size_limit_with_a_valid_file)
{
    const vgm_tag tag = {"my tune", "veldran 1.0.0", "2024/05/06"};
    memory_sink tag_only;
    vgm_recorder measure;
    measure.start(tag_only, &tag);
    measure.finish(0);
    const uint64_t tag_bytes = tag_only.bytes.size() - vgm_header_bytes - 1;
    // 4 GiB takes too long to fill; the same rule, a smaller limit.
    for (const vgm_tag* given : {static_cast<const vgm_tag*>(nullptr), &tag}) {
        for (uint64_t data_limit : {100u, 101u, 102u, 103u}) {
            uint64_t limit = data_limit + (given ? tag_bytes : 0);
            memory_sink sink;
            vgm_recorder vgm;
            vgm.start(sink, given, limit);
            for (uint64_t note = 0; !vgm.full(); ++note) {
                vgm.write(static_cast<uint8_t>(0x80 + note % 16), note * 20 * ms);
                if (note % 3 == 0)
                    vgm.sync(note * 20 * ms);
            }
            vgm.finish(10000 * ms);
            vgm_log log;
            std::string error;
            ASSERT_TRUE(parse_vgm(sink.bytes, log, error)) << limit << ": " << error;
            EXPECT_LE(sink.bytes.size(), limit);
            EXPECT_GE(sink.bytes.size(), limit - 3) << "room left for another command";
            EXPECT_EQ(log.tag.size(), given ? 11u : 0u) << limit;
        }
    }
    // A tag too big for the limit is left out, and the data kept.
    memory_sink sink;
    vgm_recorder vgm;
    vgm.start(sink, &tag, vgm_header_bytes + tag_bytes);
    vgm.write(0x90, 0);
    vgm.finish(1 * ms);
    vgm_log log;
    std::string error;
    ASSERT_TRUE(parse_vgm(sink.bytes, log, error)) << error;
    EXPECT_TRUE(log.tag.empty());
    EXPECT_EQ(log.writes.size(), 1u);
}

// A sink that counts what each sync costs.
struct counted_sink : memory_sink {
    uint64_t written = 0;
    void append(const uint8_t* data, size_t count) override
    {
        written += count;
        memory_sink::append(data, count);
    }
    void overwrite(uint64_t offset, const uint8_t* data, size_t count) override
    {
        written += count;
        memory_sink::overwrite(offset, data, count);
    }
};

// After each sync the bytes so far are a complete file holding everything
// up to then, tag and all, as a program killed outright leaves it; the end
// gives the same log as one made without syncs.  A sync writes the new
// commands, the end, the tag and the header, and nothing else.
TEST(recorders, are_complete_after_every_sync)
{
    memory_sink wav_sink, unsynced_sink;
    counted_sink vgm_sink;
    wav_recorder wav;
    vgm_recorder vgm, unsynced;
    vgm_tag tag = {"tëst-曲-😀", "veldran 1.0.0", "2024/05/06"};
    const std::vector<std::string> texts = {
        "tëst-曲-😀",     "", "", "", "IBM PCjr", "", "veldran 1.0.0", "", "2024/05/06",
        "veldran 1.0.0", ""};
    wav.start(wav_sink, 8000);
    vgm.start(vgm_sink, &tag);
    unsynced.start(unsynced_sink, &tag);
    vgm.sync(0);                            // as the program does once it has made the file
    std::vector<int16_t> block(800, 1000);  // 100 ms at 8 kHz
    for (int step = 1; step <= 12; ++step) {
        uint64_t now = step * 100 * ms;
        uint64_t written_before = vgm_sink.written;
        size_t data_before = vgm_sink.bytes.size();
        if (step % 3 != 0) {
            vgm.write(static_cast<uint8_t>(0x80 + step), now - 50 * ms);
            unsynced.write(static_cast<uint8_t>(0x80 + step), now - 50 * ms);
        }
        wav.add(block.data(), block.size());
        wav.sync();
        vgm.sync(now);
        wav_audio audio;
        vgm_log log;
        std::string error;
        ASSERT_TRUE(parse_wav(wav_sink.bytes, audio, error)) << step << ": " << error;
        EXPECT_EQ(audio.samples.size(), step * block.size());
        ASSERT_TRUE(parse_vgm(vgm_sink.bytes, log, error)) << step << ": " << error;
        EXPECT_EQ(log.total_samples, samples_at(now));
        EXPECT_EQ(log.writes.size(), static_cast<size_t>(step - step / 3));
        EXPECT_EQ(log.tag, texts) << step;
        // Between two syncs: the new commands (waits and writes, the file's
        // growth) and the end, the tag and the header again.
        size_t tag_bytes = 12;
        for (const std::u16string& text : log.tag_units)
            tag_bytes += 2 * (text.size() + 1);
        EXPECT_EQ(vgm_sink.written - written_before,
                  vgm_sink.bytes.size() - data_before + 1 + tag_bytes + vgm_header_bytes)
            << step;
        written_before = vgm_sink.written;
        vgm.sync(now);
        EXPECT_EQ(vgm_sink.written, written_before) << "a sync with nothing new writes nothing";
    }
    vgm.finish(1300 * ms);
    unsynced.finish(1300 * ms);
    vgm_log synced_log, unsynced_log;
    std::string error;
    ASSERT_TRUE(parse_vgm(vgm_sink.bytes, synced_log, error)) << error;
    ASSERT_TRUE(parse_vgm(unsynced_sink.bytes, unsynced_log, error)) << error;
    EXPECT_EQ(synced_log.total_samples, unsynced_log.total_samples);
    EXPECT_EQ(synced_log.tag, texts);
    EXPECT_EQ(unsynced_log.tag, texts);
    ASSERT_EQ(synced_log.writes.size(), unsynced_log.writes.size());
    for (size_t i = 0; i < synced_log.writes.size(); ++i) {
        EXPECT_EQ(synced_log.writes[i].time, unsynced_log.writes[i].time) << i;
        EXPECT_EQ(synced_log.writes[i].value, unsynced_log.writes[i].value) << i;
    }
}

// The WAV recording keeps the writes it hears until it is brought up to a
// time; more than it keeps between two waits for a key (a script's burst)
// are rendered as they come, and the file is the same as with a wait after
// every keystroke.
TEST(wav_recording, a_burst_of_writes_longer_than_it_keeps_renders_the_same)
{
    std::vector<port_write> writes = {{0, 0x61, 0x60}};
    const uint8_t key_bytes[][3] = {{0x8e, 0x0f, 0x90}, {0x86, 0x0d, 0x90}, {0x8f, 0x07, 0x9f}};
    for (uint64_t key = 0; key < 3 * wav_most_waiting_writes; ++key)
        for (int byte = 0; byte < 3; ++byte)
            writes.push_back(
                {1000000 + key * 200000 + byte * 3000u, 0xC0, key_bytes[key % 3][byte]});
    const uint64_t end_ns = writes.back().time_ns + 50000000;
    const recording_tags tags = {"take.wav", nullptr, nullptr, "veldran", ""};
    std::vector<uint8_t> files[2];
    for (int waits = 0; waits < 2; ++waits) {
        memory_sink sink;
        alignas(recorder_alignment) static unsigned char room[recorder_most_bytes];
        recorder* wav = recording_format_named("WAV")->make(room);
        wav->start(sink, {48000, tags});
        for (size_t index = 0; index < writes.size(); ++index) {
            wav->hear(writes[index]);
            if (waits && index % 3 == 0)
                wav->bring_to(writes[index].time_ns);
        }
        wav->finish(end_ns);
        files[waits] = sink.bytes;
    }
    wav_audio audio;
    std::string error;
    ASSERT_TRUE(parse_wav(files[0], audio, error)) << error;
    EXPECT_GE(audio.samples.size(), end_ns * 48000 / 1000000000);
    EXPECT_EQ(files[0], files[1]);
}

}  // namespace
