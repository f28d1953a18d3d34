// veldran on Linux: reads the command line, builds the host (the emulated
// machine and its outputs), then hands over to the keyboard program.
#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/audio/live_audio.h"
#include "platform/linux/base/errors.h"
#include "platform/linux/config/options.h"
#include "platform/linux/files/output_files.h"
#include "platform/linux/front_end/front_end.h"
#include "platform/linux/headless/headless_keys.h"
#include "platform/linux/host.h"
#include "platform/linux/midi/midi_devices.h"
#include "platform/linux/tty/terminal.h"
#include "player/main_loop.h"

namespace {

// --audio-device list: the names, one a line, for --audio-device NAME.
int list_audio_devices()
{
    std::vector<std::string> names;
    setup_result listed = live_audio_device_names(names);
    if (listed.ok && names.empty())
        listed = failed("SDL finds no audio output device");
    if (!listed.ok) {
        tell_user(listed.problem);
        return static_cast<int>(exit_status::write_or_read_error);
    }
    for (const std::string& name : names)
        printf("%s\n", shown_safely(name).c_str());
    return EXIT_SUCCESS;
}

// --midi-in list: each device and its card, one a line, for --midi-in.
int list_midi_inputs()
{
    std::string why;
    std::vector<midi_device> devices = list_midi_devices({}, &why);
    if (devices.empty()) {
        tell_user(why);
        return static_cast<int>(exit_status::write_or_read_error);
    }
    for (const midi_device& device : devices)
        printf("%s%s%s%s\n", device.path.c_str(), device.card_name.empty() ? "" : "  ",
               device.card_name.c_str(),
               device.readable ? "" : "  (no permission: join the 'audio' group)");
    return EXIT_SUCCESS;
}

// The one place that asks whether veldran runs headless.
std::unique_ptr<front_end> make_front_end(const host_options& options, const front_end_parts& parts)
{
    if (options.headless)
        return std::make_unique<headless_keys>(parts.signals, parts.notices, parts.host);
    terminal_settings settings;
    settings.keys_by_position = options.keys_by_position;
    settings.layout = options.keys_layout;
    settings.hold = options.hold;
    return std::make_unique<terminal_front_end>(settings, parts.display, parts.clock, parts.note,
                                                parts.signals, parts.notices, parts.host);
}

}  // namespace

int main(int argc, char** argv)
{
    setup_result standard = fill_standard_descriptors();
    if (!standard.ok)
        fail_start(standard.problem);
    host_options options;
    setup_result parsed = parse_options(argc, argv, options);
    if (parsed.ok)
        parsed = take_keys_default(getenv("VELDRAN_KEYS"), options);
    if (!parsed.ok)
        fail_start(parsed.problem + " (see 'veldran --help')");
    if (options.show_help) {
        fputs(usage_text().c_str(), stdout);
        return EXIT_SUCCESS;
    }
    if (options.show_version) {
        printf("veldran %s\n", veldran_version);
        return EXIT_SUCCESS;
    }
    if (options.list_audio_devices)
        return list_audio_devices();
    if (options.list_midi_inputs)
        return list_midi_inputs();
    // Never destroyed: veldran ends from inside it, through exit.
    linux_host* host = new linux_host(options, make_front_end);
    host->start();
    run_keyboard();
}
