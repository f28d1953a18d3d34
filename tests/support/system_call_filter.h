// A seccomp filter that makes one system call fail, for a test's child to
// install on itself just before exec (child_setup::before_exec): the fault
// then reaches veldran exactly where the kernel would give it.
#ifndef VELDRAN_TESTS_SYSTEM_CALL_FILTER_H
#define VELDRAN_TESTS_SYSTEM_CALL_FILTER_H

#include <stdint.h>

enum class argument_match {
    equals,       // the argument is `value`
    any_bit_set,  // the argument has one of `value`'s bits set
};

// Calls `number` whose argument `argument` (0 to 5; its low 32 bits, on a
// little-endian machine) matches `value` get `action` (SECCOMP_RET_ERRNO |
// an errno, SECCOMP_RET_TRAP, ...); every other call runs.  Allocates
// nothing, so it is safe between fork and exec; a filter the kernel refuses
// ends the child with status 126 rather than run veldran unfiltered.
void filter_system_call(int number, int argument, argument_match match, uint32_t value,
                        uint32_t action);

#endif
