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
#include "tests/support/fake_platform.h"
#include "tests/support/case_name.h"

namespace {

const uint8_t esc = 0x1B;

uint8_t up(char key)
{
    return static_cast<uint8_t>(key_released | static_cast<uint8_t>(key));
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
std::string handed_for(const std::vector<uint8_t>& events)
{
    key_hold hold = {};
    std::string handed;
    for (uint8_t event : events) {
        sounding_note note = after_keys(handed);
        uint8_t key = event;
        if (hold_key(hold, key, note.notes_played, sounding_divider(note) != 0))
            handed += static_cast<char>(key);
    }
    return handed;
}

struct hold_case {
    const char* name;
    std::vector<uint8_t> events;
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
        hold_case{"escape_is_a_key_like_any", {'h', esc}, "h\x1b"}),
    case_name());

}  // namespace
