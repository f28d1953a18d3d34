// clang's MSP430 assembly, read into what the translation works on: each
// file's code as labels and instructions (each tied to its row of the
// instruction set it is given), its data as nasm lines, and its names.  What it
// cannot read exactly it refuses, with the line and the reason.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_MSP430_ASSEMBLY_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_MSP430_ASSEMBLY_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/translate/msp430_instructions.h"
#include "platform/dos/translate/translator_errors.h"

struct operand {
    operand_kind kind = operand_kind::reg;
    int reg = -1;        // register, or base register
    std::string symbol;  // immediate, absolute, indexed displacement, label
    long offset = 0;     // within 16 bits, signed or not

    bool in_memory() const
    {
        return kind == operand_kind::absolute || kind == operand_kind::indexed ||
               kind == operand_kind::indirect || kind == operand_kind::post_increment;
    }
    bool uses_base() const
    {
        return kind == operand_kind::indexed || kind == operand_kind::indirect ||
               kind == operand_kind::post_increment;
    }
    bool is_constant() const { return kind == operand_kind::immediate && symbol.empty(); }
};

// A label or an instruction (aliases spelled out as what they stand for).
struct item {
    int line = 0;
    std::string text;
    bool is_label = false;
    std::string label;
    bool function_start = false;
    bool function_end = false;
    const instruction_row* row = nullptr;  // instructions only
    bool byte = false;
    std::vector<operand> operands;

    bool is(instruction_kind kind) const { return !is_label && row->kind == kind; }
};

struct source_file {
    int number = 0;
    std::string name;
    std::vector<item> code;
    std::vector<std::string> data;  // nasm lines, section .data
    std::set<std::string> globals;
    std::set<std::string> defined;
    std::set<std::string> functions;
    std::map<std::string, size_t> label_at;  // code label -> index in code

    // A symbol of this file alone, made unique among all the files.
    std::string rename(const std::string& symbol) const;
    // The operand's symbol (renamed) and offset, or its number, for nasm.
    std::string value_text(const operand& o) const;
    // An immediate: its value, a number cut to the operation's width.
    std::string constant_text(const operand& o, bool byte) const;
};

// number: the file's place among the inputs, for its local names;
// instructions: the rows its mnemonics are looked up in.
source_file parse_source(int number, const std::string& name, const std::string& text,
                         const instruction_set& instructions);

#endif
