// How the translator fails, below every other part of it: a refusal of
// input it cannot translate exactly, and a fault of its own.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_TRANSLATOR_ERRORS_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_TRANSLATOR_ERRORS_H

#include <stdexcept>
#include <string>

// The forms were taken from this compiler's output; a file whose .ident
// names another is refused, as it may use forms the table does not have.
inline constexpr char pinned_clang_version[] = "Debian clang version 14.0.6";

// Thrown by whatever finds input it cannot translate exactly.
struct refusal {
    int line;
    std::string reason;
};

[[noreturn]] inline void refuse(int line, const std::string& reason)
{
    throw refusal{line, reason};
}

// A fault of the translator, not of its input: an internal check failed
// (what() is "file:line: what failed", the line it was translating).
struct translator_bug : std::logic_error {
    using std::logic_error::logic_error;
};

#endif
