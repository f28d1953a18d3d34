#include "tests/support/help_screen.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>

namespace {

const size_t screen_rows = 25;

// A picture that cannot be read fails every test that compares with it,
// loudly, rather than comparing with nothing.
[[noreturn]] void bad_picture(const std::string& what)
{
    fprintf(stderr, "%s: %s\n", VELDRAN_HELP_SCREEN, what.c_str());
    abort();
}

const std::vector<std::string>& picture()
{
    static const std::vector<std::string> rows = [] {
        std::ifstream in(VELDRAN_HELP_SCREEN);
        if (!in)
            bad_picture("cannot be read");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        if (lines.size() > screen_rows)
            bad_picture("more lines than the screen has rows");
        lines.resize(screen_rows);
        if (lines[indicator_row].size() < indicator_column + 2u ||
            lines[indicator_row].compare(indicator_column, 2, "+0") != 0)
            bad_picture("row 8 does not show the indicator +0 at column 10");
        return lines;
    }();
    return rows;
}

}  // namespace

std::vector<std::string> expected_screen_rows(const std::string& indicator)
{
    std::vector<std::string> rows = picture();
    rows[indicator_row].replace(indicator_column, 2, indicator);
    return rows;
}
