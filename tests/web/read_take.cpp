// The C++ reader of takes over fragments that the page's tests hand it: one
// fragment a line on standard input, in hex (any byte may be in a fragment
// under test, a newline too), and for each a line on standard output: null
// when it holds no take, else its keys as JSON, [[code, ms], ...].
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "takes/take_link.h"

namespace {

int hex_digit(char digit)
{
    const char* digits = "0123456789abcdef";
    const char* found = digit ? strchr(digits, digit) : nullptr;
    return found ? static_cast<int>(found - digits) : -1;
}

}  // namespace

int main()
{
    std::vector<take_key> keys(most_take_keys);
    std::string line;
    for (int character; (character = getchar()) != EOF;) {
        if (character != '\n') {
            line += static_cast<char>(character);
            continue;
        }
        std::string fragment;
        for (size_t at = 0; at + 1 < line.size(); at += 2) {
            int high = hex_digit(line[at]), low = hex_digit(line[at + 1]);
            if (high < 0 || low < 0) {
                fprintf(stderr, "read_take: not hex: %s\n", line.c_str());
                return 2;
            }
            fragment += static_cast<char>(high * 16 + low);
        }
        line.clear();
        size_t count = read_take(fragment.data(), fragment.size(), keys.data());
        if (count == 0) {
            puts("null");
            continue;
        }
        std::string json = "[";
        for (size_t index = 0; index < count; ++index)
            json += (index ? ",[" : "[") + std::to_string(keys[index].code) + "," +
                    std::to_string(keys[index].time_ms) + "]";
        puts((json + "]").c_str());
    }
    return 0;
}
