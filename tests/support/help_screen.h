// What the text screen must hold while the keyboard runs: the help screen,
// with the octave indicator showing the given text ("+0", "-3", ...).
//
// The picture is tests/support/help_screen.txt, written out by hand rather
// than taken from the program, and read by these tests and terminal_test.sh
// alike: the screen at start, one line per row from row 0, trailing spaces
// removed; rows past its last line are blank.
#ifndef VELDRAN_TESTS_HELP_SCREEN_H
#define VELDRAN_TESTS_HELP_SCREEN_H

#include <string>
#include <vector>

// Where the indicator's two characters sit; the cursor waits just past them
// and the space that follows.
const int indicator_row = 8;
const int indicator_column = 10;

// All 25 rows, trailing spaces removed.
std::vector<std::string> expected_screen_rows(const std::string& indicator);

#endif
