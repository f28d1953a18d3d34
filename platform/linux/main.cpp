// veldran on Linux: reads the command line, builds the emulated machine and
// its outputs, then hands over to the keyboard program.
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "pcjr/machine.h"
#include "platform/linux/headless_keys.h"
#include "platform/linux/host_clock.h"
#include "platform/linux/keyboard.h"
#include "platform/linux/options.h"
#include "platform/linux/shutdown.h"
#include "platform/linux/sound_output.h"
#include "platform/linux/terminal.h"
#include "player/main_loop.h"

namespace {

pcjr_machine machine;
FILE* trace_file = nullptr;
FILE* screen_file = nullptr;

[[noreturn]] void fail_command_line(const std::string& problem)
{
    fprintf(stderr, "veldran: %s (see 'veldran --help')\n", problem.c_str());
    exit(2);
}

// Every output file is created before anything starts, so a bad path is
// reported while nothing needs undoing.
FILE* create_output(const std::string& path, const char* what)
{
    if (path.empty())
        return nullptr;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) {
        fprintf(stderr, "veldran: cannot create %s file '%s': %s\n", what, path.c_str(),
                strerror(errno));
        exit(2);
    }
    return file;
}

void trace_port(void* /*context*/, const port_access& access)
{
    fprintf(trace_file, "%s %02x %02x\n", access.is_write ? "out" : "in", access.port,
            access.value);
}

void flush_trace()
{
    fflush(trace_file);
}

void close_trace_file()
{
    if (!trace_file)
        return;
    fclose(trace_file);
    trace_file = nullptr;
}

void sound_hears_port(void* /*context*/, const port_access& access)
{
    if (access.is_write && (access.port == system_control_port || access.port == sound_generator_port))
        sound_output_write(access.port, access.value, access.time_ns);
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
    if (!screen_file)
        return;
    char text[display_dump_bytes];
    fwrite(text, 1, display_dump(machine.display, text), screen_file);
    fclose(screen_file);
    screen_file = nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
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
    if (!options.headless) {
        std::string problem = terminal_problem();
        if (!problem.empty()) {
            fprintf(stderr, "veldran: %s\n", problem.c_str());
            exit(2);
        }
    }
    if (!catch_ending_signals()) {
        fprintf(stderr, "veldran: cannot set up signal handling: %s\n", strerror(errno));
        exit(2);
    }

    trace_file = create_output(options.trace_path, "trace");
    screen_file = create_output(options.screen_path, "screen");
    sound_settings sound = {options.audio_device, options.output_rate, options.buffer_frames,
                            create_output(options.wav_path, "WAV"),
                            create_output(options.vgm_path, "VGM")};

    machine_reset(machine, host_machine_clock());
    bind_machine(&machine);
    if (trace_file) {
        setvbuf(trace_file, nullptr, _IOFBF, 1 << 16);
        machine_listen(machine, {trace_port, nullptr});
        add_idle_step(flush_trace);
    }
    machine_listen(machine, {sound_hears_port, nullptr});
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
