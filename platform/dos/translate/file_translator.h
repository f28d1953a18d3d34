// The translation of one file, instruction by instruction: what it knows
// of the flags at each point, where operands go, and the one place where an
// instruction's 8086 code is put out (finish), which applies the flag rule
// and the byte rule for every form.  The forms themselves are forms.cpp.
#ifndef VELDRAN_PLATFORM_DOS_TRANSLATE_FILE_TRANSLATOR_H
#define VELDRAN_PLATFORM_DOS_TRANSLATE_FILE_TRANSLATOR_H

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/translate/msp430_assembly.h"
#include "platform/dos/translate/register_map.h"
#include "platform/dos/translate/service_placement.h"
#include "platform/dos/translate/x86_code.h"

// What the translator knows of the MSP430 flags at a point of the 8086 code.
struct flag_state {
    carry_sense carry = carry_sense::unknown;
    unsigned valid = 0;  // Z, N, V (and C when carry is known)

    void forget() { *this = flag_state(); }
    unsigned known() const
    {
        return valid | (carry != carry_sense::unknown ? unsigned{flag_c} : 0u);
    }
};

// An instruction's operands placed for the 8086: what must come before and
// after the main instructions, and a register exchanged for the length of
// the instruction.
struct placing {
    // First of all: instructions that together leave every flag as it was
    // (the status register read as a value, into BP).
    std::vector<x86_instruction> flags_kept;
    std::vector<x86_instruction> before, after;
    x86_instruction restore{x86_op::xchg};  // the exchange back, last of all, when operands are set
    bool scratch_taken = false;
    int swapped_msp430 = -1;                  // the register without a byte half ...
    const register_home* stand_in = nullptr;  // ... and the byte register that stands in for it
};

struct function_code {
    std::string name;  // empty for code before the first function
    std::vector<std::string> lines;
};

class file_translator {
public:
    // service_calls: how often each service is called in all the files;
    // defined_anywhere: the global symbols some file defines.
    file_translator(const source_file& file, const std::map<std::string, int>& service_calls,
                    const std::set<std::string>& defined_anywhere);

    void run();

    std::vector<function_code> functions;
    std::set<std::string> shared_services;  // called out of line
    bool reads_status = false;
    std::set<int> memory_registers;  // r4..r9 used

    // For the forms.
    const source_file& file;
    flag_state flags;

    const item& at(size_t index) const { return file.code[index]; }
    unsigned flags_live(size_t index) const;
    bool high_byte_live(size_t index, int reg) const;
    bool is_defined(const std::string& symbol) const;
    const service_placement& placement_of(size_t index) const
    {
        return service_placements_.at(index);
    }

    const register_home& home(int line, int reg);
    x86_operand register_name(int line, int reg, bool byte, const placing& p);
    // The operand as the 8086 names it, with what it needs before and after
    // in p.  The status register is read as a value into BP.
    x86_operand place(const item& it, const operand& o, bool byte, placing& p, unsigned flags_live);
    // A register the instruction cannot use as it stands, exchanged for one
    // it does not name; refuses what has no stand-in.
    void stand_in_for_registers(const item& it, placing& p);

    void emit(const x86_instruction& instruction);
    // Puts out flags_kept + before + main + after and works out the flags afterwards.
    // `produces` are the MSP430 flags the main instructions compute as the
    // MSP430 instruction does (C in its row's sense); the row says which it
    // writes.  Flags the instruction leaves alone but the 8086 code changes
    // are saved around it where a later instruction reads them.  A byte
    // result into a register gets its high byte cleared where it is read
    // later, unless `whole_register` (the form wrote all of it).
    void finish(size_t index, placing p, const std::vector<x86_instruction>& main,
                unsigned produces, bool whole_register = false);
    void require_flags(const item& it, unsigned needed) const;

private:
    x86_operand read_status_register(const item& it, bool byte, placing& p);

    const std::map<std::string, int>& service_calls_;
    const std::set<std::string>& defined_anywhere_;
    std::set<size_t> deleted_;  // constant loads folded into a service in line
    std::map<size_t, service_placement> service_placements_;
};

#endif
