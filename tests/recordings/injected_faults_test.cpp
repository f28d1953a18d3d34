// veldran run with a fault injected (a full device, a file size limit, a
// signal at a chosen moment, a closed descriptor, a second name for a file):
// each case checks the exit, the one-line messages and every file, the
// recordings through the same parsers as every other test.
#include <gtest/gtest.h>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "pcjr/record/recording_formats.h"
#include "tests/support/audio_analysis.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/disk_sync_fault.h"
#include "tests/support/run_program.h"
#include "tests/support/system_call_filter.h"

namespace {

const std::string veldran_path = VELDRAN_BINARY;
const std::string precious = "a file that was here before veldran\n";

// failing_reads: the test's own /proc/self/mem, where every read from
// offset 0 (an address never mapped) fails with EIO.
enum class keys_from {
    pipe,
    file_in_directory,
    directory,
    write_only,
    failing_reads,
    closed_descriptor
};

enum class file_state { unchanged, absent, valid_wav, valid_vgm, absent_or_valid_wav, rewritten };

struct file_check {
    std::string name;
    file_state state;
    double least_seconds;  // of a recording
    unsigned permissions;  // its permission bits after; 0: not checked
};

struct key_step {
    std::string bytes;
    double pause_seconds;  // after the bytes
};

// One case, built by naming what differs from a plain headless run.
struct fault_case {
    std::string name;
    std::vector<std::string> arguments = {"--headless", "--audio", "none"};
    std::vector<std::string> existing;  // files holding `precious` beforehand
    void (*prepare)(const std::string& directory) = nullptr;
    keys_from input = keys_from::pipe;
    std::vector<key_step> keys;
    bool input_stays_open = false;  // until veldran ends, as a person's keyboard does
    child_setup faults;
    bool standard_output_broken = false;
    // Standard error through a pipe, where a file size limit cannot hold
    // back the messages.
    bool errors_through_pipe = false;
    int signal = 0;  // sent once the keys are in
    std::vector<key_step> keys_after_signal;
    int runs = 1;  // the signal comes 0.25 ms later each run
    int exit_status = 0;
    int killed_by = 0;
    std::vector<std::string> messages;  // one line each, in this order, and no others
    std::vector<file_check> files;
    bool nothing_else = false;  // the folder holds only `files` and `existing` after
    // Why the case cannot run on this machine, or null where it can.
    const char* (*cannot_run_here)() = nullptr;

    explicit fault_case(std::string case_name) : name(std::move(case_name)) {}
    // "@x" is the file x in the case's own directory.
    fault_case& with(std::vector<std::string> more)
    {
        arguments.insert(arguments.end(), more.begin(), more.end());
        return *this;
    }
    fault_case& keys_then_open(std::vector<key_step> steps)
    {
        keys = std::move(steps);
        input_stays_open = true;
        return *this;
    }
    fault_case& ends_with(int status, std::vector<std::string> lines = {})
    {
        exit_status = status;
        messages = std::move(lines);
        return *this;
    }
    fault_case& dies_by(int ending_signal)
    {
        killed_by = ending_signal;
        return *this;
    }
    fault_case& file(std::string file_name, file_state state, double least_seconds = 0,
                     unsigned permissions = 0)
    {
        files.push_back({std::move(file_name), state, least_seconds, permissions});
        return *this;
    }
    fault_case& beforehand(std::vector<std::string> names,
                           void (*then)(const std::string& directory) = nullptr)
    {
        existing = std::move(names);
        prepare = then;
        return *this;
    }
    fault_case& reading(keys_from from)
    {
        input = from;
        return *this;
    }
    fault_case& sending(int number)
    {
        signal = number;
        return *this;
    }
};

void PrintTo(const fault_case& c, std::ostream* out)
{
    *out << c.name;
}

std::string in_directory(const std::string& argument, const std::string& directory)
{
    return !argument.empty() && argument[0] == '@' ? directory + "/" + argument.substr(1)
                                                   : argument;
}

void write_text(const std::string& path, const std::string& text)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
}

program_run run_once(const fault_case& c, const std::string& directory, double signal_delay)
{
    for (const std::string& name : c.existing)
        write_text(directory + "/" + name, precious);
    if (c.prepare)
        c.prepare(directory);
    std::vector<std::string> arguments;
    for (const std::string& argument : c.arguments)
        arguments.push_back(in_directory(argument, directory));

    child_setup setup = c.faults;
    switch (c.input) {
    case keys_from::pipe:
        break;
    case keys_from::file_in_directory: {
        std::string keys;
        for (const key_step& step : c.keys)
            keys += step.bytes;
        write_text(directory + "/keys", keys);
        setup.stdin_fd = open((directory + "/keys").c_str(), O_RDONLY | O_CLOEXEC);
        break;
    }
    case keys_from::directory:
        setup.stdin_fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        break;
    case keys_from::write_only:
        setup.stdin_fd = open((directory + "/keys").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        break;
    case keys_from::failing_reads:
        setup.stdin_fd = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
        break;
    case keys_from::closed_descriptor:
        setup.closed_fds.push_back(0);
        break;
    }
    int broken[2] = {-1, -1};
    if (c.standard_output_broken && pipe2(broken, O_CLOEXEC) == 0) {
        close(broken[0]);
        setup.stdout_fd = broken[1];
    }
    int errors[2] = {-1, -1};
    if (c.errors_through_pipe && pipe2(errors, O_CLOEXEC) == 0)
        setup.stderr_fd = errors[1];
    running_program veldran(veldran_path, arguments, setup);
    if (setup.stdin_fd >= 0)
        close(setup.stdin_fd);
    if (broken[1] >= 0)
        close(broken[1]);
    if (errors[1] >= 0)
        close(errors[1]);
    auto type = [&](const std::vector<key_step>& steps) {
        for (const key_step& step : steps) {
            veldran.write_input(step.bytes);
            sleep_seconds(step.pause_seconds);
        }
    };
    type(c.keys);
    if (c.signal) {
        sleep_seconds(signal_delay);
        veldran.send_signal(c.signal);
    }
    type(c.keys_after_signal);
    if (!c.input_stays_open)
        veldran.end_input();
    // Generous: under the sanitizers on a loaded machine; a hang fails.
    program_run run = veldran.finish(60);
    if (errors[0] >= 0) {
        char buffer[4096];
        for (ssize_t got; (got = read(errors[0], buffer, sizeof buffer)) > 0;)
            run.standard_error.append(buffer, static_cast<size_t>(got));
        close(errors[0]);
    }
    return run;
}

void expect_file(const file_check& check, const std::string& directory)
{
    std::string path = directory + "/" + check.name;
    struct stat found;
    bool exists = stat(path.c_str(), &found) == 0;
    if (check.permissions && exists) {
        EXPECT_EQ(found.st_mode & 07777, check.permissions) << check.name << "'s permissions";
    }
    std::string error;
    wav_audio audio;
    vgm_log log;
    switch (check.state) {
    case file_state::unchanged:
        EXPECT_EQ(read_file(path), precious) << check.name << " was changed";
        break;
    case file_state::absent:
        EXPECT_FALSE(exists) << check.name << " was made";
        break;
    case file_state::rewritten:
        EXPECT_NE(read_file(path), precious) << check.name << " was kept";
        EXPECT_GT(found.st_size, 0) << check.name << " was left empty";
        break;
    case file_state::absent_or_valid_wav:
        if (!exists)
            break;
        // fall through
    case file_state::valid_wav:
        ASSERT_TRUE(read_wav(path, audio, error)) << error;
        EXPECT_GE(static_cast<double>(audio.samples.size()) / audio.rate, check.least_seconds)
            << check.name;
        break;
    case file_state::valid_vgm:
        ASSERT_TRUE(read_vgm(path, log, error)) << error;
        EXPECT_GE(log.total_samples / 44100.0, check.least_seconds) << check.name;
        EXPECT_EQ(log.tag.size(), 11u) << check.name << " has no GD3 tag";
        break;
    }
}

class injected_fault : public testing::TestWithParam<fault_case> {};

TEST_P(injected_fault, ends_as_it_should_and_leaves_every_file_whole)
{
    const fault_case& c = GetParam();
    if (const char* reason = c.cannot_run_here ? c.cannot_run_here() : nullptr)
        GTEST_SKIP() << reason;
    for (int run = 0; run < c.runs; ++run) {
        scratch_directory directory;
        program_run result = run_once(c, directory.path, run * 0.00025);
        ASSERT_TRUE(result.ended) << result.standard_error;
        if (c.killed_by)
            EXPECT_EQ(result.killed_by_signal, c.killed_by)
                << "exit status " << result.exit_status << "; " << result.standard_error;
        else
            EXPECT_EQ(result.exit_status, c.exit_status)
                << "killed by " << result.killed_by_signal << "; " << result.standard_error;
        std::vector<std::string> lines = lines_of(result.standard_error);
        EXPECT_EQ(lines.size(), c.messages.size()) << result.standard_error;
        for (size_t index = 0; index < lines.size() && index < c.messages.size(); ++index) {
            std::string wanted = c.messages[index];
            for (size_t at; (at = wanted.find('@')) != std::string::npos;)
                wanted.replace(at, 1, directory.path + "/");
            EXPECT_NE(lines[index].find(wanted), std::string::npos)
                << "line " << index << " '" << lines[index] << "' lacks '" << wanted << "'";
        }
        for (const file_check& check : c.files)
            expect_file(check, directory.path);
        for (const std::string& name : names_in(directory.path)) {
            bool expected = !c.nothing_else;
            for (const file_check& check : c.files)
                expected = expected || check.name == name;
            for (const std::string& existing : c.existing)
                expected = expected || existing == name;
            EXPECT_TRUE(expected) << "left in the folder: " << name;
        }
    }
}

// A filesystem that has no unnamed files: opening one fails as on such a
// filesystem (EOPNOTSUPP), by a filter on the system call.
void no_unnamed_files()
{
    filter_system_call(__NR_openat, 2, argument_match::any_bit_set, __O_TMPFILE,
                       SECCOMP_RET_ERRNO | EOPNOTSUPP);
}

// A folder where veldran may write its files but make none (as one whose
// user has no write permission on it): every new file is refused.
void folder_takes_no_new_file()
{
    filter_system_call(__NR_openat, 2, argument_match::any_bit_set, __O_TMPFILE | O_CREAT,
                       SECCOMP_RET_ERRNO | EACCES);
}

// The same, and killed at the first write at an offset (a recording's
// header) as by SIGKILL.
void folder_takes_no_new_file_and_killed_at_the_first_header()
{
    folder_takes_no_new_file();
    filter_system_call(__NR_pwrite64, 0, argument_match::any_bit_set, 0xFFFFFFFFu,
                       SECCOMP_RET_KILL_PROCESS);
}

// Whoever renames is killed on the spot, as by SIGKILL.
void killed_at_rename()
{
    for (int number : {__NR_rename, __NR_renameat, __NR_renameat2})
        filter_system_call(number, 0, argument_match::any_bit_set, 0xFFFFFFFFu,
                           SECCOMP_RET_KILL_PROCESS);
}

// 0666 less the umask: what any new file gets.
unsigned new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// As for a user without CAP_DAC_READ_SEARCH on a kernel before 6.10:
// linking a descriptor by AT_EMPTY_PATH fails with ENOENT.
void no_linking_a_descriptor()
{
    filter_system_call(__NR_linkat, 4, argument_match::any_bit_set, AT_EMPTY_PATH,
                       SECCOMP_RET_ERRNO | ENOENT);
}

// No unnamed files, and a new file's hidden name cannot be renamed to its
// own (the rename that replaces nothing is refused), while a rename over
// an earlier take would still go.
void no_unnamed_files_and_no_new_names()
{
    no_unnamed_files();
    filter_system_call(__NR_renameat2, 4, argument_match::equals, RENAME_NOREPLACE,
                       SECCOMP_RET_ERRNO | EACCES);
}

void make_fifo(const std::string& directory)
{
    mkfifo((directory + "/fifo").c_str(), 0600);
}

void link_a_second_name(const std::string& directory)
{
    write_text(directory + "/first", precious);
    link((directory + "/first").c_str(), (directory + "/second").c_str());
}

void link_to_a_file_not_there(const std::string& directory)
{
    symlink("later", (directory + "/link").c_str());
}

// A folder such as /tmp (sticky, anyone may write in it) where the user
// nobody has planted links: to the files beside the folder that hold
// `precious`, and to one not there.  With fs.protected_symlinks set (as
// Debian sets it), the kernel refuses even root to follow them.  Beside
// them, a link of root's own there and one of nobody's in a folder of
// nobody's own: links the kernel follows.
void plant_links_in_a_sticky_folder(const std::string& directory)
{
    std::string shared = directory + "/shared";
    mkdir(shared.c_str(), 0700);
    chmod(shared.c_str(), 01777);
    std::string own = directory + "/own";
    mkdir(own.c_str(), 0755);
    chown(own.c_str(), 65534, 65534);
    for (const char* name : {"wav", "vgm", "trace", "screen"}) {
        std::string planted = shared + "/" + name;
        symlink((std::string("../behind.") + name).c_str(), planted.c_str());
        lchown(planted.c_str(), 65534, 65534);
    }
    symlink("../made.wav", (shared + "/dangling").c_str());
    lchown((shared + "/dangling").c_str(), 65534, 65534);
    symlink("../behind.vgm", (shared + "/roots").c_str());
    symlink("../behind.wav", (own + "/nobodys").c_str());
    lchown((own + "/nobodys").c_str(), 65534, 65534);
}

void link_in_a_circle(const std::string& directory)
{
    symlink("about", (directory + "/round").c_str());
    symlink("round", (directory + "/about").c_str());
}

// The setting is the whole machine's (no namespace has its own), so a test
// may only find it set, never set it.
const char* links_unprotected()
{
    std::string setting = read_file("/proc/sys/fs/protected_symlinks");
    if (setting.empty() || setting[0] != '1')
        return "fs.protected_symlinks is not 1 on this machine, and a test may not set it for "
               "every process there (it belongs to no namespace)";
    if (geteuid() != 0)
        return "planting another user's link needs root";
    return nullptr;
}

std::vector<fault_case> protected_link_cases()
{
    const std::vector<std::string> behind = {"behind.wav", "behind.vgm", "behind.trace",
                                             "behind.screen"};
    std::vector<fault_case> cases;
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    } refused[] = {
        {"replacing_a_wav",
         {"--wav", "@shared/wav", "--overwrite"},
         "'@shared/wav': Permission denied"},
        {"replacing_a_vgm",
         {"--vgm", "@shared/vgm", "--overwrite"},
         "'@shared/vgm': Permission denied"},
        {"asking_about_a_take", {"--wav", "@shared/wav"}, "'@shared/wav': Permission denied"},
        {"emptying_a_trace", {"--trace", "@shared/trace"}, "'@shared/trace': Permission denied"},
        {"emptying_a_screen",
         {"--screen", "@shared/screen"},
         "'@shared/screen': Permission denied"},
        {"creating_what_it_names",
         {"--wav", "@shared/dangling"},
         "'@shared/dangling': Permission denied"},
    };
    for (const auto& r : refused) {
        fault_case c(std::string("a_link_the_kernel_refuses_stays_refused_") + r.name);
        c.beforehand(behind, plant_links_in_a_sticky_folder)
            .with(r.arguments)
            .keys_then_open({})
            .ends_with(2, {r.message})
            .file("made.wav", file_state::absent);
        for (const std::string& name : behind)
            c.file(name, file_state::unchanged);
        c.cannot_run_here = links_unprotected;
        cases.push_back(c);
    }
    fault_case loop("links_that_lead_round_in_a_circle_are_refused");
    loop.beforehand({}, link_in_a_circle)
        .with({"--wav", "@round"})
        .keys_then_open({})
        .ends_with(2, {"'@round': Too many levels of symbolic links"});
    cases.push_back(loop);
    fault_case followed("links_the_kernel_follows_still_lead_to_their_files");
    followed.beforehand(behind, plant_links_in_a_sticky_folder)
        .with({"--wav", "@own/nobodys", "--vgm", "@shared/roots", "--overwrite"})
        .ends_with(0)
        .file("behind.wav", file_state::valid_wav)
        .file("behind.vgm", file_state::valid_vgm)
        .file("behind.trace", file_state::unchanged);
    cases.push_back(followed);
    return cases;
}

const std::vector<key_step> a_held_note = {{"h", 0.6}};

std::vector<fault_case> start_up_cases()
{
    return {
        fault_case("a_start_that_fails_changes_no_file")
            .beforehand({"keep.trace", "keep.wav"})
            .with({"--trace", "@keep.trace", "--wav", "@keep.wav", "--vgm",
                   "@no/such/directory/x.vgm"})
            .ends_with(2, {"'@no/such/directory/x.vgm': No such file or directory"})
            .file("keep.trace", file_state::unchanged)
            .file("keep.wav", file_state::unchanged),
        // A name that would retitle the terminal's window is shown, not obeyed.
        fault_case("control_characters_in_a_name_are_shown_escaped")
            .with({"--wav", "@no such folder/\x1b]0;owned\x07.wav"})
            .ends_with(2, {"'@no such folder/\\x1b]0;owned\\x07.wav': No such file or directory"}),
        fault_case("one_path_for_two_recordings")
            .beforehand({"x"})
            .with({"--wav", "@x", "--vgm", "@x"})
            .ends_with(2, {"'--wav @x' and '--vgm @x' are the same file"})
            .file("x", file_state::unchanged),
        fault_case("two_names_for_one_new_file")
            .with({"--trace", "@new", "--screen", "@./new"})
            .ends_with(2, {"are the same file"})
            .file("new", file_state::absent),
        fault_case("a_hard_link_is_the_same_file")
            .beforehand({}, link_a_second_name)
            .with({"--wav", "@first", "--vgm", "@second"})
            .ends_with(2, {"'--wav @first' and '--vgm @second' are the same file"})
            .file("first", file_state::unchanged),
        fault_case("a_link_to_a_file_not_yet_made_is_that_file")
            .beforehand({}, link_to_a_file_not_there)
            .with({"--trace", "@later", "--screen", "@link"})
            .ends_with(2, {"are the same file"})
            .file("later", file_state::absent),
        fault_case("a_recording_into_a_fifo_is_refused_without_waiting_for_a_reader")
            .beforehand({"keep.trace"}, make_fifo)
            .with({"--trace", "@keep.trace", "--wav", "@fifo"})
            .ends_with(2, {"'@fifo' is a pipe or FIFO"})
            .file("keep.trace", file_state::unchanged),
        fault_case("a_trace_into_a_fifo_nobody_reads_is_refused_at_once")
            .beforehand({}, make_fifo)
            .with({"--trace", "@fifo"})
            .ends_with(2, {"nothing is reading the FIFO '@fifo'"}),
        fault_case("an_output_that_is_a_directory")
            .with({"--screen", "@."})
            .ends_with(2, {"Is a directory"}),
        fault_case("an_output_that_is_standard_input")
            .reading(keys_from::file_in_directory)
            .with({"--trace", "@keys"})
            .ends_with(2, {"'--trace @keys' is standard input"}),
        fault_case("standard_input_that_is_a_directory")
            .beforehand({"keep.wav"})
            .reading(keys_from::directory)
            .with({"--wav", "@keep.wav"})
            .ends_with(2, {"cannot read standard input: Is a directory"})
            .file("keep.wav", file_state::unchanged),
        fault_case("standard_input_open_for_writing_only")
            .beforehand({"keep.wav"})
            .reading(keys_from::write_only)
            .with({"--wav", "@keep.wav"})
            .ends_with(2, {"cannot read standard input: Bad file descriptor"})
            .file("keep.wav", file_state::unchanged),
        fault_case("standard_input_that_fails_to_read")
            .reading(keys_from::failing_reads)
            .with({"--wav", "@read.wav"})
            .ends_with(1, {"cannot read standard input: Input/output error"})
            .file("read.wav", file_state::valid_wav),
    };
}

std::vector<fault_case> write_failure_cases()
{
    fault_case limited_recording("a_recording_past_the_file_size_limit_keeps_a_valid_file");
    limited_recording.with({"--wav", "@limited.wav", "--vgm", "@limited.vgm"})
        .ends_with(
            1,
            {"the file size limit is reached: @limited.wav keeps the first 0:00; playing goes on",
             "cannot write the WAV file '@limited.wav': File too large"})
        .file("limited.wav", file_state::valid_wav, 0.2)
        .file("limited.vgm", file_state::valid_vgm, 0.9);
    limited_recording.keys = {{"h", 1.0}, {"\x1b", 0}};
    limited_recording.faults.file_size_limit = 64 * 1024;
    // A log of many notes outgrows a small limit in the middle of a command.
    fault_case limited_log("a_log_past_the_file_size_limit_keeps_a_valid_file");
    limited_log.with({"--vgm", "@limited.vgm"})
        .ends_with(
            1,
            {"the file size limit is reached: @limited.vgm keeps the first 0:00; playing goes on",
             "cannot write the VGM file '@limited.vgm': File too large"})
        .file("limited.vgm", file_state::valid_vgm);
    for (int note = 0; note < 30; ++note)
        limited_log.keys.push_back({"hj", 0.02});
    limited_log.keys.push_back({"\x1b", 0});
    limited_log.faults.file_size_limit = 400;  // past the header, the tag and a few notes
    fault_case broken_pipe("a_trace_into_a_pipe_whose_reader_has_gone");
    broken_pipe.with({"--trace", "/dev/stdout"})
        .ends_with(1, {"cannot write the trace file '/dev/stdout': Broken pipe"});
    broken_pipe.keys = {{"h", 0.4}, {"\x1b", 0}};
    broken_pipe.standard_output_broken = true;
    // A filesystem or device that cannot sync (EROFS, EINVAL) has lost
    // nothing; a disk that fails to (EIO) has.  Held past the first of the
    // syncs made while veldran plays.
    std::vector<fault_case> cases;
    for (const char* cannot : {"EROFS", "EINVAL"}) {
        fault_case no_sync(std::string("a_disk_that_cannot_sync_") + cannot + "_is_no_failure");
        no_sync.with({"--wav", "@synced.wav", "--vgm", "@synced.vgm"})
            .ends_with(0)
            .file("synced.wav", file_state::valid_wav, 0.7)
            .file("synced.vgm", file_state::valid_vgm, 0.7);
        no_sync.keys = {{"h", 0.8}, {"\x1b", 0}};
        no_sync.faults.environment = disk_sync_fault_environment(cannot);
        cases.push_back(no_sync);
    }
    fault_case failed_sync("a_disk_that_fails_to_sync_is_a_write_failure");
    failed_sync.with({"--wav", "@synced.wav"})
        .ends_with(1, {"input/output error: @synced.wav keeps the first 0:00; playing goes on",
                       "cannot write the WAV file '@synced.wav': Input/output error"})
        .file("synced.wav", file_state::valid_wav);
    failed_sync.keys = {{"h", 0.8}, {"\x1b", 0}};
    failed_sync.faults.environment = disk_sync_fault_environment("EIO");
    cases.push_back(failed_sync);
    cases.insert(
        cases.end(),
        {
            fault_case("a_trace_onto_a_full_device")
                .with({"--trace", "/dev/full"})
                .ends_with(1, {"cannot write the trace file '/dev/full': No space left on device"}),
            fault_case("a_screen_onto_a_full_device")
                .with({"--screen", "/dev/full"})
                .ends_with(1,
                           {"cannot write the screen file '/dev/full': No space left on device"}),
            limited_recording,
            limited_log,
            broken_pipe,
        });
    for (fault_case& c : cases)
        if (c.keys.empty())
            c.keys = {{"h", 0.3}, {"\x1b", 0}};
    return cases;
}

void restrict_earlier_takes(const std::string& directory)
{
    chmod((directory + "/take.wav").c_str(), 0600);
    chmod((directory + "/take.vgm").c_str(), 0640);
}

void make_empty_recordings(const std::string& directory)
{
    write_text(directory + "/empty.wav", "");
    write_text(directory + "/empty.vgm", "");
}

// A recording that cannot take its header fails the start at once (the
// keys stay open: a veldran that played on would never end), and an
// earlier take is replaced only when the user says so.
std::vector<fault_case> first_write_and_take_cases()
{
    fault_case no_room("a_file_size_limit_of_0_fails_the_start_and_leaves_no_file");
    no_room.with({"--trace", "@new.trace", "--wav", "@new.wav", "--vgm", "@new.vgm"})
        .keys_then_open({})
        .ends_with(2, {"cannot write the WAV file '@new.wav': File too large"})
        .file("new.trace", file_state::absent)
        .file("new.wav", file_state::absent)
        .file("new.vgm", file_state::absent);
    no_room.faults.file_size_limit = 0;
    no_room.errors_through_pipe = true;
    // Where the folder has no unnamed files, each recording is made under a
    // hidden name and renamed into place, leaving nothing else behind.
    // With the mode any new file gets, not the private one of a file made
    // under a name of its own.
    fault_case hidden_new("without_unnamed_files_a_new_recording_is_renamed_into_place");
    hidden_new.with({"--wav", "@new.wav", "--vgm", "@new.vgm"})
        .ends_with(0)
        .file("new.wav", file_state::valid_wav, 0, new_file_mode())
        .file("new.vgm", file_state::valid_vgm, 0, new_file_mode());
    hidden_new.nothing_else = true;
    hidden_new.faults.before_exec = no_unnamed_files;
    fault_case hidden_take("without_unnamed_files_an_earlier_take_is_renamed_over");
    hidden_take.beforehand({"take.wav", "take.vgm"})
        .with({"--wav", "@take.wav", "--vgm", "@take.vgm", "--overwrite"})
        .ends_with(0)
        .file("take.wav", file_state::valid_wav)
        .file("take.vgm", file_state::valid_vgm);
    hidden_take.nothing_else = true;
    hidden_take.faults.before_exec = no_unnamed_files;
    // Names as long as a folder takes: the hidden names beside them fit too.
    const std::string longest_take = std::string(251, 'a') + ".wav";
    const std::string long_take = std::string(242, 'b') + ".vgm";
    fault_case long_names("takes_with_the_longest_names_are_replaced");
    long_names.beforehand({longest_take, long_take})
        .with({"--wav", "@" + longest_take, "--vgm", "@" + long_take, "--overwrite"})
        .ends_with(0)
        .file(longest_take, file_state::valid_wav)
        .file(long_take, file_state::valid_vgm);
    long_names.nothing_else = true;
    fault_case long_hidden = long_names;
    long_hidden.name = "without_unnamed_files_takes_with_the_longest_names_are_replaced";
    long_hidden.faults.before_exec = no_unnamed_files;
    fault_case long_new("without_unnamed_files_a_recording_with_the_longest_name_is_made");
    long_new.with({"--wav", "@" + longest_take})
        .ends_with(0)
        .file(longest_take, file_state::valid_wav);
    long_new.nothing_else = true;
    long_new.faults.before_exec = no_unnamed_files;
    // The helper that names the new take and renames it over the earlier
    // one killed between the two: the take stays, the name it made goes.
    fault_case killed_helper(
        "a_replacing_helper_killed_between_its_steps_leaves_the_take_and_no_name");
    killed_helper.beforehand({"take.wav"})
        .with({"--wav", "@take.wav", "--overwrite"})
        .keys_then_open({})
        .ends_with(2, {"cannot create the WAV file '@take.wav'"})
        .file("take.wav", file_state::unchanged);
    killed_helper.nothing_else = true;
    killed_helper.faults.before_exec = killed_at_rename;
    // A folder that takes no new file: the earlier take is written where
    // it is, its new header over its start before the rest of it goes.
    fault_case in_place("in_a_folder_that_takes_no_new_file_the_take_is_written_where_it_is");
    in_place.beforehand({"take.wav"})
        .with({"--wav", "@take.wav", "--overwrite"})
        .ends_with(0)
        .file("take.wav", file_state::valid_wav);
    in_place.nothing_else = true;
    in_place.faults.before_exec = folder_takes_no_new_file;
    fault_case in_place_killed("written_where_it_is_a_kill_at_the_first_header_leaves_the_take");
    in_place_killed.beforehand({"take.wav"})
        .with({"--wav", "@take.wav", "--overwrite"})
        .keys_then_open({})
        .dies_by(SIGSYS)
        .file("take.wav", file_state::unchanged);
    in_place_killed.faults.before_exec = folder_takes_no_new_file_and_killed_at_the_first_header;
    // Without the privilege to link a descriptor itself (an ordinary user
    // on a kernel before 6.10), a recording is named through /proc.
    fault_case no_empty_path_new(
        "without_linking_a_descriptor_a_new_recording_is_named_through_proc");
    no_empty_path_new.with({"--wav", "@new.wav", "--vgm", "@new.vgm"})
        .ends_with(0)
        .file("new.wav", file_state::valid_wav)
        .file("new.vgm", file_state::valid_vgm);
    no_empty_path_new.nothing_else = true;
    no_empty_path_new.faults.before_exec = no_linking_a_descriptor;
    fault_case no_empty_path_take(
        "without_linking_a_descriptor_an_earlier_take_is_replaced_through_proc");
    no_empty_path_take.beforehand({"take.wav"})
        .with({"--wav", "@take.wav", "--overwrite"})
        .ends_with(0)
        .file("take.wav", file_state::valid_wav);
    no_empty_path_take.nothing_else = true;
    no_empty_path_take.faults.before_exec = no_linking_a_descriptor;
    // The new files are named before any earlier take is let go: a new one
    // that cannot be named fails the start with the take as it was.
    fault_case take_last(
        "a_new_recording_that_cannot_be_named_leaves_the_earlier_take_byte_for_byte");
    take_last.beforehand({"take.wav"})
        .with({"--wav", "@take.wav", "--vgm", "@new.vgm", "--overwrite"})
        .keys_then_open({})
        .ends_with(2, {"cannot create the VGM file '@new.vgm': Permission denied"})
        .file("take.wav", file_state::unchanged)
        .file("new.vgm", file_state::absent);
    take_last.nothing_else = true;
    take_last.faults.before_exec = no_unnamed_files_and_no_new_names;
    return {
        no_room,
        hidden_new,
        hidden_take,
        no_empty_path_new,
        no_empty_path_take,
        take_last,
        in_place,
        in_place_killed,
        long_names,
        long_hidden,
        long_new,
        killed_helper,
        fault_case("recordings_onto_a_full_device_fail_the_start")
            .with({"--wav", "/dev/full", "--vgm", "/dev/full"})
            .keys_then_open({})
            .ends_with(2, {"cannot write the WAV file '/dev/full': No space left on device"}),
        fault_case("a_recording_that_cannot_start_leaves_no_file_made_and_none_emptied")
            .beforehand({"keep.trace"})
            .with({"--trace", "@keep.trace", "--screen", "@new.screen", "--wav", "@new.wav",
                   "--vgm", "/dev/full"})
            .keys_then_open({})
            .ends_with(2, {"cannot write the VGM file '/dev/full': No space left on device"})
            .file("keep.trace", file_state::unchanged)
            .file("new.screen", file_state::absent)
            .file("new.wav", file_state::absent),
        fault_case("an_earlier_take_let_go_is_kept_when_another_recording_cannot_start")
            .beforehand({"keep.wav"})
            .with({"--overwrite", "--wav", "@keep.wav", "--vgm", "/dev/full"})
            .keys_then_open({})
            .ends_with(2, {"cannot write the VGM file '/dev/full': No space left on device"})
            .file("keep.wav", file_state::unchanged),
        fault_case("an_earlier_wav_take_is_refused_headless")
            .beforehand({"take.wav"})
            .with({"--trace", "@new.trace", "--wav", "@take.wav", "--vgm", "@new.vgm"})
            .keys_then_open({})
            .ends_with(2, {"the WAV file '@take.wav' holds an earlier take; give --wav a new "
                           "file, or add --overwrite to replace it"})
            .file("take.wav", file_state::unchanged)
            .file("new.trace", file_state::absent)
            .file("new.vgm", file_state::absent),
        fault_case("an_earlier_vgm_take_is_refused_headless")
            .beforehand({"take.vgm"})
            .with({"--vgm", "@take.vgm"})
            .keys_then_open({})
            .ends_with(2, {"the VGM file '@take.vgm' holds an earlier take; give --vgm a new "
                           "file, or add --overwrite to replace it"})
            .file("take.vgm", file_state::unchanged),
        // The new file in the earlier take's place keeps its permissions.
        fault_case("earlier_takes_are_replaced_with_overwrite")
            .beforehand({"take.wav", "take.vgm"}, restrict_earlier_takes)
            .with({"--wav", "@take.wav", "--vgm", "@take.vgm", "--overwrite"})
            .ends_with(0)
            .file("take.wav", file_state::valid_wav, 0, 0600)
            .file("take.vgm", file_state::valid_vgm, 0, 0640),
        fault_case("empty_files_are_replaced_without_asking")
            .beforehand({}, make_empty_recordings)
            .with({"--wav", "@empty.wav", "--vgm", "@empty.vgm"})
            .ends_with(0)
            .file("empty.wav", file_state::valid_wav)
            .file("empty.vgm", file_state::valid_vgm),
        fault_case("logs_are_replaced_without_asking")
            .beforehand({"old.trace", "old.screen"})
            .with({"--trace", "@old.trace", "--screen", "@old.screen"})
            .ends_with(0)
            .file("old.trace", file_state::rewritten)
            .file("old.screen", file_state::rewritten),
        // Held past a few syncs, each of which cuts the VGM's end back:
        // a device has no length to cut.
        fault_case("every_output_to_dev_null_ends_with_0")
            .with({"--trace", "/dev/null", "--screen", "/dev/null", "--wav", "/dev/null", "--vgm",
                   "/dev/null"})
            .keys_then_open({{"h", 0.8}, {"\x1b", 0}})
            .ends_with(0),
    };
}

std::vector<fault_case> signal_cases()
{
    std::vector<fault_case> cases;
    const struct {
        const char* name;
        int number;
    } ending[] = {{"INT", SIGINT},       {"TERM", SIGTERM}, {"HUP", SIGHUP},   {"QUIT", SIGQUIT},
                  {"PIPE", SIGPIPE},     {"USR1", SIGUSR1}, {"USR2", SIGUSR2}, {"ALRM", SIGALRM},
                  {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF}, {"XCPU", SIGXCPU}, {"XFSZ", SIGXFSZ}};
    for (const auto& signal : ending) {
        fault_case c(std::string("SIG") + signal.name +
                     "_finishes_the_recordings_then_ends_veldran");
        c.with({"--wav", "@held.wav", "--vgm", "@held.vgm"})
            .keys_then_open(a_held_note)
            .sending(signal.number)
            .dies_by(signal.number)
            .file("held.wav", file_state::valid_wav, 0.5)
            .file("held.vgm", file_state::valid_vgm, 0.5);
        cases.push_back(c);
    }
    fault_case killed("SIGKILL_after_4_s_of_a_held_note_leaves_at_least_3_s");
    killed.with({"--wav", "@held.wav", "--vgm", "@held.vgm"})
        .keys_then_open({{"h", 4.0}})
        .sending(SIGKILL)
        .dies_by(SIGKILL)
        .file("held.wav", file_state::valid_wav, 3.0)
        .file("held.vgm", file_state::valid_vgm, 3.0);
    cases.push_back(killed);
    fault_case nohup("SIGHUP_ignored_from_the_start_stays_ignored");
    nohup.with({"--wav", "@held.wav"})
        .keys_then_open({{"h", 0.3}})
        .ends_with(0)
        .file("held.wav", file_state::valid_wav, 0.5);
    nohup.sending(SIGHUP).faults.ignored_signals = {SIGHUP};
    nohup.keys_after_signal = {{"", 0.3}, {"\x1b", 0}};
    cases.push_back(nohup);
    fault_case early("SIGTERM_in_the_first_milliseconds_leaves_no_broken_file");
    early.with({"--wav", "@early.wav"})
        .keys_then_open({})
        .sending(SIGTERM)
        .dies_by(SIGTERM)
        .file("early.wav", file_state::absent_or_valid_wav);
    early.runs = 20;
    cases.push_back(early);
    return cases;
}

std::vector<fault_case> descriptor_cases()
{
    fault_case no_input("closed_standard_input_reads_as_ended");
    no_input.ends_with(3, {"input ended before ESC"});
    no_input.input = keys_from::closed_descriptor;
    // The notice that no device plays goes nowhere rather than into the WAV.
    fault_case no_errors("closed_standard_error_takes_no_file_of_ours");
    no_errors.arguments = {"--headless", "--wav", "@quiet.wav", "--vgm", "@quiet.vgm"};
    no_errors.ends_with(0)
        .file("quiet.wav", file_state::valid_wav, 0.3)
        .file("quiet.vgm", file_state::valid_vgm, 0.3);
    no_errors.keys = {{"h", 0.4}, {"\x1b", 0}};
    no_errors.faults.closed_fds = {1, 2};
    no_errors.faults.environment = {"SDL_AUDIODRIVER=veldran_test_no_such_driver"};
    return {no_input, no_errors};
}

std::vector<fault_case> all_cases()
{
    std::vector<fault_case> cases;
    for (auto part : {start_up_cases, first_write_and_take_cases, write_failure_cases, signal_cases,
                      descriptor_cases, protected_link_cases}) {
        std::vector<fault_case> more = part();
        cases.insert(cases.end(), more.begin(), more.end());
    }
    for (fault_case& c : cases)
        if (c.keys.empty() && c.input != keys_from::closed_descriptor && !c.input_stays_open)
            c.keys = {{"h\x1b", 0}};
    return cases;
}

INSTANTIATE_TEST_SUITE_P(cases, injected_fault, testing::ValuesIn(all_cases()), case_name());

// The stand-in for a folder without unnamed files must work itself, or the
// cases that use it would pass on the ordinary path.
TEST(no_unnamed_files_stand_in, refuses_an_unnamed_file_and_nothing_else)
{
    scratch_directory directory;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        no_unnamed_files();
        int unnamed = open(directory.path.c_str(), O_TMPFILE | O_WRONLY, 0600);
        bool refused = unnamed < 0 && errno == EOPNOTSUPP;
        int named = open(directory.file("named").c_str(), O_CREAT | O_WRONLY, 0600);
        _exit(refused && named >= 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the filter let an unnamed file through, or refused a named one";
}

// A SIGKILL in veldran's first milliseconds, while it makes its files: each
// recording's name holds nothing, the earlier take as it was, or a whole
// new file a player reads, and nothing else is left in the folder.  (It
// checks files, not speed: the kills are spread over the start whatever
// it takes.)
struct early_kill_case {
    std::string name;
    bool earlier_takes;  // take.wav and take.vgm hold `precious`; --overwrite
};

void PrintTo(const early_kill_case& c, std::ostream* out)
{
    *out << c.name;
}

class early_kill : public testing::TestWithParam<early_kill_case> {
protected:
    // Replacing a take is finished by a short-lived child of veldran's that
    // outlives a SIGKILL of veldran; the folder is judged only once it is
    // gone, so the test takes veldran's orphans as its own to wait for.
    void SetUp() override { ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0); }
    void TearDown() override { prctl(PR_SET_CHILD_SUBREAPER, 0); }
};

// Waits up to `seconds` for every orphan veldran left; false if one lingers.
bool orphans_finished(double seconds)
{
    for (double waited = 0; waited < seconds; waited += 0.005) {
        pid_t ended = waitpid(-1, nullptr, WNOHANG);
        if (ended < 0 && errno == ECHILD)
            return true;
        if (ended == 0)
            sleep_seconds(0.005);
    }
    return false;
}

TEST_P(early_kill, leaves_each_recording_whole_or_as_it_was)
{
    const early_kill_case& c = GetParam();
    const int kills = 100;
    const double spread_seconds = 0.02;
    int new_files = 0, untouched = 0, absent = 0;
    for (int kill = 0; kill < kills; ++kill) {
        scratch_directory directory;
        std::vector<std::string> arguments = {"--headless",
                                              "--audio",
                                              "none",
                                              "--wav",
                                              directory.file("take.wav"),
                                              "--vgm",
                                              directory.file("take.vgm")};
        if (c.earlier_takes) {
            write_text(directory.file("take.wav"), precious);
            write_text(directory.file("take.vgm"), precious);
            arguments.push_back("--overwrite");
        }
        {
            running_program veldran(veldran_path, arguments);
            // Closer together early, where the files are made.
            double share = static_cast<double>(kill) / kills;
            sleep_seconds(spread_seconds * share * share);
            veldran.send_signal(SIGKILL);
            ASSERT_TRUE(veldran.finish(60).ended);
        }
        ASSERT_TRUE(orphans_finished(10))
            << "a child of veldran's still runs (kill " << kill << ")";
        for (const std::string& name : names_in(directory.path))
            EXPECT_TRUE(name == "take.wav" || name == "take.vgm")
                << "left in the folder: " << name << " (kill " << kill << ")";
        for (const char* name : {"take.wav", "take.vgm"}) {
            std::string path = directory.file(name);
            if (access(path.c_str(), F_OK) != 0) {
                ++absent;
                EXPECT_FALSE(c.earlier_takes)
                    << "the earlier " << name << " was lost (kill " << kill << ")";
                continue;
            }
            if (read_file(path) == precious) {
                ++untouched;
                continue;
            }
            ++new_files;
            std::string error;
            wav_audio audio;
            vgm_log log;
            if (std::string(name) == "take.wav")
                EXPECT_TRUE(read_wav(path, audio, error)) << error << " (kill " << kill << ")";
            else
                EXPECT_TRUE(read_vgm(path, log, error)) << error << " (kill " << kill << ")";
        }
    }
    // What the kills met, for whoever reads the log: they should fall both
    // before and after the files were made.
    std::cout << "new files: " << new_files << ", earlier takes untouched: " << untouched
              << ", names empty: " << absent << "\n";
}

INSTANTIATE_TEST_SUITE_P(in_the_first_20_ms, early_kill,
                         testing::Values(early_kill_case{"with_no_file_there", false},
                                         early_kill_case{"with_earlier_takes_there", true}),
                         case_name());

}  // namespace

namespace {

// A take one veldran is recording, given to a second: the second refuses
// at start naming the first, and the first's take comes out whole.  For
// every row of the recording formats; "@take" is the first's take, in the
// row's format, "--FORMAT" the row's option and "--OTHER" the next row's.
struct second_veldran_case {
    std::string name;
    const recording_format* format;
    std::vector<std::string> arguments;
};

void PrintTo(const second_veldran_case& c, std::ostream* out)
{
    *out << c.name;
}

class second_veldran : public testing::TestWithParam<second_veldran_case> {};

std::vector<std::string> headless_with(const std::vector<std::string>& more,
                                       const std::string& directory)
{
    std::vector<std::string> arguments = {"--headless", "--audio", "none"};
    for (const std::string& argument : more)
        arguments.push_back(in_directory(argument, directory));
    return arguments;
}

std::string take_name(const recording_format& format)
{
    return std::string("take") + format.extension;
}

TEST_P(second_veldran, refuses_the_take_another_records_naming_it)
{
    const second_veldran_case& c = GetParam();
    scratch_directory directory;
    std::string take = directory.file(take_name(*c.format));
    running_program first(
        veldran_path,
        headless_with({c.format->option, "@" + take_name(*c.format)}, directory.path));
    first.write_input("h");
    ASSERT_TRUE(wait_until(30, [&] { return access(take.c_str(), F_OK) == 0; }))
        << "the first veldran never named its take";
    program_run second =
        run_program(veldran_path, headless_with(c.arguments, directory.path), "h\x1b");
    EXPECT_EQ(second.exit_status, 2) << second.standard_error;
    std::vector<std::string> lines = lines_of(second.standard_error);
    ASSERT_EQ(lines.size(), 1u) << second.standard_error;
    EXPECT_NE(lines[0].find(take + " is being recorded by another veldran (pid " +
                            std::to_string(first.process_id()) + ")"),
              std::string::npos)
        << lines[0];
    sleep_seconds(0.5);
    first.write_input("\x1b");
    program_run ended = first.finish(60);
    EXPECT_EQ(ended.exit_status, 0) << ended.standard_error;
    std::string error;
    EXPECT_TRUE(read_recording(c.format->name, take, error)) << error;
    EXPECT_EQ(names_in(directory.path), std::vector<std::string>{take_name(*c.format)});
}

std::vector<second_veldran_case> second_veldran_cases()
{
    std::vector<second_veldran_case> cases;
    for (size_t index = 0; index < recording_format_count; ++index) {
        const recording_format* format = recording_formats[index];
        const recording_format* other = recording_formats[(index + 1) % recording_format_count];
        std::string take = "@" + take_name(*format);
        std::string name = std::string(format->name) + "_";
        cases.push_back({name + "replacing_it", format, {format->option, take, "--overwrite"}});
        cases.push_back({name + "asked_about_it", format, {format->option, take}});
        if (other != format)
            cases.push_back(
                {name + "as_another_recording", format, {other->option, take, "--overwrite"}});
        cases.push_back({name + "as_a_log", format, {"--trace", take}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(cases, second_veldran, testing::ValuesIn(second_veldran_cases()),
                         case_name());

// Eight veldrans started at once on one take, with an earlier take there
// or none: exactly one records it, each other refuses with status 2, and
// the take at the end is the one veldran's, whole.  For every row.
struct eight_case {
    std::string name;
    const recording_format* format;
    bool earlier_take;
};

void PrintTo(const eight_case& c, std::ostream* out)
{
    *out << c.name;
}

class eight_veldrans : public testing::TestWithParam<eight_case> {};

TEST_P(eight_veldrans, record_one_take_once)
{
    const eight_case& c = GetParam();
    const int rounds = 5, at_once = 8;
    for (int round = 0; round < rounds; ++round) {
        scratch_directory directory;
        std::string take = directory.file(take_name(*c.format));
        std::vector<std::string> more = {c.format->option, take};
        if (c.earlier_take) {
            write_text(take, precious);
            more.push_back("--overwrite");
        }
        std::vector<std::unique_ptr<running_program>> veldrans;
        for (int index = 0; index < at_once; ++index)
            veldrans.push_back(std::make_unique<running_program>(
                veldran_path, headless_with(more, directory.path)));
        for (auto& veldran : veldrans)
            veldran->write_input("h");
        // Those that refuse end at once; the one recording waits for ESC.
        sleep_seconds(1.5);
        for (auto& veldran : veldrans)
            veldran->write_input("\x1b");
        int recorded = 0, refused = 0;
        for (auto& veldran : veldrans) {
            program_run run = veldran->finish(60);
            ASSERT_TRUE(run.ended);
            if (run.exit_status == 0) {
                ++recorded;
                continue;
            }
            ++refused;
            EXPECT_EQ(run.exit_status, 2) << run.standard_error;
            EXPECT_EQ(lines_of(run.standard_error).size(), 1u) << run.standard_error;
        }
        EXPECT_EQ(recorded, 1) << "round " << round;
        EXPECT_EQ(refused, at_once - 1) << "round " << round;
        std::string error;
        EXPECT_TRUE(read_recording(c.format->name, take, error))
            << error << " (round " << round << ")";
        EXPECT_NE(read_file(take), precious) << "round " << round;
        EXPECT_EQ(names_in(directory.path), std::vector<std::string>{take_name(*c.format)})
            << "round " << round;
    }
}

std::vector<eight_case> eight_cases()
{
    std::vector<eight_case> cases;
    for (size_t index = 0; index < recording_format_count; ++index) {
        const recording_format* format = recording_formats[index];
        cases.push_back({std::string(format->name) + "_over_an_earlier_take", format, true});
        cases.push_back({std::string(format->name) + "_where_none_is", format, false});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(cases, eight_veldrans, testing::ValuesIn(eight_cases()), case_name());

}  // namespace

namespace {

// A disk that fills while the user plays: the moment the WAV can take no
// more, veldran says so, naming it and what it keeps, and plays on; at ESC
// it ends with status 1 and the WAV valid up to where the disk filled.  The
// disk is a small tmpfs mounted on the scratch folder in a mount namespace
// of the test's own, which no other process sees.
TEST(disk_filling_while_playing, is_told_at_once_and_playing_goes_on)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small disk needs root";
    scratch_directory directory;
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace of the test's own here: " << strerror(errno);
    // About 1.3 s of 48 kHz 16-bit sound.
    ASSERT_EQ(mount("veldran-test", directory.path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=128k,mode=0700"),
              0)
        << strerror(errno);
    struct unmount_at_end {
        std::string path;
        ~unmount_at_end() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{directory.path};
    std::string take = directory.file("tune.wav");
    int errors[2];
    ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
    child_setup setup;
    setup.stderr_fd = errors[1];
    running_program veldran(veldran_path, {"--headless", "--audio", "none", "--wav", take}, setup);
    close(errors[1]);
    veldran.write_input("h");
    std::string told;
    const std::string notice =
        "veldran: the disk is full: " + take + " keeps the first 0:01; playing goes on\n";
    bool seen = wait_until(30, [&] {
        char buffer[4096];
        struct pollfd readable = {errors[0], POLLIN, 0};
        while (poll(&readable, 1, 0) > 0) {
            ssize_t got = read(errors[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            told.append(buffer, static_cast<size_t>(got));
        }
        return told.find('\n') != std::string::npos;
    });
    EXPECT_TRUE(seen) << "nothing told while playing";
    EXPECT_EQ(told, notice);
    // Still playing: a key is taken and ESC ends it.
    EXPECT_TRUE(veldran.write_input("j"));
    sleep_seconds(0.3);
    veldran.write_input("\x1b");
    program_run run = veldran.finish(60);
    char buffer[4096];
    for (ssize_t got; (got = read(errors[0], buffer, sizeof buffer)) > 0;)
        told.append(buffer, static_cast<size_t>(got));
    close(errors[0]);
    EXPECT_EQ(run.exit_status, 1) << told;
    EXPECT_NE(told.find("cannot write the WAV file '" + take + "': No space left on device"),
              std::string::npos)
        << told;
    wav_audio audio;
    std::string error;
    ASSERT_TRUE(read_wav(take, audio, error)) << error;
    EXPECT_GE(static_cast<double>(audio.samples.size()) / audio.rate, 1.0);
}

}  // namespace

namespace {

// The recording's data is put onto the disk itself twice a second while
// veldran plays, not only at its end: a 2 s take sees a sync of it at
// least every half second or so.
TEST(disk_keeper, puts_a_take_onto_the_disk_twice_a_second)
{
    scratch_directory directory;
    child_setup setup;
    setup.environment = disk_sync_fault_environment("count");
    setup.environment.push_back("VELDRAN_TEST_DISK_SYNC_COUNT=" + directory.file("syncs"));
    running_program veldran(veldran_path,
                            {"--headless", "--audio", "none", "--wav", directory.file("take.wav")},
                            setup);
    veldran.write_input("h");
    sleep_seconds(2.0);
    veldran.write_input("\x1b");
    program_run run = veldran.finish(60);
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    // Two while playing at the least, however late a loaded machine wakes
    // the keeper, and the last at the end (one every 5 s would give one).
    EXPECT_GE(read_file(directory.file("syncs")).size(), 3u);
}

}  // namespace
