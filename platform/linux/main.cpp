// veldran on Linux: reads the command line, builds the host (the emulated
// machine and its outputs), then hands over to the keyboard program.
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/linux/base/errors.h"
#include "platform/linux/host.h"
#include "platform/linux/audio/live_audio.h"
#include "platform/linux/base/options.h"
#include "platform/linux/files/output_files.h"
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
        printf("%s\n", name.c_str());
    return EXIT_SUCCESS;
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
    // Never destroyed: veldran ends from inside it, through exit.
    linux_host* host = new linux_host(options);
    host->start();
    run_keyboard();
}
