#include "platform/linux/midi/midi_devices.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "platform/linux/base/errors.h"

namespace {

const char audio_group_advice[] =
    "MIDI devices are for the 'audio' group: sudo adduser $USER audio, then log in again";

// "midiC1D0" as card 1, device 0.
bool midi_name(const char* name, int& card, int& device)
{
    char rest = 0;
    return sscanf(name, "midiC%dD%d%c", &card, &device, &rest) == 2 && card >= 0 && device >= 0;
}

struct numbered {
    int card;
    int device;
    std::string name;
};

// Every midiC*D* entry of a folder; false when it cannot be read.
bool midi_entries(const std::string& folder, std::vector<numbered>& found, int& error)
{
    DIR* directory = opendir(folder.c_str());
    if (!directory) {
        error = errno;
        return false;
    }
    while (struct dirent* entry = readdir(directory)) {
        int card = 0, device = 0;
        if (midi_name(entry->d_name, card, device))
            found.push_back({card, device, entry->d_name});
    }
    closedir(directory);
    std::sort(found.begin(), found.end(), [](const numbered& a, const numbered& b) {
        return a.card != b.card ? a.card < b.card : a.device < b.device;
    });
    return true;
}

// The name /proc/asound/cards gives the card: " 1 [KeyStep37 ]: USB-Audio -
// Arturia KeyStep 37", the part after " - ".
std::string card_name(const std::string& cards, int card)
{
    std::ifstream in(cards);
    std::string line;
    while (std::getline(in, line)) {
        int number = -1;
        if (sscanf(line.c_str(), " %d [", &number) != 1 || number != card)
            continue;
        size_t dash = line.find(" - ");
        if (dash != std::string::npos)
            return line.substr(dash + 3);
    }
    return "";
}

}  // namespace

std::vector<midi_device> list_midi_devices(const midi_device_places& places, std::string* why)
{
    std::vector<midi_device> devices;
    std::vector<numbered> files;
    int error = 0;
    bool listed = midi_entries(places.devices, files, error);
    for (const numbered& file : files) {
        midi_device device;
        device.path = places.devices + "/" + file.name;
        // The device's own words (a USB product string): never sent to the
        // terminal as they are.
        device.card_name = shown_safely(card_name(places.cards, file.card));
        device.readable = access(device.path.c_str(), R_OK) == 0;
        devices.push_back(device);
    }
    if (!devices.empty())
        return devices;
    // The kernel's class folder shows the devices whoever asks, so it tells
    // a device hidden from this user from one that is not there.
    std::vector<numbered> known;
    int class_error = 0;
    midi_entries(places.classes, known, class_error);
    if (!known.empty())
        *why = "the kernel has " + std::to_string(known.size()) + " MIDI device" +
               (known.size() == 1 ? "" : "s") + " (" + known[0].name +
               (known.size() == 1 ? "" : ", ...") + ") but " + places.devices +
               " shows you none; " + audio_group_advice;
    else if (!listed && error == EACCES)
        *why = "cannot read " + places.devices + ": " + strerror(error) + "; " + audio_group_advice;
    else if (!listed && error == ENOENT)
        *why = "no MIDI device: " + places.devices +
               " does not exist (no sound or MIDI hardware, or no driver for it); plug in a MIDI "
               "keyboard";
    else if (!listed)
        *why = "cannot read " + places.devices + ": " + strerror(error);
    else
        *why = "no MIDI device is plugged in (" + places.devices + " has no midiC*D*)";
    return devices;
}
