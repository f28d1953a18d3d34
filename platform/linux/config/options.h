// veldran's command line.  Pure: parsing neither opens files nor prints.
#ifndef VELDRAN_PLATFORM_LINUX_CONFIG_OPTIONS_H
#define VELDRAN_PLATFORM_LINUX_CONFIG_OPTIONS_H

#include <stdint.h>

#include <stddef.h>

#include <string>
#include <vector>

#include "pcjr/record/recording_formats.h"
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
    bool audio_device = true;  // false: --audio none
    uint32_t output_rate = default_output_rate;
    uint32_t buffer_frames = default_buffer_frames;
    std::string trace_path;  // empty: no such file
    std::string screen_path;
    // One for each row of recording_formats, in its order: --wav, --vgm...
    std::vector<std::string> recording_paths = std::vector<std::string>(recording_format_count);
    // What the recordings' tags say of the take; empty: the default (the
    // file's name as the title, veldran and its version as the author).
    std::string title;
    std::string author;
    // An earlier take (a file with something in it) given to a recording
    // is replaced without asking.
    bool overwrite = false;
    std::string audio_device_name;    // empty: SDL's default device
    bool list_audio_devices = false;  // --audio-device list
    // --keys: how the terminal's keys become key codes.  By position: asked
    // of the terminal, as typed where it cannot tell.  Otherwise through
    // keys_layout (typed: as they come).
    bool keys_by_position = false;
    key_layout keys_layout = key_layout::typed;
    bool keys_given = false;  // on the command line, which beats the environment
    // --take: a link from the page's Share (or its fragment alone) whose
    // take is replayed; empty: none.  Read at start, not by the parser.
    std::string take_link;
    // --hold: a note key's release silences its note, where the terminal
    // reports releases.
    bool hold = false;
    std::string midi_in_path;       // --midi-in: empty for none
    bool list_midi_inputs = false;  // --midi-in list
};

// The command line as one table: the parser reads it, --help is written
// from it, and so at build time are the manual page and the shell's
// completion, so none of them can name an option the others do not.
enum class option_id : uint8_t {
    headless,
    trace,
    screen,
    keys,
    audio,
    audio_device,
    rate,
    buffer,
    recording,
    title,
    author,
    overwrite,
    help,
    version,
    take,
    hold,
    midi_in,
};

// What an option takes after it, as the completion offers it.
enum class option_value : uint8_t {
    none,    // a flag
    file,    // a file's name
    choice,  // one of option_choices()
    number,  // a whole number
    device,  // an SDL output device's name, or 'list'
    link,    // a link, pasted: nothing to offer
    text,    // words of the user's own, nothing to offer
};

struct option_entry {
    option_id id;
    const char* name;   // "--trace"
    const char* alias;  // "-h", or null
    option_value value;
    const char* value_name;  // "FILE", as --help shows it; null for a flag
    const char* help;        // what it does, in lines as --help wraps them
    size_t format = 0;       // option_id::recording: its row in recording_formats
};

// Filled in before main (the ranges in the help are written from the limits
// above, the recordings' options from recording_formats): not for another
// file's static initialisation.
extern const option_entry* const option_table;
extern const size_t option_count;

// The words a choice option accepts, as the parser reads them, in the order
// --help gives them; for --audio-device its one word, 'list'.
std::vector<std::string> option_choices(option_id id);

setup_result parse_options(int argc, const char* const* argv, host_options& options);

// The default for --keys from the environment variable VELDRAN_KEYS (value
// may be null or empty: no default there).  Call after parse_options; an
// option given on the command line wins, and then value is not looked at.
setup_result take_keys_default(const char* value, host_options& options);

// The text of --help.
std::string usage_text();

extern const char veldran_version[];

#endif
