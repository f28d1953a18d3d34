// --midi-in list over made-up /dev/snd, /sys/class/sound and
// /proc/asound/cards: the devices in order with their cards' names, and
// the reason when there are none.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/linux/midi/midi_devices.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_directory.h"

namespace {

// Card 12 fills both columns of the right-aligned number, so a two-digit card is covered as well.
// The name the tests expect is what follows " - " on a card's first line ("Arturia KeyStep 37"),
// not the id in brackets ("KeyStep37").
const char cards_text[] =
    " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n"
    "                      HDA Intel PCH at 0xf7f10000 irq 33\n"
    " 1 [KeyStep37      ]: USB-Audio - Arturia KeyStep 37\n"
    "                      Arturia KeyStep 37 at usb-0000:00:14.0-2, full speed\n"
    "12 [mio            ]: USB-Audio - mio\n"
    "                      iConnectivity mio at usb-0000:00:14.0-3, full speed\n";

// The constructor makes the class folder and the cards table but leaves out the devices folder,
// which exists only once add() puts something in it. A test that adds no device file thus stands
// for a machine without /dev/snd.
struct fake_sound {
    scratch_directory scratch;
    midi_device_places places;
    fake_sound()
    {
        places.devices = scratch.file("snd");
        places.classes = scratch.file("class");
        places.cards = scratch.file("cards");
        FILE* cards = fopen(places.cards.c_str(), "w");
        fputs(cards_text, cards);
        fclose(cards);
        mkdir(places.classes.c_str(), 0755);
    }
    // An empty regular file stands in for a device or a class entry. From the second call on,
    // mkdir fails because the folder is there, and that result is ignored.
    void add(const std::string& folder, const std::string& name, mode_t mode = 0660)
    {
        mkdir(folder.c_str(), 0755);
        int fd = open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY, mode);
        close(fd);
    }
};

TEST(midi_devices, listed_by_card_and_device_with_the_cards_names)
{
    fake_sound sound;
    // Given out of order on purpose: sorted as text, midiC12D0 would come before midiC1D0, but by
    // number card 1 precedes card 12. The control and pcm names and the one with a trailing x must
    // be left out, which leaves three.
    for (const char* name :
         {"midiC12D0", "controlC1", "midiC1D1", "midiC1D0", "pcmC0D0p", "midiC1D0x"})
        sound.add(sound.places.devices, name);
    std::string why;
    std::vector<midi_device> devices = list_midi_devices(sound.places, &why);
    // Must stop the test on a mismatch, since the lines below index the vector.
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].path, sound.places.devices + "/midiC1D0");
    EXPECT_EQ(devices[0].card_name, "Arturia KeyStep 37");
    EXPECT_EQ(devices[1].path, sound.places.devices + "/midiC1D1");
    EXPECT_EQ(devices[2].path, sound.places.devices + "/midiC12D0");
    EXPECT_EQ(devices[2].card_name, "mio");
    EXPECT_TRUE(devices[0].readable);
}

// A card's name is the device's own (a USB product string): its control
// characters are shown, never sent to the terminal.
TEST(midi_devices, a_cards_control_characters_are_shown_not_sent)
{
    fake_sound sound;
    // Mode "w" replaces the table the constructor wrote, so card 3 is the only one listed.
    FILE* cards = fopen(sound.places.cards.c_str(), "w");
    fputs(" 3 [Keys           ]: USB-Audio - Keys\x1b]0;owned\x07 49\n", cards);
    fclose(cards);
    sound.add(sound.places.devices, "midiC3D0");
    std::string why;
    std::vector<midi_device> devices = list_midi_devices(sound.places, &why);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].card_name, "Keys\\x1b]0;owned\\x07 49");
}

struct none_case {
    const char* name;
    bool devices_folder;  // /dev/snd there at all
    bool kernel_has_one;  // /sys/class/sound lists a MIDI device
    const char* reason;   // part of why
};

// Found by googletest through the argument's namespace, so a failing case is printed by its name.
void PrintTo(const none_case& c, std::ostream* out)
{
    *out << c.name;
}

class no_midi_devices : public testing::TestWithParam<none_case> {};

TEST_P(no_midi_devices, say_why)
{
    fake_sound sound;
    if (GetParam().devices_folder)
        sound.add(sound.places.devices, "controlC0");
    // The class folder already exists, empty, so this entry alone makes the kernel seem to have a
    // device.
    if (GetParam().kernel_has_one)
        sound.add(sound.places.classes, "midiC1D0");
    std::string why;
    EXPECT_TRUE(list_midi_devices(sound.places, &why).empty());
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
}

// All four combinations of the two flags. An entry in the class folder gives the group reason with
// or without a devices folder; without one, the devices folder decides between the other two
// reasons.
INSTANTIATE_TEST_SUITE_P(
    machines, no_midi_devices,
    testing::Values(none_case{"no_sound_hardware", false, false, "snd does not exist"},
                    none_case{"none_plugged_in", true, false, "no MIDI device is plugged in"},
                    // A container or a user namespace that shows the kernel's
                    // devices but not their files.
                    none_case{"hidden_from_this_user", true, true, "the 'audio' group"},
                    none_case{"no_device_files_at_all", false, true, "the 'audio' group"}),
    case_name());

}  // namespace
