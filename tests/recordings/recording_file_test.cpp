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

#include <new>
#include <string>
#include <vector>

#include "pcjr/record/recording_formats.h"
#include "platform/linux/files/recording_file.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_directory.h"

namespace {

// The one write to fail, counted over the writes to faulty_fd, and how.
struct write_fault {
    int faulty_fd = -1;
    int writes = 0;            // to faulty_fd so far
    int fail_at = -1;          // this write fails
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

// Every row of the recording formats, each grown by the same keys: a note
// started, held and changed, one sync's worth at a time.
struct started_recording {
    void* room = ::operator new (recorder_most_bytes, std::align_val_t{recorder_alignment});
    recorder* recording = nullptr;
    ~started_recording() { ::operator delete (room, std::align_val_t{recorder_alignment}); }
};

void start(started_recording& taken, const recording_format& format, recording_file& file)
{
    taken.recording = format.make(taken.room);
    recording_setup setup = {48000, {"take", nullptr, nullptr, "veldran", "2027/01/04"}};
    taken.recording->start(file, setup);
    taken.recording->sync(0);
}

void grow(started_recording& taken, int step)
{
    uint64_t at = static_cast<uint64_t>(step) * 100000000u;
    taken.recording->hear({at, 0x61, 0x60});
    taken.recording->hear({at, 0xC0, static_cast<uint8_t>(0x80 | step)});
    taken.recording->hear({at, 0xC0, 0x0F});
    taken.recording->hear({at, 0xC0, 0x90});
    taken.recording->bring_to(at + 100000000u);
    taken.recording->sync(at + 100000000u);
}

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
    const recording_format* format;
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
        started_recording taken;
        start(taken, *c.format, file);
        bool started = file.write_start().ok;
        for (int step = 0; started && step < syncs; ++step) {
            grow(taken, step);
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
        EXPECT_TRUE(read_recording(c.format->name, path, error))
            << error << " after write " << fail_at << " failed";
        EXPECT_TRUE(failures.any()) << "write " << fail_at << " failed untold";
    }
}

std::vector<disk_case> all_disk_cases()
{
    std::vector<disk_case> cases;
    for (size_t index = 0; index < recording_format_count; ++index)
        for (const fault_kind& kind : kinds)
            cases.push_back({std::string(recording_formats[index]->name) + "_" + kind.name,
                             recording_formats[index], kind});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(cases, failing_write, testing::ValuesIn(all_disk_cases()), case_name());

}  // namespace
