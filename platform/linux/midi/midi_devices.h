// --midi-in list: the ALSA raw MIDI devices (/dev/snd/midiC<card>D<device>,
// the kernel's own byte stream of a USB or other MIDI port) with their
// cards' names, or why there are none.
#ifndef VELDRAN_PLATFORM_LINUX_MIDI_MIDI_DEVICES_H
#define VELDRAN_PLATFORM_LINUX_MIDI_MIDI_DEVICES_H

#include <string>
#include <vector>

// Where the kernel shows its sound devices; other places only for tests.
struct midi_device_places {
    std::string devices = "/dev/snd";          // the device files
    std::string classes = "/sys/class/sound";  // one entry per device, whoever may open it
    std::string cards = "/proc/asound/cards";  // the cards' long names
};

struct midi_device {
    std::string path;       // /dev/snd/midiC1D0
    std::string card_name;  // "Arturia KeyStep 37", control characters as \xNN; empty: not known
    bool readable = false;  // this user may open it
};

// The devices, by card and device number; when there are none, *why says
// why in a sentence (none plugged in, or no permission to see them).
std::vector<midi_device> list_midi_devices(const midi_device_places& places, std::string* why);

#endif
