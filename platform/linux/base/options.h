// veldran's command line.  Pure: parsing neither opens files nor prints.
#ifndef VELDRAN_PLATFORM_LINUX_BASE_OPTIONS_H
#define VELDRAN_PLATFORM_LINUX_BASE_OPTIONS_H

#include <stdint.h>

#include <string>

#include "platform/linux/base/errors.h"
#include "terminal/key_layouts.h"

const uint32_t default_output_rate = 48000;
const uint32_t lowest_output_rate = 8000;
const uint32_t highest_output_rate = 192000;
const uint32_t default_buffer_frames = 128;
const uint32_t smallest_buffer_frames = 16;
const uint32_t largest_buffer_frames = 32768;

struct host_options {
    bool headless = false;
    bool show_help = false;
    bool show_version = false;
    bool audio_device = true;   // false: --audio none
    uint32_t output_rate = default_output_rate;
    uint32_t buffer_frames = default_buffer_frames;
    std::string trace_path;     // empty: no such file
    std::string screen_path;
    std::string wav_path;
    std::string vgm_path;
    // An earlier take (a file with something in it) as --wav or --vgm is
    // replaced without asking.
    bool overwrite = false;
    std::string audio_device_name;  // empty: SDL's default device
    bool list_audio_devices = false;  // --audio-device list
    // --keys: how the terminal's keys become key codes.  By position: asked
    // of the terminal, as typed where it cannot tell.  Otherwise through
    // keys_layout (typed: as they come).
    bool keys_by_position = false;
    key_layout keys_layout = key_layout::typed;
    bool keys_given = false;    // on the command line, which beats the environment
};

setup_result parse_options(int argc, const char* const* argv, host_options& options);

// The default for --keys from the environment variable VELDRAN_KEYS (value
// may be null or empty: no default there).  Call after parse_options; an
// option given on the command line wins, and then value is not looked at.
setup_result take_keys_default(const char* value, host_options& options);

// The text of --help.
std::string usage_text();

extern const char veldran_version[];

#endif
