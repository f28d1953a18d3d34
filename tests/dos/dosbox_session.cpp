#include "tests/dos/dosbox_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/child_process.h"
#include "tests/support/scratch_directory.h"

namespace fs = std::filesystem;

namespace {

// Generous, for a loaded two-core machine; a healthy run needs a fraction.
const double start_timeout = 90;
const double step_timeout = 30;
// Between the batch file's marker and the first key: loading the program and
// its start-up take milliseconds of emulated time.
const double settle_seconds = 1.5;
// Captured before the first key, so the capture shows how start-up left the
// sound generator.
const double lead_in_seconds = 0.5;

// Cycles as low as a PCjr's keep DOSBox light on a busy machine; the wave
// capture runs on emulated time, so the pitch does not depend on them.
const char config_template[] = "[sdl]\n"
                               "usescancodes=false\n"
                               "[dosbox]\n"
                               "machine=pcjr\n"
                               "captures=@CAPTURES@\n"
                               "[cpu]\n"
                               "core=normal\n"
                               "cycles=3000\n"
                               "[mixer]\n"
                               "rate=44100\n"
                               "[autoexec]\n"
                               "@echo off\n"
                               "mount c \"@DRIVE@\"\n"
                               "c:\n"
                               "LOSESBP.COM\n"
                               "if errorlevel 1 echo kept > BIOSBP.TXT\n"
                               "if not errorlevel 1 echo lost > BIOSBP.TXT\n"
                               "FILLMEM.COM\n"
                               "echo go > STARTED.TXT\n"
                               "VELDRAN.COM\n"
                               "if errorlevel 1 echo fail > STATUS.TXT\n"
                               "if not errorlevel 1 echo ok > STATUS.TXT\n"
                               "DUMPSCR.COM\n"
                               "exit\n";

// A program that only writes to standard output, which the batch file
// sends to a file; DOSBox ends when the program does.
const char output_config_template[] = "[dosbox]\n"
                                      "machine=pcjr\n"
                                      "[cpu]\n"
                                      "core=normal\n"
                                      "cycles=max\n"
                                      "[autoexec]\n"
                                      "@echo off\n"
                                      "mount c \"@DRIVE@\"\n"
                                      "c:\n"
                                      "FILLMEM.COM\n"
                                      "PROGRAM.COM > OUTPUT.TXT\n"
                                      "if errorlevel 1 echo fail > STATUS.TXT\n"
                                      "if not errorlevel 1 echo ok > STATUS.TXT\n"
                                      "exit\n";

std::string replace_all(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

std::string read_text(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string last_lines(const fs::path& path)
{
    std::string text = read_text(path);
    return text.size() > 600 ? text.substr(text.size() - 600) : text;
}

// Owns everything the run starts, and takes it all down however it ends.
class session {
public:
    // The directory goes after them, as scratch_directory's destructor
    // runs after this one.
    ~session()
    {
        stop_child(dosbox);
        stop_child(xvfb);
    }

    // program: a .COM copied to drive C:, or (from_disk) a floppy image
    // holding VELDRAN.COM, mounted as drive A: and started from there as a
    // user starts it from a disk; the helpers stay on C:.
    std::string run(const std::string& program, bool from_disk, const dos_helpers& helpers,
                    const std::vector<key_step>& keys, dosbox_outcome& outcome)
    {
        std::string error;
        std::vector<std::pair<std::string, std::string>> programs = {
            {helpers.bp_loser, "LOSESBP.COM"},
            {helpers.memory_filler, "FILLMEM.COM"},
            {helpers.screen_dumper, "DUMPSCR.COM"}};
        if (!from_disk)
            programs.push_back({program, "VELDRAN.COM"});
        if (!make_directory(config_template, programs, error))
            return error;
        if (from_disk && !mount_disk(program, error))
            return error;
        if (!start_x_server(error) || !start_dosbox(error))
            return error;

        if (!wait_until(start_timeout, [&] { return fs::exists(drive / "STARTED.TXT"); }))
            return "the batch file never reached the program" + dosbox_log();
        sleep_seconds(settle_seconds);

        // Ctrl+F6 starts the capture; the file appears at once.
        if (!press("ctrl+F6") || !wait_until(step_timeout, [&] { return !capture_file().empty(); }))
            return "DOSBox did not start its wave capture" + dosbox_log();
        sleep_seconds(lead_in_seconds);
        for (const key_step& step : keys) {
            if (!press(step.xdotool_name))
                return std::string("xdotool could not press ") + step.xdotool_name;
            sleep_seconds(step.hold_seconds);
        }
        // Stopping it writes the final header; until then the file does not read.
        fs::path wav = capture_file();
        if (!press("ctrl+F6") || !wait_until(step_timeout, [&] {
                return read_wav(wav.string(), outcome.capture, error);
            }))
            return "DOSBox did not finish its wave capture: " + error + dosbox_log();

        // DOSBox may end, and its window go, between the key's press and its
        // release, which xdotool reports as a failure; whether ESC arrived
        // shows in DOSBox ending.
        press("Escape");
        int status = 0;
        if (!wait_for_child(dosbox, start_timeout, status))
            return "DOSBox did not come back to its batch file after ESC" + dosbox_log();
        dosbox = -1;

        std::string program_status = read_text(drive / "STATUS.TXT");
        outcome.program_ended = !program_status.empty();
        outcome.status_zero = program_status.rfind("ok", 0) == 0;
        outcome.bios_loses_bp = read_text(drive / "BIOSBP.TXT").rfind("lost", 0) == 0;
        std::string screen = read_text(drive / "SCREEN.DMP");
        outcome.screen.assign(screen.begin(), screen.end());
        return "";
    }

    std::string run_to_output(const std::string& program, const std::string& memory_filler,
                              dosbox_output& outcome)
    {
        std::string error;
        if (!make_directory(output_config_template,
                            {{program, "PROGRAM.COM"}, {memory_filler, "FILLMEM.COM"}}, error) ||
            !start_x_server(error) || !start_dosbox(error))
            return error;
        int status = 0;
        if (!wait_for_child(dosbox, start_timeout, status))
            return "DOSBox did not end after the program" + dosbox_log();
        dosbox = -1;
        outcome.status_zero = read_text(drive / "STATUS.TXT").rfind("ok", 0) == 0;
        outcome.output = read_text(drive / "OUTPUT.TXT");
        return "";
    }

private:
    scratch_directory scratch;
    fs::path directory = scratch.path, drive, captures;
    pid_t xvfb = -1, dosbox = -1;
    std::string display;
    std::string window;

    // programs: each file and its name on the DOS drive.
    bool make_directory(const char* config_text,
                        const std::vector<std::pair<std::string, std::string>>& programs,
                        std::string& error)
    {
        drive = directory / "drive";
        captures = directory / "captures";
        std::error_code failed;
        fs::create_directory(drive, failed);
        fs::create_directory(captures, failed);
        for (const auto& [file, name] : programs)
            if (!failed)
                fs::copy_file(file, drive / name, failed);
        if (failed) {
            error = "cannot copy the DOS programs: " + failed.message();
            return false;
        }
        std::string config = replace_all(config_text, "@CAPTURES@", captures.string());
        config = replace_all(config, "@DRIVE@", drive.string());
        std::ofstream(directory / "dosbox.conf") << config;
        return true;
    }

    // A copy of the image, so the run cannot change the build's, as drive A:.
    bool mount_disk(const std::string& image, std::string& error)
    {
        fs::path disk = directory / "disk.img";
        std::error_code failed;
        fs::copy_file(image, disk, failed);
        if (failed) {
            error = "cannot copy the disk image: " + failed.message();
            return false;
        }
        fs::path config_path = directory / "dosbox.conf";
        std::string config = read_text(config_path);
        config =
            replace_all(config, "\nc:\n", "\nimgmount a \"" + disk.string() + "\" -t floppy\nc:\n");
        config = replace_all(config, "\nVELDRAN.COM\n", "\nA:VELDRAN.COM\n");
        std::ofstream(config_path) << config;
        return true;
    }

    // Xvfb picks a free display itself and reports its number, so tests
    // running side by side never share one.  Without -noreset it would reset
    // whenever its last client leaves, and an xdotool that ends just as
    // DOSBox connects would leave DOSBox without a display.
    bool start_x_server(std::string& error)
    {
        int report[2];
        if (pipe2(report, O_CLOEXEC) != 0) {
            error = "pipe failed";
            return false;
        }
        child_setup setup;
        setup.output_path = (directory / "xvfb.log").string();
        setup.keep_fd = report[1];
        xvfb = start_child({"Xvfb", "-displayfd", std::to_string(report[1]), "-screen", "0",
                            "640x480x24", "-nolisten", "tcp", "-noreset"},
                           setup, error);
        close(report[1]);
        if (xvfb < 0) {
            close(report[0]);
            return false;
        }
        fcntl(report[0], F_SETFL, O_NONBLOCK);
        std::string number;
        bool got = wait_until(start_timeout, [&] {
            char buffer[32];
            ssize_t count = read(report[0], buffer, sizeof buffer);
            if (count > 0)
                number.append(buffer, static_cast<size_t>(count));
            return number.find('\n') != std::string::npos;
        });
        close(report[0]);
        if (!got) {
            error = "Xvfb did not report a display: " + last_lines(directory / "xvfb.log");
            return false;
        }
        display = ":" + number.substr(0, number.find('\n'));
        return true;
    }

    bool start_dosbox(std::string& error)
    {
        child_setup setup;
        setup.directory = directory.string();
        setup.output_path = (directory / "dosbox.log").string();
        // The disk audio driver needs no sound card; its file is not the
        // measurement (the wave capture is).  HOME keeps DOSBox's own
        // settings directory inside this run.
        setup.environment = {"DISPLAY=" + display, "HOME=" + directory.string(),
                             "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=/dev/null",
                             "SDL_DISKAUDIODELAY=46"};
        dosbox = start_child(
            {"dosbox", "-conf", (directory / "dosbox.conf").string(), "-noconsole"}, setup, error);
        if (dosbox < 0)
            return false;
        bool found = wait_until(start_timeout, [&] {
            std::string windows;
            run_for_output({"xdotool", "search", "--class", "dosbox"}, x_client(), step_timeout,
                           windows);
            window = windows.substr(0, windows.find('\n'));
            return !window.empty();
        });
        if (!found)
            error = "DOSBox opened no window" + dosbox_log();
        return found;
    }

    child_setup x_client() const
    {
        child_setup setup;
        setup.environment = {"DISPLAY=" + display};
        return setup;
    }

    bool press(const std::string& key)
    {
        std::string ignored;
        return run_for_output({"xdotool", "key", "--window", window, key}, x_client(), step_timeout,
                              ignored);
    }

    fs::path capture_file() const
    {
        std::error_code failed;
        for (const fs::directory_entry& entry : fs::directory_iterator(captures, failed))
            if (entry.path().extension() == ".wav")
                return entry.path();
        return {};
    }

    std::string dosbox_log() const
    {
        return "; DOSBox said: " + last_lines(directory / "dosbox.log");
    }
};

}  // namespace

dosbox_output run_output_in_dosbox(const std::string& program, const std::string& memory_filler)
{
    dosbox_output outcome;
    session run;
    outcome.error = run.run_to_output(program, memory_filler, outcome);
    return outcome;
}

namespace {

dosbox_outcome run_keys_in_dosbox(const std::string& program, bool from_disk,
                                  const dos_helpers& helpers, const std::vector<key_step>& keys)
{
    dosbox_outcome outcome;
    session run;
    outcome.error = run.run(program, from_disk, helpers, keys, outcome);
    return outcome;
}

}  // namespace

dosbox_outcome run_in_dosbox(const std::string& program, const dos_helpers& helpers,
                             const std::vector<key_step>& keys)
{
    return run_keys_in_dosbox(program, false, helpers, keys);
}

dosbox_outcome run_disk_in_dosbox(const std::string& image, const dos_helpers& helpers,
                                  const std::vector<key_step>& keys)
{
    return run_keys_in_dosbox(image, true, helpers, keys);
}
