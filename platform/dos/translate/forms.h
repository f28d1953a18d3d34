// One function per form of MSP430 instruction, as each row of
// msp430_instructions.cpp names it: each places its operands, chooses its
// 8086 instructions and hands them to file_translator::finish.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_FORMS_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_FORMS_H

#include <stddef.h>

class file_translator;

void translate_mov(file_translator& t, size_t index);
void translate_add_or_sub(file_translator& t, size_t index);
void translate_with_carry(file_translator& t, size_t index);
void translate_cmp(file_translator& t, size_t index);
void translate_logic(file_translator& t, size_t index);
void translate_bic(file_translator& t, size_t index);
void translate_bis(file_translator& t, size_t index);
void translate_rotate(file_translator& t, size_t index);
void translate_sxt(file_translator& t, size_t index);
void translate_swpb(file_translator& t, size_t index);
void translate_push_or_pop(file_translator& t, size_t index);
void translate_call(file_translator& t, size_t index);
void translate_ret(file_translator& t, size_t index);
void translate_set_carry(file_translator& t, size_t index);
void translate_jump(file_translator& t, size_t index);

#endif
