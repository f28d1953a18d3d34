// What the text screen must hold while the keyboard runs: the help screen,
// with the octave indicator showing the given text ("+0", "-3", ...).
#ifndef VELDRAN_TESTS_HELP_SCREEN_H
#define VELDRAN_TESTS_HELP_SCREEN_H

#include <string>
#include <vector>

// All 25 rows, trailing spaces removed.
inline std::vector<std::string> expected_screen_rows(const std::string& indicator)
{
    std::vector<std::string> rows = {
        "",
        "  VELDRAN",
        "  ===================================",
        "",
        "   [W][E]       [T][Y][U]   <- sharps",
        "  [A][S][D][F][G][H][J][K][L]",
        "   C  D  E  F  G  A  B  c  d",
        "",
        "  Octave: " + indicator + "   (Z/X to shift)",
        "  SPACE = silence     ESC = quit",
    };
    rows.resize(25);
    return rows;
}

#endif
