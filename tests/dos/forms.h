// Small functions in the forms the keyboard program does not use (yet):
// 8-, 16- and 32-bit arithmetic and compares, branches on them, shifts,
// loops over bytes and words, a local
// array, arguments on the stack, a zeroed global.  Built natively and
// through the 8086 route, they must give the same results.
#ifndef VELDRAN_TESTS_DOS_FORMS_H
#define VELDRAN_TESTS_DOS_FORMS_H

#include <stdint.h>

uint8_t add8(uint8_t a, uint8_t b);
int8_t sub8(int8_t a, int8_t b);
uint16_t add16(uint16_t a, uint16_t b);
uint16_t sub16(uint16_t a, uint16_t b);
uint32_t add32(uint32_t a, uint32_t b);
uint32_t sub32(uint32_t a, uint32_t b);
bool less_u8(uint8_t a, uint8_t b);
bool less_s8(int8_t a, int8_t b);
bool less_u16(uint16_t a, uint16_t b);
bool less_s16(int16_t a, int16_t b);
bool at_least_u16(uint16_t a, uint16_t b);
bool greater_s16(int16_t a, int16_t b);
bool less_u32(uint32_t a, uint32_t b);
bool less_s32(int32_t a, int32_t b);
uint8_t smaller_u8(uint8_t a, uint8_t b);
uint16_t smaller_u16(uint16_t a, uint16_t b);
int16_t larger_s16(int16_t a, int16_t b);
uint16_t clamp_u16(uint16_t a);
uint8_t shift_right_u8(uint8_t a);
int8_t shift_right_s8(int8_t a);
uint16_t shift_right_u16(uint16_t a);
int16_t shift_right_s16(int16_t a);
uint16_t shift_left_u16(uint16_t a);
uint32_t shift_left_u32(uint32_t a);
uint32_t shift_right_u32(uint32_t a);
uint8_t sum_bytes(const uint8_t* bytes, uint8_t count);
uint16_t count_below(const uint16_t* values, uint8_t count, uint16_t limit);
uint16_t copy_string(char* to, const char* from);
uint16_t mix_local_array(uint16_t seed);
uint16_t alternate_sum(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e, uint16_t f);
uint16_t count_up();

// Prints every function's results over a table of inputs, a line each,
// in hexadecimal, and ends the program.
[[noreturn]] void report_forms();

#endif
