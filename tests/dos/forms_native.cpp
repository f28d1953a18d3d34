// The two services report_forms uses, for the native build of the
// differential test: DOS's string output to standard output, and the end
// of the program.
#include <stdio.h>
#include <stdlib.h>

#include "platform/platform.h"
#include "tests/dos/forms.h"

void print_dollar_string(const char* text)
{
    while (*text != '$')
        putchar(*text++);
}

void exit_program(uint8_t return_code)
{
    fflush(stdout);
    exit(ferror(stdout) ? 1 : return_code);
}

int main()
{
    report_forms();
}
