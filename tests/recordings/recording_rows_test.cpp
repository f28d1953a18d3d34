// What every recording promises, run over every row of the recording
// formats' table, so a new format is held to all of it by being a row: an
// earlier take is asked about (refused headless, replaced whole with
// --overwrite), a new file is whole at its name from the moment it is
// there (made unnamed, or under a hidden name where the filesystem has no
// unnamed files) and nothing else is left beside it, a disk that fills at
// the start or during the take leaves nothing or a valid file with one
// line saying so, a SIGKILL leaves everything but the last moments, and a
// path that cannot take a recording fails the start in one line.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pcjr/record/recording_formats.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/midi_file.h"
#include "tests/support/run_program.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/system_call_filter.h"

namespace {

const std::string veldran = VELDRAN_BINARY;

// How many seconds a recording read back holds; -1, with error, when it is
// not a whole, valid file of its format.  Each reader is the tests' own.
double seconds_held(const recording_format& format, const std::string& path, std::string& error)
{
    const std::string name = format.name;
    if (name == "WAV") {
        wav_audio audio;
        return read_wav(path, audio, error) ? static_cast<double>(audio.samples.size()) / audio.rate
                                            : -1;
    }
    if (name == "VGM") {
        vgm_log log;
        return read_vgm(path, log, error) ? log.total_samples / 44100.0 : -1;
    }
    if (name == "MIDI") {
        midi_file file;
        if (!read_midi(path, file, error))
            return -1;
        if (file.format != 0 || file.tracks.size() != 1) {
            error = "not one track of format 0";
            return -1;
        }
        // And mido, which no one here wrote, reads it too.
        std::string said;
        if (!run_for_output({VELDRAN_DEBIAN_PYTHON, "-c",
                             "import mido, sys\nmido.MidiFile(sys.argv[1])\n", path},
                            {}, 60, said)) {
            error = "mido cannot read it";
            return -1;
        }
        // 120 bpm: a quarter note is half a second.
        return static_cast<double>(file.tracks[0].back().tick) * 0.5 / file.division;
    }
    error = std::string("the tests have no reader for the ") + format.name + " format";
    return -1;
}

// A filesystem that has no unnamed files, as the kernel would say it.
void no_unnamed_files()
{
    filter_system_call(__NR_openat, 2, argument_match::any_bit_set, __O_TMPFILE,
                       SECCOMP_RET_ERRNO | EOPNOTSUPP);
}

enum class promise {
    earlier_take_refused_headless,
    earlier_take_replaced_with_overwrite,
    whole_at_its_name_from_the_start,
    whole_at_its_name_without_unnamed_files,
    full_at_the_start_leaves_nothing,
    full_during_the_take_leaves_a_valid_file,
    sigkill_leaves_all_but_the_last_half_second,
    a_folder_fails_the_start,
    a_fifo_fails_the_start,
    a_missing_folder_fails_the_start,
    a_full_device_fails_the_start,
};

struct row_case {
    std::string name;
    const recording_format* format;
    promise kept;
};
void PrintTo(const row_case& c, std::ostream* out)
{
    *out << c.name;
}

std::vector<row_case> every_row_and_promise()
{
    const std::pair<promise, const char*> promises[] = {
        {promise::earlier_take_refused_headless, "earlier_take_refused_headless"},
        {promise::earlier_take_replaced_with_overwrite, "earlier_take_replaced_with_overwrite"},
        {promise::whole_at_its_name_from_the_start, "whole_at_its_name_from_the_start"},
        {promise::whole_at_its_name_without_unnamed_files,
         "whole_at_its_name_without_unnamed_files"},
        {promise::full_at_the_start_leaves_nothing, "full_at_the_start_leaves_nothing"},
        {promise::full_during_the_take_leaves_a_valid_file,
         "full_during_the_take_leaves_a_valid_file"},
        {promise::sigkill_leaves_all_but_the_last_half_second,
         "sigkill_leaves_all_but_the_last_half_second"},
        {promise::a_folder_fails_the_start, "a_folder_fails_the_start"},
        {promise::a_fifo_fails_the_start, "a_fifo_fails_the_start"},
        {promise::a_missing_folder_fails_the_start, "a_missing_folder_fails_the_start"},
        {promise::a_full_device_fails_the_start, "a_full_device_fails_the_start"},
    };
    std::vector<row_case> cases;
    for (size_t index = 0; index < recording_format_count; ++index)
        for (const auto& kept : promises)
            cases.push_back({std::string(recording_formats[index]->name) + "_" + kept.second,
                             recording_formats[index], kept.first});
    return cases;
}

class every_recording : public testing::TestWithParam<row_case> {
protected:
    const recording_format& format = *GetParam().format;
    scratch_directory directory;
    std::string take = directory.file(std::string("take") + format.extension);

    // "the MIDI file '/tmp/.../take.mid'"
    std::string file_named() const
    {
        return std::string("the ") + format.name + " file '" + take + "'";
    }

    std::vector<std::string> arguments(std::vector<std::string> more = {}) const
    {
        std::vector<std::string> all = {"--headless", "--audio", "none", format.option, take};
        all.insert(all.end(), more.begin(), more.end());
        return all;
    }

    void expect_valid(double at_least_seconds) const
    {
        std::string error;
        double held = seconds_held(format, take, error);
        EXPECT_GE(held, at_least_seconds) << error;
    }

    void expect_one_line(const program_run& run, int status, const std::string& part) const
    {
        EXPECT_EQ(run.exit_status, status);
        std::vector<std::string> lines = lines_of(run.standard_error);
        ASSERT_EQ(lines.size(), 1u) << run.standard_error;
        EXPECT_NE(lines[0].find(part), std::string::npos) << lines[0];
        EXPECT_EQ(lines[0].rfind("veldran: ", 0), 0u) << lines[0];
    }

    // Runs veldran under a file size limit, its standard error through a
    // pipe, where the limit cannot cut the message short.
    program_run run_limited(long limit, const std::vector<std::string>& keys, double pause)
    {
        int errors[2];
        EXPECT_EQ(pipe2(errors, O_CLOEXEC), 0);
        child_setup faults;
        faults.file_size_limit = limit;
        faults.stderr_fd = errors[1];
        running_program program(veldran, arguments(), faults);
        close(errors[1]);
        for (const std::string& key : keys) {
            program.write_input(key);
            sleep_seconds(pause);
        }
        program.write_input("\x1b");
        program_run run = program.finish(20);
        char buffer[4096];
        ssize_t got;
        while ((got = read(errors[0], buffer, sizeof buffer)) > 0)
            run.standard_error.append(buffer, static_cast<size_t>(got));
        close(errors[0]);
        return run;
    }

    // The file at its name is whole the first time it is seen there.
    // A note for 0.3 s, then ESC: a whole take of at least 0.2 s.
    void play_a_note(running_program& program)
    {
        program.write_input("h");
        sleep_seconds(0.3);
        program.write_input("\x1b");
        program_run run = program.finish(10);
        EXPECT_EQ(run.exit_status, 0) << run.standard_error;
        expect_valid(0.2);
    }

    void whole_from_the_start(child_setup faults)
    {
        running_program program(veldran, arguments(), faults);
        ASSERT_EQ(program.start_error(), "");
        ASSERT_TRUE(wait_until(10, [&] { return access(take.c_str(), F_OK) == 0; }));
        expect_valid(0);
        play_a_note(program);
        EXPECT_EQ(names_in(directory.path),
                  std::vector<std::string>{"take" + std::string(format.extension)});
    }
};

TEST_P(every_recording, keeps_its_promise)
{
    const std::string precious = "an earlier take, precious";
    switch (GetParam().kept) {
    case promise::earlier_take_refused_headless: {
        ASSERT_TRUE(write_file(take, precious));
        program_run run = run_program(veldran, arguments(), "h\x1b");
        expect_one_line(run, 2,
                        file_named() + " holds an earlier take; give " + format.option + " a new");
        EXPECT_EQ(read_file(take), precious);
        EXPECT_EQ(names_in(directory.path).size(), 1u);
        break;
    }
    case promise::earlier_take_replaced_with_overwrite: {
        ASSERT_TRUE(write_file(take, precious));
        chmod(take.c_str(), 0640);
        running_program program(veldran, arguments({"--overwrite"}));
        play_a_note(program);
        struct stat found;
        ASSERT_EQ(stat(take.c_str(), &found), 0);
        EXPECT_EQ(found.st_mode & 0777, 0640u);
        EXPECT_EQ(names_in(directory.path).size(), 1u);
        break;
    }
    case promise::whole_at_its_name_from_the_start:
        whole_from_the_start({});
        break;
    case promise::whole_at_its_name_without_unnamed_files: {
        child_setup faults;
        faults.before_exec = no_unnamed_files;
        whole_from_the_start(faults);
        break;
    }
    case promise::full_at_the_start_leaves_nothing: {
        program_run run = run_limited(16, {"h"}, 0);  // smaller than any format's header
        expect_one_line(run, 2, "cannot write " + file_named() + ": File too large");
        EXPECT_EQ(names_in(directory.path), std::vector<std::string>{});
        break;
    }
    case promise::full_during_the_take_leaves_a_valid_file: {
        // Notes enough to fill 2000 bytes of any format, at the pace of a
        // fast player, with the syncs between them.
        std::vector<std::string> keys;
        for (int note = 0; note < 200; ++note)
            keys.push_back(note % 2 ? "h" : "k");
        program_run run = run_limited(2000, keys, 0.004);
        // Told the moment it happens, when that is while the user plays,
        // and again at the end.
        std::vector<std::string> lines = lines_of(run.standard_error);
        if (lines.size() == 2) {
            EXPECT_EQ(lines[0].rfind("veldran: the file size limit is reached: " + take +
                                         " keeps the first ",
                                     0),
                      0u)
                << lines[0];
            EXPECT_NE(lines[0].find("; playing goes on"), std::string::npos) << lines[0];
            run.standard_error = lines[1] + "\n";
        }
        expect_one_line(run, 1, "cannot write " + file_named() + ": File too large");
        expect_valid(0);
        struct stat found;
        ASSERT_EQ(stat(take.c_str(), &found), 0);
        EXPECT_LE(found.st_size, 2000);
        break;
    }
    case promise::sigkill_leaves_all_but_the_last_half_second: {
        running_program program(veldran, arguments());
        program.write_input("h");
        sleep_seconds(1.5);
        program.send_signal(SIGKILL);
        program_run run = program.finish(10);
        EXPECT_EQ(run.killed_by_signal, SIGKILL);
        expect_valid(1.0);
        break;
    }
    case promise::a_folder_fails_the_start: {
        mkdir(take.c_str(), 0700);
        program_run run = run_program(veldran, arguments(), "h\x1b");
        expect_one_line(run, 2, "cannot write " + file_named() + ": Is a directory");
        break;
    }
    case promise::a_fifo_fails_the_start: {
        mkfifo(take.c_str(), 0600);
        program_run run = run_program(veldran, arguments(), "h\x1b");
        expect_one_line(run, 2,
                        file_named() +
                            " is a pipe or FIFO; a recording rewrites its header as it "
                            "grows, so give " +
                            format.option + " a regular file");
        break;
    }
    case promise::a_missing_folder_fails_the_start: {
        take = directory.file("no/such/folder/take") + format.extension;
        program_run run = run_program(veldran, arguments(), "h\x1b");
        expect_one_line(run, 2, "cannot create " + file_named() + ": No such file or directory");
        EXPECT_EQ(names_in(directory.path), std::vector<std::string>{});
        break;
    }
    case promise::a_full_device_fails_the_start: {
        take = "/dev/full";
        program_run run = run_program(veldran, arguments(), "h\x1b");
        expect_one_line(run, 2, "cannot write " + file_named() + ": No space left on device");
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(rows, every_recording, testing::ValuesIn(every_row_and_promise()),
                         case_name());

}  // namespace
