// One-line messages for the person at the machine (playing silently,
// recordings, ...).  By default they go to standard error; the terminal
// front end shows them on its screen instead while it holds the terminal.
#ifndef VELDRAN_PLATFORM_LINUX_NOTICES_H
#define VELDRAN_PLATFORM_LINUX_NOTICES_H

void host_notice(const char* line);

// Null puts standard error back.
void set_notice_sink(void (*sink)(const char* line));

#endif
