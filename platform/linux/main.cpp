// veldran on Linux: reads the command line, builds the emulated machine and
// its outputs, then hands over to the keyboard program.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pcjr/machine.h"
#include "platform/linux/headless_keys.h"
#include "platform/linux/host_clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/live_audio.h"
#include "platform/linux/options.h"
#include "platform/linux/output_files.h"
#include "platform/linux/shutdown.h"
#include "platform/linux/sound_output.h"
#include "platform/linux/terminal.h"
#include "player/main_loop.h"

namespace {

pcjr_machine machine;
FILE* trace_file = nullptr;
std::string trace_path;
int screen_fd = -1;
std::string screen_path;

[[noreturn]] void fail_command_line(const std::string& problem)
{
    fprintf(stderr, "veldran: %s (see 'veldran --help')\n", problem.c_str());
    exit(2);
}

[[noreturn]] void fail_to_start(const std::string& problem)
{
    fprintf(stderr, "veldran: %s\n", problem.c_str());
    exit(2);
}

// The trace stops at its first write failure; the port accesses go on.
void trace_failed(int error)
{
    report_write_failure("cannot write the trace file '" + trace_path + "': " + strerror(error));
    fclose(trace_file);
    trace_file = nullptr;
}

void trace_access(const char* kind, uint16_t port, uint8_t value)
{
    if (trace_file && fprintf(trace_file, "%s %02x %02x\n", kind, port, value) < 0)
        trace_failed(errno);
}

void trace_write(void* /*context*/, const port_write& write)
{
    trace_access("out", write.port, write.value);
}

void trace_read(void* /*context*/, uint16_t port, uint8_t value)
{
    trace_access("in", port, value);
}

void flush_trace()
{
    if (trace_file && fflush(trace_file) != 0)
        trace_failed(errno);
}

void close_trace_file()
{
    flush_trace();
    if (trace_file && fclose(trace_file) != 0)
        report_write_failure("cannot write the trace file '" + trace_path + "': " + strerror(errno));
    trace_file = nullptr;
}

void sound_hears_write(void* /*context*/, const port_write& write)
{
    if (write.port == system_control_port || write.port == sound_generator_port)
        sound_output_add_write(write);
}

void catch_up_sound()
{
    sound_output_catch_up(host_time_ns());
}

void finish_sound()
{
    sound_output_finish(host_time_ns());
}

void write_screen_file()
{
    if (screen_fd < 0)
        return;
    char text[display_dump_bytes];
    size_t count = display_dump(machine.display, text);
    const char* next = text;
    while (count > 0) {
        ssize_t wrote = write(screen_fd, next, count);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            report_write_failure("cannot write the screen file '" + screen_path + "': " +
                                 strerror(wrote < 0 ? errno : EIO));
            break;
        }
        next += wrote;
        count -= static_cast<size_t>(wrote);
    }
    if (close(screen_fd) != 0 && count == 0 && errno != EINTR)
        report_write_failure("cannot write the screen file '" + screen_path + "': " + strerror(errno));
    screen_fd = -1;
}

// --audio-device list: the names, one a line, for --audio-device NAME.
int list_audio_devices()
{
    std::vector<std::string> names;
    std::string why;
    if (!live_audio_device_names(names, why)) {
        fprintf(stderr, "veldran: %s\n", why.c_str());
        return 1;
    }
    if (names.empty()) {
        fprintf(stderr, "veldran: SDL finds no audio output device\n");
        return 1;
    }
    for (const std::string& name : names)
        printf("%s\n", name.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    fill_standard_descriptors();
    host_options options;
    parse_result parsed = parse_options(argc, argv, options);
    if (!parsed.ok)
        fail_command_line(parsed.error);
    parsed = take_keys_default(getenv("VELDRAN_KEYS"), options);
    if (!parsed.ok)
        fail_command_line(parsed.error);
    if (options.show_help) {
        fputs(usage_text().c_str(), stdout);
        return 0;
    }
    if (options.show_version) {
        printf("veldran %s\n", veldran_version);
        return 0;
    }
    if (options.list_audio_devices)
        return list_audio_devices();
    std::string problem = options.headless ? headless_input_problem() : terminal_problem();
    if (!problem.empty())
        fail_to_start(problem);
    // Before the first file is made: a signal from now on finishes it.
    if (!catch_ending_signals())
        fail_to_start(std::string("cannot set up signal handling: ") + strerror(errno));

    output_file outputs[] = {{"--trace", "trace", options.trace_path, false},
                             {"--screen", "screen", options.screen_path, false},
                             {"--wav", "WAV", options.wav_path, true},
                             {"--vgm", "VGM", options.vgm_path, true}};
    open_outputs(outputs, sizeof outputs / sizeof outputs[0]);
    trace_path = options.trace_path;
    screen_path = options.screen_path;
    screen_fd = outputs[1].fd;
    sound_settings sound = {options.audio_device, options.output_rate, options.buffer_frames,
                            outputs[2].fd, options.wav_path, outputs[3].fd, options.vgm_path,
                            options.audio_device_name.c_str()};

    machine_reset(machine, host_machine_clock());
    bind_machine(&machine);
    if (outputs[0].fd >= 0) {
        trace_file = fdopen(outputs[0].fd, "w");
        if (!trace_file)
            fail_inside("cannot buffer the trace file");
        setvbuf(trace_file, nullptr, _IOFBF, 1 << 16);
        machine_listen(machine, {trace_write, trace_read, nullptr});
        add_idle_step(flush_trace);
    }
    machine_listen(machine, {sound_hears_write, nullptr, nullptr});
    add_idle_step(catch_up_sound);

    // Taken down in reverse: sound first, so the recordings are complete
    // before the files that describe the end are written.
    add_exit_step(close_trace_file);
    add_exit_step(write_screen_file);

    if (options.headless) {
        use_key_source(read_headless_key);
    } else {
        // Before the sound starts, so its notices are held for the screen;
        // its exit step comes after the sound's, so silence comes first.
        start_terminal(machine.display, options.keys_by_position, options.keys_layout);
        use_key_source(read_terminal_key);
    }
    add_exit_step(finish_sound);
    start_host_clock();
    sound_output_start(sound);
    run_keyboard();
}
