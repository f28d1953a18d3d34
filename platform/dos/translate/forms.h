// One function per form of MSP430 instruction, as the rows of
// instruction_table.cpp name them: each places its operands and hands the
// 8086 operation its row carries (emits, and alternative where the form
// has a second) to file_translator::finish, with the flags the row says
// that operation leaves as the MSP430 would.  A form never asks which
// instruction it translates; what differs between its rows is row data.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_FORMS_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_FORMS_H

#include <stddef.h>

class file_translator;

void translate_mov(file_translator& t, size_t index);
// add, sub: the operation, or its step by one where C is not read.
void translate_arithmetic(file_translator& t, size_t index);
// addc, subc: C turned to the operation's sense first.
void translate_with_carry(file_translator& t, size_t index);
void translate_compare(file_translator& t, size_t index);
// and, bit, xor, bis: the operation alone.
void translate_logic(file_translator& t, size_t index);
// bic: the operation with the source inverted.
void translate_with_inverted_source(file_translator& t, size_t index);
// rra, rrc, clrc+rrc: by one; C turned to the MSP430's sense where read.
void translate_shift(file_translator& t, size_t index);
void translate_sxt(file_translator& t, size_t index);
void translate_swpb(file_translator& t, size_t index);
void translate_push_or_pop(file_translator& t, size_t index);
void translate_call(file_translator& t, size_t index);
void translate_ret(file_translator& t, size_t index);
// clrc, setc.
void translate_carry_flag(file_translator& t, size_t index);
void translate_jump(file_translator& t, size_t index);

#endif
