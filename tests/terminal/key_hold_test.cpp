// Hold to play: the keys the terminal reports, presses and releases, as the
// keyboard program gets them, with the program itself on the emulated PCjr
// saying which key's note sounds (from the bytes it writes).
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "pcjr/sound/sounding_note.h"
#include "terminal/key_hold.h"
#include "terminal/kitty_keys.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_platform.h"

namespace {

const uint8_t esc = 0x1B;

uint16_t up(char key)
{
    return static_cast<uint8_t>(key_released | static_cast<uint8_t>(key));
}

// A key the program is handed from elsewhere (the MIDI input, a replayed
// take), not typed.
const uint16_t from_elsewhere = 0x100;
uint16_t other(char key)
{
    return static_cast<uint16_t>(from_elsewhere | static_cast<uint8_t>(key));
}

// What the program has played after these keys: its notes so far, and
// whether one sounds.
sounding_note after_keys(const std::string& keys)
{
    reset_fake(keys);
    run_program_on_fake();
    sounding_note note;
    sounding_note_reset(note);
    for (const bus_event& event : fake.bus)
        if (event.kind == bus::out)
            sounding_note_hear(note, {0, event.port, event.value});
    return note;
}

// The keys the program is handed for these events, each decided once the
// program has handled every key before it.
std::string handed_for(const std::vector<uint16_t>& events)
{
    key_hold hold = {};
    std::string handed;
    for (uint16_t event : events) {
        sounding_note note = after_keys(handed);
        uint8_t key = static_cast<uint8_t>(event);
        if (event & from_elsewhere) {
            hold_other_key(hold, note.notes_played, sounding_divider(note) != 0);
            handed += static_cast<char>(key);
        } else if (hold_key(hold, key, note.notes_played, sounding_divider(note) != 0)) {
            handed += static_cast<char>(key);
        }
    }
    return handed;
}

struct hold_case {
    const char* name;
    std::vector<uint16_t> events;
    std::string handed;
};

void PrintTo(const hold_case& c, std::ostream* out)
{
    *out << c.name;
}

class holding : public testing::TestWithParam<hold_case> {};

TEST_P(holding, silences_the_note_of_the_key_released_and_no_other)
{
    EXPECT_EQ(handed_for(GetParam().events), GetParam().handed);
}

INSTANTIATE_TEST_SUITE_P(
    keys, holding,
    testing::Values(
        hold_case{"pressed_and_released", {'h', up('h')}, "h "},
        hold_case{"a_replaced_note_released_first", {'h', 'j', up('h'), up('j')}, "hj "},
        hold_case{"released_after_space", {'h', ' ', up('h'), up(' ')}, "h "},
        hold_case{"a_later_note_after_space", {'h', ' ', 'j', up('h')}, "h j"},
        hold_case{"an_octave_key_between", {'h', 'z', up('z'), up('h')}, "hz "},
        // C5 at octave 0 (K) and at octave +1 (A): the same divider, another
        // key, whose release alone silences it.
        hold_case{"the_same_note_from_another_key",
                  {'k', 'x', 'a', up('k'), up('x'), 'z', up('a')},
                  "kxaz "},
        hold_case{"a_repeat_then_the_release", {'h', 'h', 'h', up('h')}, "hhh "},
        hold_case{"shift_let_go_first", {'H', up('h')}, "H "},
        hold_case{"a_key_without_a_note", {'h', 'q', up('q'), up('h')}, "hq "},
        hold_case{"nothing_pressed_before", {up('h'), up(' ')}, ""},
        hold_case{"released_twice", {'h', up('h'), up('h')}, "h "},
        hold_case{"pressed_again_after_its_release", {'h', up('h'), 'h', up('h')}, "h h "},
        hold_case{"escape_is_a_key_like_any", {'h', esc}, "h\x1b"},
        // A note from elsewhere replaces the typed one; a typed note
        // replaces it in turn; an octave shift from elsewhere changes
        // nothing that sounds.
        hold_case{"a_note_from_elsewhere_after", {'h', other('k'), up('h')}, "hk"},
        hold_case{"a_typed_note_after_one_from_elsewhere", {other('k'), 'h', up('h')}, "kh "},
        hold_case{"an_octave_key_from_elsewhere", {'h', other('x'), up('h')}, "hx "},
        hold_case{"silenced_from_elsewhere_then_pressed_again",
                  {'h', other(' '), up('h'), 'h', up('h')},
                  "h h "}),
    case_name());

}  // namespace
