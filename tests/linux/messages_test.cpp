// What veldran prints of a name it was given: control characters shown,
// never sent, so a file or device name cannot drive the terminal.
#include <gtest/gtest.h>

#include <string>

#include "platform/linux/base/errors.h"

namespace {

struct shown_case {
    std::string given;
    std::string shown;
};

TEST(shown_safely, shows_every_control_character_and_keeps_the_rest)
{
    const shown_case cases[] = {
        {"tune.wav", "tune.wav"},
        {"", ""},
        {"\x1b]0;owned\x07.wav", "\\x1b]0;owned\\x07.wav"},
        {"a\nb\rc\td", "a\\x0ab\\x0dc\\x09d"},
        {std::string("nul\0here", 8), "nul\\x00here"},
        {"del\x7f", "del\\x7f"},
        // C1 controls as UTF-8 (CSI is U+009B), which terminals obey as ESC [.
        {"\xc2\x9b"
         "31m",
         "\\x9b31m"},
        {"\xc2\x80\xc2\x9f", "\\x80\\x9f"},
        // Printable text beyond ASCII stays as it is, U+00A0 and on.
        {"caf\xc3\xa9 \xc2\xa0\xe2\x99\xaa", "caf\xc3\xa9 \xc2\xa0\xe2\x99\xaa"},
        // A lone 0xC2 at the end, or before a byte that is no C1's.
        {"x\xc2", "x\xc2"},
        {"\xc2\xa9", "\xc2\xa9"},
    };
    for (const shown_case& c : cases) {
        EXPECT_EQ(shown_safely(c.given), c.shown) << c.shown;
        EXPECT_EQ(shown_safely(shown_safely(c.given)), c.shown) << "shown twice: " << c.shown;
    }
}

}  // namespace
