#include "platform/linux/errors.h"

#include <stdio.h>
#include <stdlib.h>

void tell_user(const std::string& line)
{
    fprintf(stderr, "veldran: %s\n", line.c_str());
}

void fail_start(const std::string& problem)
{
    tell_user(problem);
    exit(static_cast<int>(exit_status::bad_start));
}

void write_failures::tell_each() const
{
    for (const std::string& line : lines_)
        tell_user(line);
    fflush(stderr);
}
