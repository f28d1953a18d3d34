#include "platform/linux/config/options.h"
#include "platform/version.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

const char veldran_version[] = VELDRAN_VERSION;

namespace {

// "8000 to 192000": the range as --help and the parser's message give it.
std::string range_text(uint32_t lowest, uint32_t highest)
{
    return std::to_string(lowest) + " to " + std::to_string(highest);
}

// The help of the options that take numbers states the limits the parser
// checks, so it is written from them (before the table, which points at it).
const std::string rate_help = "output sample rate, " +
                              range_text(lowest_output_rate, highest_output_rate) + " (default " +
                              std::to_string(default_output_rate) + ")";
const std::string buffer_help = "audio device buffer, " +
                                range_text(smallest_buffer_frames, largest_buffer_frames) +
                                " frames (default " + std::to_string(default_buffer_frames) + ")";

// --overwrite's help, naming every recording's option, in lines that fit
// beside the options in 80 columns.
std::string recording_options_text()
{
    std::string text = "replace a recording's file that holds an earlier take (";
    for (size_t index = 0; index < recording_format_count; ++index) {
        if (index > 0)
            text += index + 1 == recording_format_count ? " or " : ", ";
        text += recording_formats[index]->option;
    }
    text += "; else the terminal asks, and --headless refuses)";
    const size_t widest = 58;
    std::string lines;
    size_t line = 0;
    for (size_t start = 0; start < text.size();) {
        size_t space = text.find(' ', start);
        std::string word =
            text.substr(start, space == std::string::npos ? std::string::npos : space - start);
        if (line > 0 && line + 1 + word.size() > widest) {
            lines += "\n";
            line = 0;
        } else if (line > 0) {
            lines += " ";
            ++line;
        }
        lines += word;
        line += word.size();
        start = space == std::string::npos ? text.size() : space + 1;
    }
    return lines;
}
const std::string overwrite_help = recording_options_text();

// The options before the recordings', one option for each recording
// format, and the options after.
std::vector<option_entry> make_option_table()
{
    std::vector<option_entry> table = {
        {option_id::headless, "--headless", nullptr, option_value::none, nullptr,
         "read keystrokes from standard input, one byte each\n"
         "(0x1B is ESC, 0x00 a key without a character code)"},
        {option_id::trace, "--trace", nullptr, option_value::file, "FILE",
         "write every port access to FILE"},
        {option_id::screen, "--screen", nullptr, option_value::file, "FILE",
         "write the text screen to FILE when veldran ends"},
        {option_id::keys, "--keys", nullptr, option_value::choice, "HOW",
         "typed: keys as the layout types them (default);\n"
         "position: by where they sit on the keyboard, from a\n"
         "terminal that reports it (kitty's keyboard protocol);\n"
         "qwertz, azerty, dvorak, colemak: by where they sit,\n"
         "for that layout; the default comes from VELDRAN_KEYS"},
        {option_id::audio, "--audio", nullptr, option_value::choice, "none|sdl",
         "none: open no audio device (default sdl)"},
        {option_id::audio_device, "--audio-device", nullptr, option_value::device, "NAME",
         "play on SDL's output device NAME, not its default;\n"
         "'list' shows the names (SDL_AUDIODRIVER picks the driver)"},
        {option_id::rate, "--rate", nullptr, option_value::number, "HZ", rate_help.c_str()},
        {option_id::buffer, "--buffer", nullptr, option_value::number, "FRAMES",
         buffer_help.c_str()},
    };
    for (size_t index = 0; index < recording_format_count; ++index)
        table.push_back({option_id::recording, recording_formats[index]->option, nullptr,
                         option_value::file, "FILE", recording_formats[index]->help, index});
    table.push_back({option_id::title, "--title", nullptr, option_value::text, "TEXT",
                     "the take's title in the recordings' tags\n"
                     "(default: the file's name)"});
    table.push_back({option_id::author, "--author", nullptr, option_value::text, "TEXT",
                     "the take's author in the recordings' tags\n"
                     "(default: veldran and its version)"});
    table.push_back({option_id::overwrite, "--overwrite", nullptr, option_value::none, nullptr,
                     overwrite_help.c_str()});
    table.push_back({option_id::take, "--take", nullptr, option_value::link, "LINK",
                     "replay the take in a link from the web page's Share\n"
                     "(or its part after '#') at its times; a key typed ends\n"
                     "the replay, and --headless ends a second after it"});
    table.push_back({option_id::hold, "--hold", nullptr, option_value::none, nullptr,
                     "a note sounds only while its key is held down, in a\n"
                     "terminal that reports key releases (kitty's keyboard\n"
                     "protocol); elsewhere until the next key, as without it"});
    table.push_back({option_id::midi_in, "--midi-in", nullptr, option_value::file, "SOURCE",
                     "play from a MIDI keyboard (/dev/snd/midiC1D0), any MIDI\n"
                     "byte stream (a FIFO, a serial port) or a MIDI file, at\n"
                     "its times, and --headless ends a second after a file;\n"
                     "'list' shows the MIDI devices"});
    table.push_back(
        {option_id::help, "--help", "-h", option_value::none, nullptr, "show this help"});
    table.push_back({option_id::version, "--version", nullptr, option_value::none, nullptr,
                     "show the version"});
    return table;
}
const std::vector<option_entry> option_rows = make_option_table();

}  // namespace

const option_entry* const option_table = option_rows.data();
const size_t option_count = option_rows.size();

namespace {

// --keys: as typed, by position, or one of the layouts' own names.
const char keys_typed[] = "typed";
const char keys_by_position[] = "position";

struct named_audio {
    const char* name;
    bool audio_device;
};
const named_audio audio_names[] = {{"none", false}, {"sdl", true}};

// "'a', 'b' or 'c'", for a message.
std::string quoted_choices(option_id id)
{
    std::vector<std::string> words = option_choices(id);
    std::string text;
    for (size_t index = 0; index < words.size(); ++index) {
        if (index > 0)
            text += index + 1 == words.size() ? " or " : ", ";
        text += "'" + words[index] + "'";
    }
    return text;
}

setup_result not_a_choice(const option_entry& option, const std::string& got)
{
    return failed(std::string("option '") + option.name + "' takes " + quoted_choices(option.id) +
                  ", not '" + got + "'");
}

// The entry an argument names, as "--name", "--name=VALUE" or the alias; a
// value joined with '=' goes to joined.  Null for an argument no option has.
const option_entry* find_option(const char* argument, const char*& joined)
{
    joined = nullptr;
    for (const option_entry& option : option_rows) {
        if (std::strcmp(argument, option.name) == 0 ||
            (option.alias && std::strcmp(argument, option.alias) == 0))
            return &option;
        size_t length = std::strlen(option.name);
        if (option.value != option_value::none &&
            std::strncmp(argument, option.name, length) == 0 && argument[length] == '=') {
            joined = argument + length + 1;
            return &option;
        }
    }
    return nullptr;
}

// The option's value, joined or the next argument; advances index past it.
setup_result take_value(int argc, const char* const* argv, int& index, const option_entry& option,
                        const char* joined, std::string& value)
{
    if (joined)
        value = joined;
    else if (index + 1 < argc)
        value = argv[++index];
    if (value.empty())
        return failed(std::string("option '") + option.name + "' needs a value");
    return succeeded();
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

setup_result take_number(const option_entry& option, const std::string& value, uint32_t lowest,
                         uint32_t highest, uint32_t& number)
{
    if (parse_whole_number(value, lowest, highest, number))
        return succeeded();
    return failed(std::string("option '") + option.name + "' takes a whole number from " +
                  std::to_string(lowest) + " to " + std::to_string(highest) + ", not '" + value +
                  "'");
}

bool parse_keys(const std::string& value, host_options& options)
{
    if (value == keys_typed || value == keys_by_position) {
        options.keys_by_position = value == keys_by_position;
        options.keys_layout = key_layout::typed;
        return true;
    }
    for (int index = 0; index < named_layout_count; ++index) {
        if (value == named_layouts[index].name) {
            options.keys_by_position = false;
            options.keys_layout = named_layouts[index].layout;
            return true;
        }
    }
    return false;
}

setup_result apply_option(const option_entry& option, const std::string& value,
                          host_options& options)
{
    switch (option.id) {
    case option_id::headless:
        options.headless = true;
        break;
    case option_id::help:
        options.show_help = true;
        break;
    case option_id::version:
        options.show_version = true;
        break;
    case option_id::overwrite:
        options.overwrite = true;
        break;
    case option_id::hold:
        options.hold = true;
        break;
    case option_id::take:
        options.take_link = value;
        break;
    case option_id::trace:
        options.trace_path = value;
        break;
    case option_id::screen:
        options.screen_path = value;
        break;
    case option_id::recording:
        options.recording_paths[option.format] = value;
        break;
    case option_id::title:
        options.title = value;
        break;
    case option_id::author:
        options.author = value;
        break;
    case option_id::audio:
        for (const named_audio& named : audio_names) {
            if (value == named.name) {
                options.audio_device = named.audio_device;
                return succeeded();
            }
        }
        return not_a_choice(option, value);
    case option_id::audio_device:
        if (value == "list")
            options.list_audio_devices = true;
        else
            options.audio_device_name = value;
        break;
    case option_id::midi_in:
        if (value == "list")
            options.list_midi_inputs = true;
        else
            options.midi_in_path = value;
        break;
    case option_id::keys:
        options.keys_given = true;
        if (!parse_keys(value, options))
            return not_a_choice(option, value);
        break;
    case option_id::rate:
        return take_number(option, value, lowest_output_rate, highest_output_rate,
                           options.output_rate);
    case option_id::buffer:
        return take_number(option, value, smallest_buffer_frames, largest_buffer_frames,
                           options.buffer_frames);
    }
    return succeeded();
}

// The column where --help's descriptions start.
const size_t help_column = 21;

}  // namespace

std::vector<std::string> option_choices(option_id id)
{
    std::vector<std::string> words;
    if (id == option_id::keys) {
        words.push_back(keys_typed);
        words.push_back(keys_by_position);
        for (int index = 0; index < named_layout_count; ++index)
            words.push_back(named_layouts[index].name);
    }
    if (id == option_id::audio)
        for (const named_audio& named : audio_names)
            words.push_back(named.name);
    if (id == option_id::audio_device)
        words.push_back("list");
    return words;
}

setup_result parse_options(int argc, const char* const* argv, host_options& options)
{
    setup_result result;
    // Each option once: of two values, the one that silently won would
    // leave the user thinking the other was taken (a take recorded to a
    // name they did not look for).
    std::vector<const option_entry*> given;
    for (int index = 1; index < argc && result.ok; ++index) {
        const char* argument = argv[index];
        const char* joined = nullptr;
        const option_entry* option = find_option(argument, joined);
        std::string value;
        if (!option)
            result = failed(
                std::string(argument[0] == '-' ? "unknown option '" : "unexpected argument '") +
                argument + "'");
        else if (std::find(given.begin(), given.end(), option) != given.end())
            result = failed(std::string(option->name) + " given twice");
        else
            given.push_back(option);
        if (result.ok && option->value != option_value::none)
            result = take_value(argc, argv, index, *option, joined, value);
        if (result.ok)
            result = apply_option(*option, value, options);
    }
    if (result.ok && !options.audio_device && !options.audio_device_name.empty())
        result = failed("option '--audio-device' names a device, and '--audio none' opens none");
    if (result.ok && options.hold && options.headless)
        result = failed("option '--hold' needs a terminal that reports key releases, and "
                        "'--headless' reads keystrokes as bytes, which have none");
    return result;
}

setup_result take_keys_default(const char* value, host_options& options)
{
    if (options.keys_given || !value || !*value || parse_keys(value, options))
        return succeeded();
    return failed("the environment variable VELDRAN_KEYS takes " + quoted_choices(option_id::keys) +
                  ", not '" + value + "'");
}

std::string usage_text()
{
    std::string text = "usage: veldran [options]\n"
                       "A one-voice PCjr keyboard: A S D F G H J K L and W E T Y U play notes,\n"
                       "Z and X shift the octave, SPACE silences, ESC quits.\n"
                       "\n";
    for (const option_entry& option : option_rows) {
        std::string named = std::string("  ") + option.name;
        if (option.value_name)
            named += std::string(" ") + option.value_name;
        if (named.size() < help_column)
            text += named + std::string(help_column - named.size(), ' ');
        else
            text += named + "\n" + std::string(help_column, ' ');
        for (const char* line = option.help; *line;) {
            const char* end = std::strchr(line, '\n');
            if (!end) {
                text += std::string(line) + "\n";
                break;
            }
            text += std::string(line, end + 1) + std::string(help_column, ' ');
            line = end + 1;
        }
    }
    return text;
}
