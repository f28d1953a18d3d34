#include "platform/linux/notices.h"

#include <stdio.h>

namespace {

void notice_to_stderr(const char* line)
{
    fprintf(stderr, "veldran: %s\n", line);
}

void (*notice_sink)(const char*) = notice_to_stderr;

}  // namespace

void host_notice(const char* line)
{
    notice_sink(line);
}

void set_notice_sink(void (*sink)(const char* line))
{
    notice_sink = sink ? sink : notice_to_stderr;
}
