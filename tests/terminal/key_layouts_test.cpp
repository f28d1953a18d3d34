// The layout tables: what each layout types, to what the US layout types at
// the same key.
#include <gtest/gtest.h>

#include <string>

#include "terminal/key_layouts.h"

namespace {

struct layout_case {
    key_layout layout;
    const char* typed;  // what the layout types, key by key
    const char* us;     // what a US keyboard types at the same keys
};

const char* name_of(key_layout layout)
{
    switch (layout) {
    case key_layout::typed:
        return "typed";
    case key_layout::qwertz:
        return "qwertz";
    case key_layout::azerty:
        return "azerty";
    case key_layout::dvorak:
        return "dvorak";
    case key_layout::colemak:
        return "colemak";
    }
    return "?";
}

// Per layout: the keys the help screen draws (the home row from A to L, the
// sharps W E T Y U, Z and X) in the order the US keyboard has them, then
// other keys of each row, shifted ones and Caps Lock's capitals, then codes
// that are the same everywhere or in no table (they go through as typed).
TEST(layout_tables, give_the_us_key_at_each_position)
{
    const layout_case cases[] = {
        {key_layout::typed, "qazy;m&", "qazy;m&"},
        {key_layout::qwertz,
         "asdfghjkl"
         "wetzu"
         "yx",
         "asdfghjkl"
         "wetyu"
         "zx"},
        {key_layout::qwertz, "ZY+*#'-_;:", "YZ]}\\|/?<>"},
        {key_layout::qwertz, "1!\"&/()=?", "1!@^&*()_"},
        {key_layout::azerty,
         "qsdfghjkl"
         "zetyu"
         "wx",
         "asdfghjkl"
         "wetyu"
         "zx"},
        {key_layout::azerty, "QZWAm,;:!M?./", "AWZQ;m,./:M<>"},
        {key_layout::azerty, "&\"'(-_)=1234567890+", "134568-=!@#$%^&*()+"},
        {key_layout::azerty, "$*%", "]\\\""},
        {key_layout::dvorak,
         "aoeuidhtn"
         ",.yfg"
         ";q",
         "asdfghjkl"
         "wetyu"
         "zx"},
        {key_layout::dvorak, "'pcrl/=s-[]", "qriop[];'-="},
        {key_layout::dvorak, "AOE\"<>:Q?+_{}", "ASDQWEZX{}\"_+"},
        {key_layout::colemak,
         "arstdhnei"
         "wfgjl"
         "zx",
         "asdfghjkl"
         "wetyu"
         "zx"},
        {key_layout::colemak, "qpuyo;k", "qrio;pn"},
        {key_layout::colemak, "ARSTO:", "ASDF:P"},
    };
    for (const layout_case& c : cases) {
        std::string typed = c.typed, expected = c.us, got;
        for (char code : typed)
            got += static_cast<char>(us_key_at_position(c.layout, static_cast<uint8_t>(code)));
        EXPECT_EQ(got, expected) << name_of(c.layout) << " typing " << typed;
    }
    // Whatever the layout: space, ESC, Enter, Backspace, control codes and a
    // key without a code stay as they are.
    for (key_layout layout : {key_layout::typed, key_layout::qwertz, key_layout::azerty,
                              key_layout::dvorak, key_layout::colemak})
        for (uint8_t code : std::string("\x00\x01\x08\x0d\x11\x1b\x20\x7f", 8))
            EXPECT_EQ(us_key_at_position(layout, code), code)
                << name_of(layout) << " " << int(code);
}

// A layout's table is a one-to-one map from its ASCII characters to the US
// keyboard's: no character is found at two keys, and the US table read
// backwards gives every key its own character.
TEST(layout_tables, map_one_to_one)
{
    for (key_layout layout :
         {key_layout::qwertz, key_layout::azerty, key_layout::dvorak, key_layout::colemak}) {
        bool taken[128] = {};
        for (int code = 0x21; code < 0x7F; ++code) {
            uint8_t us = us_key_at_position(layout, static_cast<uint8_t>(code));
            if (us == code)
                continue;  // not in the table, or the same key as on a US keyboard
            EXPECT_FALSE(taken[us]) << name_of(layout) << ": two keys give '" << char(us) << "'";
            taken[us] = true;
        }
    }
    for (int code = 0x21; code < 0x7F; ++code) {
        uint8_t unshifted = 0;
        bool shifted = false;
        ASSERT_TRUE(find_us_key(static_cast<uint8_t>(code), unshifted, shifted)) << char(code);
        EXPECT_EQ(us_key_typed(unshifted, shifted), code) << char(code);
    }
}

}  // namespace
