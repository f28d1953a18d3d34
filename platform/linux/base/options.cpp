#include "platform/linux/base/options.h"
#include "platform/version.h"

#include <cstdlib>
#include <cstring>

const char veldran_version[] = VELDRAN_VERSION;

namespace {

// Accepts "--name VALUE" and "--name=VALUE"; advances index past the value.
bool take_value(int argc, const char* const* argv, int& index, const char* name,
                std::string& value, setup_result& result)
{
    const char* argument = argv[index];
    size_t name_length = std::strlen(name);
    if (std::strncmp(argument, name, name_length) != 0)
        return false;
    if (argument[name_length] == '=') {
        value = argument + name_length + 1;
    } else if (argument[name_length] == '\0') {
        if (index + 1 >= argc) {
            result = failed(std::string("option '") + name + "' needs a value");
            return true;
        }
        value = argv[++index];
    } else {
        return false;
    }
    if (value.empty())
        result = failed(std::string("option '") + name + "' needs a value");
    return true;
}

bool parse_whole_number(const std::string& text, uint32_t lowest, uint32_t highest,
                        uint32_t& number)
{
    if (text.empty() || text.size() > 9)
        return false;
    for (char digit : text)
        if (digit < '0' || digit > '9')
            return false;
    unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value < lowest || value > highest)
        return false;
    number = static_cast<uint32_t>(value);
    return true;
}

setup_result range_error(const char* name, uint32_t lowest, uint32_t highest, const std::string& got)
{
    return failed(std::string("option '") + name + "' takes a whole number from " +
                       std::to_string(lowest) + " to " + std::to_string(highest) +
                       ", not '" + got + "'");
}

const char keys_values[] = "'typed', 'position', 'qwertz', 'azerty', 'dvorak' or 'colemak'";

bool parse_keys(const std::string& value, host_options& options)
{
    struct named_layout {
        const char* name;
        key_layout layout;
    };
    const named_layout layouts[] = {
        {"typed", key_layout::typed},   {"qwertz", key_layout::qwertz},
        {"azerty", key_layout::azerty}, {"dvorak", key_layout::dvorak},
        {"colemak", key_layout::colemak},
    };
    if (value == "position") {
        options.keys_by_position = true;
        options.keys_layout = key_layout::typed;
        return true;
    }
    for (const named_layout& named : layouts) {
        if (value == named.name) {
            options.keys_by_position = false;
            options.keys_layout = named.layout;
            return true;
        }
    }
    return false;
}

}  // namespace

setup_result parse_options(int argc, const char* const* argv, host_options& options)
{
    setup_result result;
    for (int index = 1; index < argc && result.ok; ++index) {
        const char* argument = argv[index];
        std::string value;
        if (std::strcmp(argument, "--headless") == 0) {
            options.headless = true;
        } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            options.show_help = true;
        } else if (std::strcmp(argument, "--version") == 0) {
            options.show_version = true;
        } else if (std::strcmp(argument, "--overwrite") == 0) {
            options.overwrite = true;
        } else if (take_value(argc, argv, index, "--trace", options.trace_path, result) ||
                   take_value(argc, argv, index, "--screen", options.screen_path, result) ||
                   take_value(argc, argv, index, "--wav", options.wav_path, result) ||
                   take_value(argc, argv, index, "--vgm", options.vgm_path, result)) {
        } else if (take_value(argc, argv, index, "--audio", value, result)) {
            if (!result.ok)
                break;
            if (value == "none")
                options.audio_device = false;
            else if (value == "sdl")
                options.audio_device = true;
            else
                result = failed("option '--audio' takes 'none' or 'sdl', not '" + value + "'");
        } else if (take_value(argc, argv, index, "--audio-device", value, result)) {
            if (value == "list")
                options.list_audio_devices = true;
            else
                options.audio_device_name = value;
        } else if (take_value(argc, argv, index, "--keys", value, result)) {
            if (result.ok && !parse_keys(value, options))
                result = failed(std::string("option '--keys' takes ") + keys_values + ", not '" +
                                     value + "'");
            options.keys_given = true;
        } else if (take_value(argc, argv, index, "--rate", value, result)) {
            if (result.ok && !parse_whole_number(value, lowest_output_rate, highest_output_rate,
                                                 options.output_rate))
                result = range_error("--rate", lowest_output_rate, highest_output_rate, value);
        } else if (take_value(argc, argv, index, "--buffer", value, result)) {
            if (result.ok && !parse_whole_number(value, smallest_buffer_frames,
                                                 largest_buffer_frames, options.buffer_frames))
                result = range_error("--buffer", smallest_buffer_frames, largest_buffer_frames, value);
        } else if (argument[0] == '-') {
            result = failed(std::string("unknown option '") + argument + "'");
        } else {
            result = failed(std::string("unexpected argument '") + argument + "'");
        }
    }
    if (result.ok && !options.audio_device && !options.audio_device_name.empty())
        result = failed("option '--audio-device' names a device, and '--audio none' opens none");
    return result;
}

setup_result take_keys_default(const char* value, host_options& options)
{
    if (options.keys_given || !value || !*value || parse_keys(value, options))
        return succeeded();
    return failed(std::string("the environment variable VELDRAN_KEYS takes ") + keys_values +
                       ", not '" + value + "'");
}

std::string usage_text()
{
    return "usage: veldran [options]\n"
           "A one-voice PCjr keyboard: A S D F G H J K L and W E T Y U play notes,\n"
           "Z and X shift the octave, SPACE silences, ESC quits.\n"
           "\n"
           "  --headless         read keystrokes from standard input, one byte each\n"
           "                     (0x1B is ESC, 0x00 a key without a character code)\n"
           "  --trace FILE       write every port access to FILE\n"
           "  --screen FILE      write the text screen to FILE when veldran ends\n"
           "  --keys HOW         typed: keys as the layout types them (default);\n"
           "                     position: by where they sit on the keyboard, from a\n"
           "                     terminal that reports it (kitty's keyboard protocol);\n"
           "                     qwertz, azerty, dvorak, colemak: by where they sit,\n"
           "                     for that layout; the default comes from VELDRAN_KEYS\n"
           "  --audio none|sdl   none: open no audio device (default sdl)\n"
           "  --audio-device NAME\n"
           "                     play on SDL's output device NAME, not its default;\n"
           "                     'list' shows the names (SDL_AUDIODRIVER picks the driver)\n"
           "  --rate HZ          output sample rate, 8000 to 192000 (default 48000)\n"
           "  --buffer FRAMES    audio device buffer, 16 to 32768 frames (default 128)\n"
           "  --wav FILE         record what sounds to FILE, 16-bit mono PCM\n"
           "  --vgm FILE         log every sound chip write to FILE, VGM 1.51\n"
           "  --overwrite        replace a --wav or --vgm file that holds an earlier take\n"
           "                     (else the terminal asks, and --headless refuses)\n"
           "  --help             show this help\n"
           "  --version          show the version\n";
}
