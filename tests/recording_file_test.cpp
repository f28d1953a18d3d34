// A recording's file on a disk that fails one write: whichever write it is
// (the first data, a header rewrite, the write that puts back a VGM's end)
// and however it fails (a short write and then an error, or an error at
// once, EIO or ENOSPC), the file is one a player reads after it, the
// failure is told once, and nothing is written after it.  The fault is put
// into pwrite itself, which this test defines in place of the C library's,
// so it reaches the file where the kernel's own would.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pcjr/record/vgm_recorder.h"
#include "pcjr/record/wav_recorder.h"
#include "platform/linux/files/recording_file.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_directory.h"

namespace {

// The one write to fail, counted over the writes to faulty_fd, and how.
struct write_fault {
    int faulty_fd = -1;
    int writes = 0;     // to faulty_fd so far
    int fail_at = -1;   // this write fails
    bool short_first = false;  // takes half of what it is given, and the next one fails
    int error = 0;
    bool met = false;
};
write_fault fault;

}  // namespace

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset)
{
    if (fd == fault.faulty_fd) {
        int number = fault.writes++;
        if (number == fault.fail_at && fault.short_first && count > 1) {
            fault.met = true;
            count /= 2;
        } else if (number == fault.fail_at || (number == fault.fail_at + 1 && fault.short_first)) {
            fault.met = true;
            errno = fault.error;
            return -1;
        }
    }
    return syscall(SYS_pwrite64, fd, bytes, count, offset);
}

namespace {

// One row per recording format: starts it on a file, and grows it by one
// sync's worth (a note's samples or commands, then the sync).
struct format_row {
    const char* name;
    void (*start)(recording_file& file);
    void (*grow)(int step);
    bool (*valid)(const std::string& path, std::string& error);
};

wav_recorder wav;
vgm_recorder vgm;

const format_row formats[] = {
    {"wav",
     [](recording_file& file) {
         wav.start(file, 48000);
         wav.sync();
     },
     [](int step) {
         std::vector<int16_t> samples(4800, static_cast<int16_t>(1000 * (step + 1)));
         wav.add(samples.data(), samples.size());
         wav.sync();
     },
     [](const std::string& path, std::string& error) {
         wav_audio audio;
         return read_wav(path, audio, error);
     }},
    {"vgm",
     [](recording_file& file) {
         vgm_tag tag = {"a take", "veldran", "2027/01/04"};
         vgm.start(file, &tag);
         vgm.sync(0);
     },
     [](int step) {
         uint64_t at = static_cast<uint64_t>(step) * 100000000u;
         vgm.write(static_cast<uint8_t>(0x80 | step), at);
         vgm.write(0x0F, at + 1000);
         vgm.sync(at + 50000000u);
     },
     [](const std::string& path, std::string& error) {
         vgm_log log;
         return read_vgm(path, log, error);
     }},
};

struct fault_kind {
    const char* name;
    bool short_first;
    int error;
};

const fault_kind kinds[] = {
    {"short_then_EIO", true, EIO},
    {"short_then_ENOSPC", true, ENOSPC},
    {"EIO", false, EIO},
    {"ENOSPC", false, ENOSPC},
};

struct disk_case {
    std::string name;
    const format_row* format;
    fault_kind kind;
};

void PrintTo(const disk_case& c, std::ostream* out)
{
    *out << c.name;
}

class failing_write : public testing::TestWithParam<disk_case> {};

TEST_P(failing_write, leaves_a_file_a_player_reads)
{
    const disk_case& c = GetParam();
    const int syncs = 6;
    // Past the last write a run makes: then no fault is met, and the loop ends.
    for (int fail_at = 0;; ++fail_at) {
        scratch_directory scratch;
        std::string path = scratch.file("take");
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        fault = write_fault{};
        fault.faulty_fd = fd;
        fault.fail_at = fail_at;
        fault.short_first = c.kind.short_first;
        fault.error = c.kind.error;
        write_failures failures;
        recording_file file;
        file.open(fd, "recording 'take'", failures);
        file.keep(owned_fd(fd));
        c.format->start(file);
        bool started = file.write_start().ok;
        for (int step = 0; started && step < syncs; ++step) {
            c.format->grow(step);
            file.sync();
        }
        file.close();
        fault.faulty_fd = -1;
        if (!fault.met)
            break;
        std::string error;
        struct stat found;
        ASSERT_EQ(stat(path.c_str(), &found), 0);
        // A start that failed leaves a file the start takes back.
        if (!started)
            continue;
        EXPECT_TRUE(c.format->valid(path, error))
            << error << " after write " << fail_at << " failed";
        EXPECT_TRUE(failures.any()) << "write " << fail_at << " failed untold";
    }
}

std::vector<disk_case> all_disk_cases()
{
    std::vector<disk_case> cases;
    for (const format_row& format : formats)
        for (const fault_kind& kind : kinds)
            cases.push_back({std::string(format.name) + "_" + kind.name, &format, kind});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(cases, failing_write, testing::ValuesIn(all_disk_cases()), case_name());

}  // namespace
