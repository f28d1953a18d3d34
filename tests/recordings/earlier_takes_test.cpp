// veldran in a terminal given a recording's file that holds an earlier
// take: it asks before it takes the screen, and only a yes replaces the
// take.  Anything else (no, an empty line, the end of input, a signal)
// ends it with every file as it was.  The test is the terminal, on the far
// side of a pseudo-terminal in its ordinary line mode, as a shell leaves it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/audio_analysis.h"
#include "tests/support/case_name.h"
#include "tests/support/child_process.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/run_program.h"
#include "tests/support/system_call_filter.h"

namespace {

// Runs the veldran binary on a pseudo-terminal and judges it by its exit status, its standard
// error, the bytes the terminal received and the files left behind. The tests share
// terminal_session: files are laid out and arguments set first, then start, wait_to_see and type
// carry the dialogue, and finish collects the result. Waiting for a question before acting is what
// puts an answer, a signal or a change to the files at a known moment. Later groups meddle with
// takes or folders during that wait and then answer yes.
const std::string veldran = VELDRAN_BINARY;
// Bounds each wait for output and the wait for the program's end, so a veldran that hangs fails
// the test instead of stalling it.
const double limit_seconds = 60;
const std::string earlier_take = "an earlier take, not to be lost\n";
// The xterm sequence that switches to the alternate screen. Finding it in the terminal's bytes is
// how the tests know the screen was taken.
const std::string enter_alternate_screen = "\x1b[?1049h";

// The text must match to the last space: the test of the answers compares everything after it with
// the echoed answer.
std::string question_for(const std::string& name)
{
    return name + " exists; replace it? [y/N] ";
}

// The order of existing is the order the questions are expected in, and answers runs parallel to
// it. In a row that keeps the takes, the last answer is the refusal.
struct take_case {
    const char* name;
    std::vector<std::string> existing;  // of take.wav and take.vgm, holding earlier_take
    std::vector<std::string> answers;   // one after each question
    int signal;                         // sent at the first question instead of answering
    bool replaced;
};

void PrintTo(const take_case& c, std::ostream* out)
{
    *out << c.name;
}

// veldran with the paths as a user gives them, in its own directory.
struct terminal_session {
    // Declared before the program, so it is destroyed after it.
    scratch_directory scratch;
    int terminal = -1;  // the terminal's side
    std::unique_ptr<running_program> program;
    std::string shown;  // every byte that reached the terminal
    std::vector<std::string> arguments = {"--audio",  "none",  "--wav",
                                          "take.wav", "--vgm", "take.vgm"};
    void (*before_exec)() = nullptr;

    // Takes before_exec and arguments as they stand at the call, so a test changes them first.
    // Returns false if there is no pseudo-terminal or the program reports a start error.
    bool start()
    {
        int program_side = -1;
        if (!open_pseudo_terminal(30, 80, terminal, program_side))
            return false;
        child_setup setup;
        // Only input and output go to the terminal. Standard error is collected apart, so
        // veldran's messages are read from the run and not from shown.
        setup.stdin_fd = program_side;
        setup.stdout_fd = program_side;
        setup.directory = scratch.path;
        setup.environment = {"TERM=xterm", "VELDRAN_KEYS="};
        setup.before_exec = before_exec;
        program = std::make_unique<running_program>(veldran, arguments, setup);
        // The child has its own copy. If this one stayed open, the terminal would not hang up when
        // the program ends.
        close(program_side);
        return program->start_error().empty();
    }

    // A failed ASSERT can leave a test while veldran still runs, so the program goes first, while
    // its terminal is still there.
    ~terminal_session()
    {
        program.reset();
        if (terminal >= 0)
            close(terminal);
    }

    // What is read while waiting is kept in shown, so later checks can look at the order in which
    // things appeared.
    bool wait_to_see(const std::string& bytes)
    {
        return wait_to_see_on_terminal(terminal, shown, bytes, limit_seconds);
    }

    // In line mode the program gets nothing until the bytes hold an Enter or an end of input,
    // hence the "\n" or "\x04" in each answer. A failed ASSERT here returns only from this
    // function; the calling test runs on.
    void type(const std::string& bytes) { ASSERT_TRUE(type_on_terminal(terminal, bytes)); }
};

class earlier_take_on_a_terminal : public testing::TestWithParam<take_case> {};

// After the dialogue the checks part three ways: a replaced take returns early with both
// recordings read back, a signal must have killed veldran, and a refusal must give status 2. The
// last two then share the checks that nothing was touched.
TEST_P(earlier_take_on_a_terminal, is_replaced_only_after_a_yes)
{
    const take_case& c = GetParam();
    terminal_session session;
    for (const std::string& name : c.existing) {
        int fd = open(session.scratch.file(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, earlier_take.data(), earlier_take.size()),
                  static_cast<ssize_t>(earlier_take.size()));
        close(fd);
    }
    ASSERT_TRUE(session.start()) << "cannot start veldran on a pseudo-terminal";

    for (size_t index = 0; index < c.existing.size(); ++index) {
        ASSERT_TRUE(session.wait_to_see(question_for(c.existing[index])))
            << "no question about " << c.existing[index]
            << "; the terminal shows: " << session.shown;
        // The signal's row has no answers, so going on to answers.at would throw.
        if (c.signal) {
            session.program->send_signal(c.signal);
            break;
        }
        session.type(c.answers.at(index));
    }
    // The help screen shows that veldran is past its questions. Only then are keys typed, with
    // Escape last to end the session normally.
    if (c.replaced) {
        ASSERT_TRUE(session.wait_to_see("SPACE = silence")) << "no help screen after a yes";
        session.type("h");
        sleep_seconds(0.3);
        session.type("\x1b");
    }
    program_run run = session.program->finish(limit_seconds);
    ASSERT_TRUE(run.ended) << run.standard_error;

    std::string error;
    if (c.replaced) {
        EXPECT_EQ(run.exit_status, 0) << run.standard_error;
        EXPECT_LT(session.shown.find(question_for(c.existing[0])),
                  session.shown.find(enter_alternate_screen))
            << "the question came after the screen was taken";
        wav_audio audio;
        vgm_log log;
        // The arguments name both files in every row, so both must be readable recordings,
        // including one that did not exist before.
        EXPECT_TRUE(read_wav(session.scratch.file("take.wav"), audio, error)) << error;
        EXPECT_TRUE(read_vgm(session.scratch.file("take.vgm"), log, error)) << error;
        return;
    }
    if (c.signal) {
        // Veldran must die of the signal itself; catching it and exiting with a status of its own
        // would fail here.
        EXPECT_EQ(run.killed_by_signal, c.signal) << "exit status " << run.exit_status;
        EXPECT_EQ(run.standard_error, "");
    } else {
        EXPECT_EQ(run.exit_status, 2) << "killed by " << run.killed_by_signal;
        std::vector<std::string> lines = lines_of(run.standard_error);
        ASSERT_EQ(lines.size(), 1u) << run.standard_error;
        // The line must name the take that was refused, which is the last one: after "y" to
        // take.wav and "n" to take.vgm it names take.vgm.
        EXPECT_NE(lines[0].find("'" + c.existing.back() + "' is kept as it was"), std::string::npos)
            << lines[0];
        EXPECT_NE(lines[0].find("--overwrite"), std::string::npos) << lines[0];
    }
    EXPECT_EQ(session.shown.find(enter_alternate_screen), std::string::npos)
        << "the screen was taken although the take was kept";
    // The question's line ends before veldran says anything more, whether
    // the terminal echoed an Enter or the input ended without one.
    if (!c.signal) {
        // The echo and the line's end may arrive after the last wait returned, so what is left is
        // read now that the program has ended.
        read_terminal_output(session.terminal, session.shown);
        std::string answer = c.answers.at(c.existing.size() - 1);
        // The Enter is cut off because the terminal shows it as "\r\n": "yeah\n" must appear as
        // "yeah\r\n". Ctrl-D (\x04) leaves no text, so there the expected rest is "\r\n" alone.
        std::string echoed = answer == "\x04" ? "" : answer.substr(0, answer.size() - 1);
        std::string last_question = question_for(c.existing.back());
        size_t asked = session.shown.rfind(last_question);
        ASSERT_NE(asked, std::string::npos);
        EXPECT_EQ(session.shown.substr(asked + last_question.size()), echoed + "\r\n")
            << "the question's line was not ended";
    }
    // Both names are checked in every row. With a yes to the first take and a no to the second,
    // the first must still hold its old bytes, so no yes may take effect before all questions are
    // answered.
    for (const char* name : {"take.wav", "take.vgm"}) {
        bool existed = false;
        for (const std::string& existing : c.existing)
            existed = existed || existing == name;
        if (existed)
            EXPECT_EQ(read_file(session.scratch.file(name)), earlier_take)
                << name << " was changed";
        else
            EXPECT_NE(access(session.scratch.file(name).c_str(), F_OK), 0) << name << " was made";
    }
}

// "yeah" starts with a y and still counts as a no, so looking at the first letter alone would fail
// its row.
INSTANTIATE_TEST_SUITE_P(
    answers, earlier_take_on_a_terminal,
    testing::Values(
        take_case{"n_keeps_it", {"take.wav"}, {"n\n"}, 0, false},
        take_case{"an_empty_answer_keeps_it", {"take.wav"}, {"\n"}, 0, false},
        take_case{"the_end_of_input_keeps_it", {"take.wav"}, {"\x04"}, 0, false},
        take_case{"anything_but_yes_keeps_it", {"take.vgm"}, {"yeah\n"}, 0, false},
        take_case{
            "a_no_to_the_second_keeps_both", {"take.wav", "take.vgm"}, {"y\n", "n\n"}, 0, false},
        take_case{"a_signal_while_asking_keeps_it", {"take.wav"}, {}, SIGTERM, false},
        take_case{"y_replaces_it", {"take.wav"}, {"y\n"}, 0, true},
        take_case{"Y_replaces_it", {"take.vgm"}, {"Y\n"}, 0, true},
        take_case{"yes_replaces_both", {"take.wav", "take.vgm"}, {"yes\n", "yes\n"}, 0, true}),
    case_name());

// The take asked about is the take replaced: one deleted, renamed away,
// put back as another file or written to while veldran asks is not, and a yes then ends
// veldran (status 2, one line) with every file as the meddling left it.
struct meddling_case {
    const char* name;
    // Called with the scratch folder's path once the question is shown and before the yes is
    // typed. It is a plain function pointer, so the lambdas in the table cannot capture anything.
    void (*meddle)(const std::string& directory);
    std::vector<std::pair<std::string, std::string>> left;  // name, content ("": absent)
};

void PrintTo(const meddling_case& c, std::ostream* out)
{
    *out << c.name;
}

// Opens with O_TRUNC, so an existing file is rewritten in place and stays the same file, while a
// free name gets a new one. The rows below rely on both.
void write_take(const std::string& path, const std::string& content)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
}

const std::string another_take = "another take, made while veldran asked\n";
// As many bytes as earlier_take, so the file's size cannot give the rewrite away. It must stay
// below earlier_take, since these constants are initialized in order.
const std::string same_size_take(earlier_take.size(), 'x');

class take_changed_while_asking : public testing::TestWithParam<meddling_case> {};

// The yes is typed only after the meddling is complete, so veldran has to notice the change when
// it acts on the answer, not when it asks.
TEST_P(take_changed_while_asking, is_not_replaced)
{
    const meddling_case& c = GetParam();
    terminal_session session;
    write_take(session.scratch.file("take.wav"), earlier_take);
    ASSERT_TRUE(session.start()) << "cannot start veldran on a pseudo-terminal";
    ASSERT_TRUE(session.wait_to_see(question_for("take.wav"))) << session.shown;
    c.meddle(session.scratch.path);
    session.type("y\n");
    program_run run = session.program->finish(limit_seconds);
    ASSERT_TRUE(run.ended) << run.standard_error;
    EXPECT_EQ(run.exit_status, 2) << "killed by " << run.killed_by_signal;
    // Compares all of standard error, so a second line of any kind fails as well.
    EXPECT_EQ(lines_of(run.standard_error),
              std::vector<std::string>{
                  "veldran: take.wav changed while veldran asked; nothing was recorded"});
    EXPECT_EQ(session.shown.find(enter_alternate_screen), std::string::npos)
        << "the screen was taken";
    for (const auto& [name, content] : c.left) {
        std::string path = session.scratch.file(name);
        if (content.empty())
            EXPECT_NE(access(path.c_str(), F_OK), 0) << name << " is there";
        else
            EXPECT_EQ(read_file(path), content) << name;
    }
    // The arguments also ask for take.vgm, which never existed here; a start that is called off
    // must not leave it behind.
    EXPECT_NE(access(session.scratch.file("take.vgm").c_str(), F_OK), 0) << "take.vgm was made";
}

// The rows go from plain to subtle: the name is gone, the name leads to another file, the same
// file has grown, and the same file has its old size and modification time but other bytes.
INSTANTIATE_TEST_SUITE_P(
    meddling, take_changed_while_asking,
    testing::Values(meddling_case{"deleted",
                                  [](const std::string& directory) {
                                      unlink((directory + "/take.wav").c_str());
                                  },
                                  {{"take.wav", ""}}},
                    meddling_case{"renamed_away",
                                  [](const std::string& directory) {
                                      rename((directory + "/take.wav").c_str(),
                                             (directory + "/kept.wav").c_str());
                                  },
                                  {{"take.wav", ""}, {"kept.wav", earlier_take}}},
                    meddling_case{"renamed_away_and_another_put_there",
                                  [](const std::string& directory) {
                                      rename((directory + "/take.wav").c_str(),
                                             (directory + "/kept.wav").c_str());
                                      // The rename freed the name, so this makes a new file.
                                      // Checking only that take.wav exists would miss the
                                      // exchange.
                                      write_take(directory + "/take.wav", another_take);
                                  },
                                  {{"take.wav", another_take}, {"kept.wav", earlier_take}}},
                    // Another recording still going into the take: a yes given to the
                    // take as it was asked about would cut it off unseen.
                    meddling_case{"written_to",
                                  [](const std::string& directory) {
                                      // Without O_CREAT or O_TRUNC this can only add to the take
                                      // that is there, so it stays the same file and just grows.
                                      int fd = open((directory + "/take.wav").c_str(),
                                                    O_WRONLY | O_APPEND | O_CLOEXEC);
                                      ASSERT_GE(fd, 0);
                                      ASSERT_EQ(write(fd, another_take.data(), another_take.size()),
                                                static_cast<ssize_t>(another_take.size()));
                                      close(fd);
                                  },
                                  {{"take.wav", earlier_take + another_take}}},
                    // Its size and modification time put back: only the change time,
                    // which no one can set, still tells.
                    meddling_case{"rewritten_to_its_size_with_its_time_put_back",
                                  [](const std::string& directory) {
                                      std::string path = directory + "/take.wav";
                                      struct stat before;
                                      ASSERT_EQ(stat(path.c_str(), &before), 0);
                                      // File times advance in steps of the kernel's clock tick;
                                      // the pause makes sure the rewrite gets a later change time
                                      // than the original.
                                      sleep_seconds(0.02);
                                      write_take(path, same_size_take);
                                      // utimensat takes the access time first and the modification
                                      // time second. Setting them updates the change time too.
                                      struct timespec times[2] = {before.st_atim, before.st_mtim};
                                      ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
                                  },
                                  {{"take.wav", same_size_take}}}),
    case_name());

}  // namespace

namespace {

// The last question leaves time for a file veldran has passed but not yet
// named to change: the earlier take asked about before it, written to; or
// a file made where a new recording is to go.  Either way, a yes to it
// ends veldran (status 2, one line), and no file is lost.
struct changed_during_start_case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> takes;  // holding earlier_take, asked about in this order
    // Either one of takes, which then grows, or a name not yet there, which is then made.
    const char* meddled;             // the file given another_take at the second question
    const char* message;
    void (*before_exec)();
};

void PrintTo(const changed_during_start_case& c, std::ostream* out)
{
    *out << c.name;
}

// A filesystem without unnamed files, as a filter makes it.
void no_unnamed_files()
{
    // Argument 2, counted from zero, holds openat's flags. The bare __O_TMPFILE bit is tested
    // because O_TMPFILE also contains O_DIRECTORY, and matching any bit of that would refuse
    // ordinary folder opens too. The filter outlasts exec, so installing it beforehand is enough.
    filter_system_call(__NR_openat, 2, argument_match::any_bit_set, __O_TMPFILE,
                       SECCOMP_RET_ERRNO | EOPNOTSUPP);
}

class file_changed_during_start : public testing::TestWithParam<changed_during_start_case> {};

// Unlike the test before it, this one changes a file whose own question is already answered, or
// one that had no question at all, so the check made on a yes to the last take is not enough.
TEST_P(file_changed_during_start, fails_it_with_every_file_kept)
{
    const changed_during_start_case& c = GetParam();
    terminal_session session;
    session.arguments = c.arguments;
    session.before_exec = c.before_exec;
    for (const std::string& take : c.takes)
        write_take(session.scratch.file(take), earlier_take);
    ASSERT_TRUE(session.start()) << "cannot start veldran on a pseudo-terminal";
    // Answers all questions but the last. With a single take the condition 0 + 1 < 1 is false at
    // once, and the only question is the one meddled at.
    for (size_t index = 0; index + 1 < c.takes.size(); ++index) {
        ASSERT_TRUE(session.wait_to_see(question_for(c.takes[index]))) << session.shown;
        session.type("y\n");
    }
    ASSERT_TRUE(session.wait_to_see(question_for(c.takes.back()))) << session.shown;
    // One open serves both kinds of row: O_APPEND adds to an existing take, and O_CREAT makes the
    // file where a new recording should go.
    int fd = open(session.scratch.file(c.meddled).c_str(),
                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, another_take.data(), another_take.size()),
              static_cast<ssize_t>(another_take.size()));
    close(fd);
    session.type("y\n");
    program_run run = session.program->finish(limit_seconds);
    ASSERT_TRUE(run.ended) << run.standard_error;
    EXPECT_EQ(run.exit_status, 2) << "killed by " << run.killed_by_signal;
    std::vector<std::string> lines = lines_of(run.standard_error);
    ASSERT_EQ(lines.size(), 1u) << run.standard_error;
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
    // Each take was answered with a yes, yet each must keep its bytes; the meddled one also keeps
    // what was added to it.
    for (const std::string& take : c.takes)
        EXPECT_EQ(read_file(session.scratch.file(take)),
                  take == c.meddled ? earlier_take + another_take : earlier_take)
            << take;
    // A file that was no take began empty, so it must hold another_take alone: veldran may neither
    // write to it nor remove it.
    if (std::find(c.takes.begin(), c.takes.end(), c.meddled) == c.takes.end()) {
        EXPECT_EQ(read_file(session.scratch.file(c.meddled)), another_take) << c.meddled;
    }
    // These are the names the rows use. With take.vgm as the take and new.wav meddled, only
    // take.wav must be absent.
    for (const std::string& name :
         {std::string("take.wav"), std::string("take.vgm"), std::string("new.wav")}) {
        bool expected =
            name == c.meddled || std::find(c.takes.begin(), c.takes.end(), name) != c.takes.end();
        if (!expected) {
            EXPECT_NE(access(session.scratch.file(name).c_str(), F_OK), 0) << name << " was made";
        }
    }
}

// "File exists" is the system's text for EEXIST. The last row repeats the one before it with
// unnamed files refused, and the outcome must be the same.
INSTANTIATE_TEST_SUITE_P(
    meddling, file_changed_during_start,
    testing::Values(
        changed_during_start_case{"the_first_take_written_to",
                                  {"--audio", "none", "--wav", "take.wav", "--vgm", "take.vgm"},
                                  {"take.wav", "take.vgm"},
                                  "take.wav",
                                  "take.wav changed while veldran started; nothing was recorded",
                                  nullptr},
        changed_during_start_case{"a_file_made_where_a_new_recording_goes",
                                  {"--audio", "none", "--wav", "new.wav", "--vgm", "take.vgm"},
                                  {"take.vgm"},
                                  "new.wav",
                                  "'new.wav': File exists",
                                  nullptr},
        changed_during_start_case{"without_unnamed_files_a_file_made_where_a_new_recording_goes",
                                  {"--audio", "none", "--wav", "new.wav", "--vgm", "take.vgm"},
                                  {"take.vgm"},
                                  "new.wav",
                                  "'new.wav': File exists",
                                  no_unnamed_files}),
    case_name());

}  // namespace

namespace {

// The question leaves time for the folder a new recording goes to, checked
// already, to be swapped for a link to another: the recording is made in the
// folder veldran checked (under whatever name it has now), never in one it
// never looked at.
struct folder_swapped_case {
    const char* name;
    // Null for an ordinary start, or the filter that refuses unnamed files.
    void (*before_exec)();
};

void PrintTo(const folder_swapped_case& c, std::ostream* out)
{
    *out << c.name;
}

// Every name in the folder, hidden ones too, sorted.
std::vector<std::string> list_directory(const std::string& path)
{
    std::vector<std::string> names;
    DIR* folder = opendir(path.c_str());
    // A folder that cannot be opened yields a made-up name, so it cannot pass for an empty one in
    // the comparisons.
    if (!folder)
        return {"(cannot be read)"};
    while (struct dirent* entry = readdir(folder))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.push_back(entry->d_name);
    closedir(folder);
    // readdir gives names in no set order; sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

class folder_swapped_while_asking : public testing::TestWithParam<folder_swapped_case> {};

// The take at take.vgm is there only to raise a question, which holds veldran still while the
// folder is swapped. This time the start must succeed.
TEST_P(folder_swapped_while_asking, leaves_the_other_folder_untouched)
{
    terminal_session session;
    session.arguments = {"--audio", "none", "--wav", "songs/new.wav", "--vgm", "take.vgm"};
    session.before_exec = GetParam().before_exec;
    write_take(session.scratch.file("take.vgm"), earlier_take);
    ASSERT_EQ(mkdir(session.scratch.file("songs").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(session.scratch.file("elsewhere").c_str(), 0755), 0);
    ASSERT_TRUE(session.start()) << "cannot start veldran on a pseudo-terminal";
    ASSERT_TRUE(session.wait_to_see(question_for("take.vgm"))) << session.shown;
    ASSERT_EQ(rename(session.scratch.file("songs").c_str(), session.scratch.file("moved").c_str()),
              0);
    // The link's target is relative to the folder holding the link, so songs/new.wav now leads to
    // elsewhere/new.wav. The folder veldran looked at is the one now called moved.
    ASSERT_EQ(symlink("elsewhere", session.scratch.file("songs").c_str()), 0);
    session.type("y\n");
    ASSERT_TRUE(session.wait_to_see("SPACE = silence")) << session.shown;
    session.type("\x1b");
    program_run run = session.program->finish(limit_seconds);
    ASSERT_TRUE(run.ended) << run.standard_error;
    EXPECT_EQ(run.exit_status, 0) << run.standard_error;
    EXPECT_EQ(list_directory(session.scratch.file("elsewhere")), std::vector<std::string>{})
        << "a file was made in a folder veldran never checked";
    // The whole list is compared, so a temporary name left beside new.wav would fail too.
    EXPECT_EQ(list_directory(session.scratch.file("moved")), std::vector<std::string>{"new.wav"});
}

// Both ways of making the file must stay with the checked folder, so the swap is run with unnamed
// files and without them.
INSTANTIATE_TEST_SUITE_P(swapping, folder_swapped_while_asking,
                         testing::Values(folder_swapped_case{"with_unnamed_files", nullptr},
                                         folder_swapped_case{"without_unnamed_files",
                                                             no_unnamed_files}),
                         case_name());

}  // namespace
