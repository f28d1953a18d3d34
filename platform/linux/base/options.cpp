#include "platform/linux/base/options.h"
#include "platform/version.h"

#include <cstdlib>
#include <cstring>

const char veldran_version[] = VELDRAN_VERSION;

namespace {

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

std::string range_text(uint32_t lowest, uint32_t highest)
{
    return std::to_string(lowest) + " to " + std::to_string(highest);
}

std::vector<command_line_option> build_options()
{
    using takes = option_takes;
    const std::string rate_default = std::to_string(default_output_rate);
    const std::string buffer_default = std::to_string(default_buffer_frames);
    return {
        {"--headless", nullptr, nullptr, takes::nothing, {}, 0, 0,
         {"read keystrokes from standard input, one byte each",
          "(0x1B is ESC, 0x00 a key without a character code)"},
         [](host_options& o, const option_value&) { o.headless = true; }},
        {"--trace", nullptr, "FILE", takes::file, {}, 0, 0,
         {"write every port access to FILE"},
         [](host_options& o, const option_value& v) { o.trace_path = v.text; }},
        {"--screen", nullptr, "FILE", takes::file, {}, 0, 0,
         {"write the text screen to FILE when veldran ends"},
         [](host_options& o, const option_value& v) { o.screen_path = v.text; }},
        {"--keys", nullptr, "HOW", takes::choice,
         {"typed", "position", "qwertz", "azerty", "dvorak", "colemak"}, 0, 0,
         {"typed: keys as the layout types them (default);",
          "position: by where they sit on the keyboard, from a",
          "terminal that reports it (kitty's keyboard protocol);",
          "qwertz, azerty, dvorak, colemak: by where they sit,",
          "for that layout; the default comes from VELDRAN_KEYS"},
         [](host_options& o, const option_value& v) {
             parse_keys(v.text, o);
             o.keys_given = true;
         }},
        {"--audio", nullptr, "none|sdl", takes::choice, {"none", "sdl"}, 0, 0,
         {"none: open no audio device (default sdl)"},
         [](host_options& o, const option_value& v) { o.audio_device = v.text == "sdl"; }},
        {"--audio-device", nullptr, "NAME", takes::text, {"list"}, 0, 0,
         {"play on SDL's output device NAME, not its default;",
          "'list' shows the names (SDL_AUDIODRIVER picks the driver)"},
         [](host_options& o, const option_value& v) {
             if (v.text == "list")
                 o.list_audio_devices = true;
             else
                 o.audio_device_name = v.text;
         }},
        {"--rate", nullptr, "HZ", takes::whole_number, {}, lowest_output_rate,
         highest_output_rate,
         {"output sample rate, " + range_text(lowest_output_rate, highest_output_rate) +
          " (default " + rate_default + ")"},
         [](host_options& o, const option_value& v) { o.output_rate = v.number; }},
        {"--buffer", nullptr, "FRAMES", takes::whole_number, {}, smallest_buffer_frames,
         largest_buffer_frames,
         {"audio device buffer, " + range_text(smallest_buffer_frames, largest_buffer_frames) +
          " frames (default " + buffer_default + ")"},
         [](host_options& o, const option_value& v) { o.buffer_frames = v.number; }},
        {"--wav", nullptr, "FILE", takes::file, {}, 0, 0,
         {"record what sounds to FILE, 16-bit mono PCM"},
         [](host_options& o, const option_value& v) { o.wav_path = v.text; }},
        {"--vgm", nullptr, "FILE", takes::file, {}, 0, 0,
         {"log every sound chip write to FILE, VGM 1.51"},
         [](host_options& o, const option_value& v) { o.vgm_path = v.text; }},
        {"--overwrite", nullptr, nullptr, takes::nothing, {}, 0, 0,
         {"replace a --wav or --vgm file that holds an earlier take",
          "(else the terminal asks, and --headless refuses)"},
         [](host_options& o, const option_value&) { o.overwrite = true; }},
        {"--help", "-h", nullptr, takes::nothing, {}, 0, 0,
         {"show this help"},
         [](host_options& o, const option_value&) { o.show_help = true; }},
        {"--version", nullptr, nullptr, takes::nothing, {}, 0, 0,
         {"show the version"},
         [](host_options& o, const option_value&) { o.show_version = true; }},
    };
}

const command_line_option& option_named(const char* name)
{
    for (const command_line_option& option : command_line_options())
        if (std::strcmp(option.name, name) == 0)
            return option;
    std::abort();
}

// "'none' or 'sdl'", "'a', 'b' or 'c'".
std::string choices_text(const std::vector<std::string>& values)
{
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += i + 1 == values.size() ? " or " : ", ";
        text += "'" + values[i] + "'";
    }
    return text;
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

// The option an argument names, switches by their name alone and the others
// as "--name" or "--name=VALUE"; nullptr for none.  *joined: where the
// value starts in the argument, or nullptr when it is the next argument.
const command_line_option* option_of(const char* argument, const char** joined)
{
    *joined = nullptr;
    for (const command_line_option& option : command_line_options()) {
        if (option.alias && std::strcmp(argument, option.alias) == 0)
            return &option;
        size_t length = std::strlen(option.name);
        if (std::strncmp(argument, option.name, length) != 0)
            continue;
        if (argument[length] == '\0')
            return &option;
        if (argument[length] == '=' && option.takes != option_takes::nothing) {
            *joined = argument + length + 1;
            return &option;
        }
    }
    return nullptr;
}

// The value checked against what the option takes: ok, or the one line.
setup_result check_value(const command_line_option& option, option_value& value)
{
    const std::string takes = std::string("option '") + option.name + "' takes ";
    switch (option.takes) {
    case option_takes::nothing:
    case option_takes::file:
    case option_takes::text:
        return succeeded();
    case option_takes::choice:
        for (const std::string& allowed : option.values)
            if (value.text == allowed)
                return succeeded();
        return failed(takes + choices_text(option.values) + ", not '" + value.text + "'");
    case option_takes::whole_number:
        if (parse_whole_number(value.text, option.lowest, option.highest, value.number))
            return succeeded();
        return failed(takes + "a whole number from " + range_text(option.lowest, option.highest) +
                      ", not '" + value.text + "'");
    }
    return succeeded();
}

}  // namespace

const std::vector<command_line_option>& command_line_options()
{
    static const std::vector<command_line_option> options = build_options();
    return options;
}

setup_result parse_options(int argc, const char* const* argv, host_options& options)
{
    for (int index = 1; index < argc; ++index) {
        const char* argument = argv[index];
        const char* joined = nullptr;
        const command_line_option* option = option_of(argument, &joined);
        if (!option && argument[0] == '-')
            return failed(std::string("unknown option '") + argument + "'");
        if (!option)
            return failed(std::string("unexpected argument '") + argument + "'");
        option_value value;
        if (option->takes != option_takes::nothing) {
            if (joined)
                value.text = joined;
            else if (index + 1 < argc)
                value.text = argv[++index];
            if (value.text.empty())
                return failed(std::string("option '") + option->name + "' needs a value");
        }
        setup_result checked = check_value(*option, value);
        if (!checked.ok)
            return checked;
        option->take(options, value);
    }
    if (!options.audio_device && !options.audio_device_name.empty())
        return failed("option '--audio-device' names a device, and '--audio none' opens none");
    return succeeded();
}

setup_result take_keys_default(const char* value, host_options& options)
{
    if (options.keys_given || !value || !*value || parse_keys(value, options))
        return succeeded();
    return failed(std::string("the environment variable VELDRAN_KEYS takes ") +
                  choices_text(option_named("--keys").values) + ", not '" + value + "'");
}

std::string usage_text()
{
    // The help of each option starts in this column, on a line of its own
    // after a name and placeholder that leave no room.
    const size_t help_column = 21;
    std::string text = "usage: veldran [options]\n"
                       "A one-voice PCjr keyboard: A S D F G H J K L and W E T Y U play notes,\n"
                       "Z and X shift the octave, SPACE silences, ESC quits.\n"
                       "\n";
    for (const command_line_option& option : command_line_options()) {
        std::string head = std::string("  ") + option.name;
        if (option.argument)
            head += std::string(" ") + option.argument;
        if (head.size() + 2 > help_column)
            head += "\n" + std::string(help_column, ' ');
        else
            head.resize(help_column, ' ');
        text += head;
        for (size_t i = 0; i < option.help.size(); ++i)
            text += (i ? std::string(help_column, ' ') : std::string()) + option.help[i] + "\n";
    }
    return text;
}
