// The translator's table of cases: MSP430 lines in, 8086 lines out, or a
// refusal with its reason.  Each input is one function `f` of a file that
// also defines the words x and y.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos/translate/msp430_to_8086.h"
#include "tests/support/case_name.h"

namespace {

struct translate_case {
    const char* name;
    std::vector<std::string> msp430;    // labels end in ':'
    std::vector<std::string> expected;  // the code after "f:", or empty when refused
    const char* refusal = "";           // part of the error, when refused
};

void PrintTo(const translate_case& c, std::ostream* out)
{
    *out << c.name;
}

std::string source_of(const std::vector<std::string>& body, const std::string& ident)
{
    std::string text = "\t.text\n\t.globl f\n\t.type f,@function\nf:\n";
    for (const std::string& line : body)
        text += (line.back() == ':' ? "" : "\t") + line + "\n";
    text += ".Lfunc_end0:\n\t.section .data\nx:\n\t.short 0\ny:\n\t.short 0\n";
    text += "\t.ident \"" + ident + "\"\n";
    return text;
}

std::vector<std::string> code_of(const std::string& nasm)
{
    std::vector<std::string> lines;
    std::istringstream in(nasm.substr(nasm.find("\nf:\n") + 4));
    std::string line;
    while (std::getline(in, line) && line != "section .data")
        lines.push_back(line.substr(line.find_first_not_of(' ')));
    return lines;
}

class translating : public testing::TestWithParam<translate_case> {};

TEST_P(translating, gives_the_8086_lines_or_the_reason)
{
    const translate_case& c = GetParam();
    translation result =
        translate_to_8086({{"f.s", source_of(c.msp430, pinned_clang_version)}}, "f");
    if (*c.refusal) {
        EXPECT_EQ(result.nasm, "");
        EXPECT_NE(result.error.find(c.refusal), std::string::npos) << result.error;
        EXPECT_EQ(result.error.find('\r'), std::string::npos)
            << "a raw carriage return in the message";
        // Where, and what to do.
        EXPECT_EQ(result.error.rfind("f.s:", 0), 0u) << result.error;
        EXPECT_NE(result.error.find(std::string("forms that ") + pinned_clang_version),
                  std::string::npos);
        EXPECT_NE(result.error.find("tests/dos/translate_test.cpp"), std::string::npos);
    } else {
        ASSERT_EQ(result.error, "");
        EXPECT_EQ(code_of(result.nasm), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    forms, translating,
    testing::Values(
        // r12 = DX, r13 = AX, r14 = CX, r15 = SI, r10 = BX, r11 = DI; the
        // MSP430's `op src, dst` is `op dst, src`.
        translate_case{"add_words", {"add r13, r12", "ret"}, {"add dx, ax", "ret"}},
        translate_case{"compare_swaps_operands",
                       {"cmp r13, r12", "jeq .LBB0_1", "mov r13, r12", ".LBB0_1:", "ret"},
                       {"cmp dx, ax", "je f1_LBB0_1", "mov dx, ax", "f1_LBB0_1:", "ret"}},
        // The carry rule: C after a compare is "no borrow", CF "borrow".
        translate_case{"carry_after_compare",
                       {"cmp #15, r12", "jhs .LBB0_1", "mov #14, r12", ".LBB0_1:", "ret"},
                       {"cmp dx, 15", "jnc f1_LBB0_1", "mov dx, 14", "f1_LBB0_1:", "ret"}},
        translate_case{"carry_after_compare_taken_when_lower",
                       {"cmp #1023, r12", "jlo .LBB0_1", "mov #1023, r12", ".LBB0_1:", "ret"},
                       {"cmp dx, 1023", "jc f1_LBB0_1", "mov dx, 1023", "f1_LBB0_1:", "ret"}},
        translate_case{"carry_after_add",
                       {"add r14, r12", "jhs .LBB0_1", "clr r12", ".LBB0_1:", "ret"},
                       {"add dx, cx", "jc f1_LBB0_1", "xor dx, dx", "f1_LBB0_1:", "ret"}},
        translate_case{"add_with_carry",
                       {"add r14, r12", "addc r15, r13", "ret"},
                       {"add dx, cx", "adc ax, si", "ret"}},
        translate_case{"subtract_with_borrow",
                       {"sub r14, r12", "subc r15, r13", "ret"},
                       {"sub dx, cx", "sbb ax, si", "ret"}},
        // The byte rule: the high byte is cleared where it is read later,
        // and only there.
        translate_case{"byte_result_read_later",
                       {"mov.b &x, r12", "ret"},
                       {"mov dl, byte [f1_x]", "mov dh, 0", "ret"}},
        translate_case{"byte_result_overwritten",
                       {"mov.b &x, r12", "mov.b r12, &y", "clr r12", "ret"},
                       {"mov dl, byte [f1_x]", "mov byte [f1_y], dl", "xor dx, dx", "ret"}},
        translate_case{
            "byte_constant_read_as_word", {"mov.b #200, r12", "ret"}, {"mov dx, 200", "ret"}},
        translate_case{
            "byte_shift_read_later", {"rra.b r12", "ret"}, {"sar dl, 1", "mov dh, 0", "ret"}},
        translate_case{"byte_extension_only", {"mov.b r12, r12", "ret"}, {"mov dh, 0", "ret"}},
        // inc and dec leave CF alone.
        translate_case{"inc_when_carry_unread", {"inc r12", "ret"}, {"inc dx", "ret"}},
        translate_case{"dec_when_carry_unread",
                       {"dec r12", "decd r13", "ret"},
                       {"dec dx", "dec ax", "dec ax", "ret"}},
        translate_case{"add_one_when_carry_read",
                       {"add #1, r12", "jhs .LBB0_1", "clr r12", ".LBB0_1:", "ret"},
                       {"add dx, 1", "jc f1_LBB0_1", "xor dx, dx", "f1_LBB0_1:", "ret"}},
        translate_case{"test_for_zero",
                       {"tst r12", "jeq .LBB0_1", "mov #1, r12", ".LBB0_1:", "ret"},
                       {"test dx, dx", "je f1_LBB0_1", "mov dx, 1", "f1_LBB0_1:", "ret"}},
        translate_case{"signed_jumps",
                       {"cmp r13, r12", "jl .LBB0_1", "jge .LBB0_1", "tst r14", "jn .LBB0_1",
                        "clr r12", ".LBB0_1:", "ret"},
                       {"cmp dx, ax", "jl f1_LBB0_1", "jge f1_LBB0_1", "test cx, cx",
                        "js f1_LBB0_1", "xor dx, dx", "f1_LBB0_1:", "ret"}},
        translate_case{"sign_extend",
                       {"sxt r12", "sxt r13", "ret"},
                       {"xchg ax, dx", "cbw", "xchg ax, dx", "cbw", "ret"}},
        translate_case{"swap_bytes",
                       {"swpb r14", "swpb r15", "ret"},
                       {"xchg cl, ch", "xchg ax, si", "xchg al, ah", "xchg ax, si", "ret"}},
        // clrc then rrc is a logical shift; rrc after an add takes its carry.
        translate_case{"shifts",
                       {"rra r12", "clrc", "rrc r13", "add r14, r14", "rrc r14", "ret"},
                       {"sar dx, 1", "shr ax, 1", "add cx, cx", "rcr cx, 1", "ret"}},
        translate_case{"bits_set_and_cleared",
                       {"bis #96, r12", "bic #3, r13", "bic r14, r15", "ret"},
                       {"or dx, 96", "and ax, 65532", "mov bp, cx", "not bp", "and si, bp", "ret"}},
        translate_case{"bits_cleared_memory_to_memory",
                       {"bic &x, &y", "ret"},
                       {"mov bp, word [f1_x]", "not bp", "and word [f1_y], bp", "ret"}},
        // bis leaves the flags, or sets them: kept around it when read.
        // bic leaves C as the compare left it; its 8086 and does not.
        translate_case{"bits_cleared_before_a_carry_test",
                       {"cmp r13, r12", "bic #1, r14", "jhs .LBB0_1", "clr r12", ".LBB0_1:", "ret"},
                       {"cmp dx, ax", "pushf", "and cx, 65534", "popf", "jnc f1_LBB0_1",
                        "xor dx, dx", "f1_LBB0_1:", "ret"}},
        translate_case{"bits_set_between_compare_and_jump",
                       {"cmp r13, r12", "bis #1, r14", "jeq .LBB0_1", "clr r12", ".LBB0_1:", "ret"},
                       {"cmp dx, ax", "pushf", "or cx, 1", "popf", "je f1_LBB0_1", "xor dx, dx",
                        "f1_LBB0_1:", "ret"}},
        // BP stands in as the base for DX, AX, CX and the stack pointer.
        translate_case{"base_without_index_register",
                       {"mov 2(r12), r14", "mov.b -2(r13), r14", "ret"},
                       {"mov bp, dx", "mov cx, word [bp+2]", "mov bp, ax", "mov cl, byte [bp+-2]",
                        "mov ch, 0", "ret"}},
        translate_case{
            "stack_operand",
            {"mov 2(r1), r12", "add 4(r1), r12", "ret"},
            {"mov bp, sp", "mov dx, word [bp+2]", "mov bp, sp", "add dx, word [bp+4]", "ret"}},
        translate_case{"local_frame",
                       {"sub #12, r1", "mov r1, r14", "add #12, r1", "ret"},
                       {"sub sp, 12", "mov cx, sp", "add sp, 12", "ret"}},
        translate_case{"post_increment_flags_unread",
                       {"add.b @r15+, r14", "add @r12+, r13", "ret"},
                       {"add cl, byte [si]", "inc si", "mov ch, 0", "mov bp, dx",
                        "add ax, word [bp]", "lea dx, [bp+2]", "ret"}},
        translate_case{
            "post_increment_flags_read",
            {"clr r14", "add.b @r15+, r14", "jeq .LBB0_1", "mov #1, r12", ".LBB0_1:", "ret"},
            {"xor cx, cx", "add cl, byte [si]", "lea si, [si+1]", "mov ch, 0", "je f1_LBB0_1",
             "mov dx, 1", "f1_LBB0_1:", "ret"}},
        // A byte of SI or DI through BX, exchanged for the instruction.
        translate_case{"byte_register_stand_in",
                       {"mov.b 0(r11), r15", "mov.b r15, 0(r14)", "ret"},
                       {"xchg bx, si", "mov bl, byte [di]", "mov bh, 0", "xchg bx, si",
                        "xchg bx, si", "mov bp, cx", "mov byte [bp], bl", "xchg bx, si", "ret"}},
        translate_case{"register_in_memory",
                       {"push r4", "mov r12, r4", "mov.b @r4+, r13", "mov r4, &x", "pop r4", "ret"},
                       {"push word [msp430_r4]", "mov word [msp430_r4], dx",
                        "mov bp, word [msp430_r4]", "mov al, byte [bp]", "lea bp, [bp+1]",
                        "mov word [msp430_r4], bp", "mov ah, 0", "xchg bx, word [msp430_r4]",
                        "mov word [f1_x], bx", "xchg bx, word [msp430_r4]", "pop word [msp430_r4]",
                        "ret"}},
        translate_case{"memory_to_memory",
                       {"mov &x, &y", "add 2(r10), 0(r11)", "ret"},
                       {"mov bp, word [f1_x]", "mov word [f1_y], bp", "mov bp, word [bx+2]",
                        "add word [di], bp", "ret"}},
        // The status register as a value, its C turned to the MSP430's sense.
        translate_case{"status_register_as_carry",
                       {"cmp r13, r12", "mov #1, r12", "bic r2, r12", "ret"},
                       {"cmp dx, ax", "mov dx, 1", "cmc", "call msp430_status_word", "cmc",
                        "not bp", "and dx, bp", "ret", "%include \"status_word.asm\""}},
        translate_case{"status_register_read",
                       {"cmp r13, r12", "mov r2, r12", "and #1, r12", "ret"},
                       {"cmp dx, ax", "cmc", "call msp430_status_word", "cmc", "mov dx, bp",
                        "and dx, 1", "ret", "%include \"status_word.asm\""}},
        // ... into memory as well; not as a byte, nor where BP is the base.
        translate_case{"status_register_into_memory",
                       {"cmp r13, r12", "mov r2, &x", "ret"},
                       {"cmp dx, ax", "cmc", "call msp430_status_word", "cmc",
                        "mov word [f1_x], bp", "ret", "%include \"status_word.asm\""}},
        translate_case{"status_register_as_a_byte",
                       {"cmp r13, r12", "mov.b r2, r12", "ret"},
                       {},
                       "f.s:6: the status register read as a byte"},
        translate_case{"status_register_into_a_word_through_bp",
                       {"cmp r13, r12", "mov r2, 2(r12)", "ret"},
                       {},
                       "f.s:6: two operands that both need BP as their base"},
        // Services: in line with the constants loaded for them, in line
        // when called once, else one shared copy.
        translate_case{"service_with_constants",
                       {"mov #192, r12", "mov #144, r13", "call #_Z10write_portth", "ret"},
                       {"write_port 192, 144", "ret"}},
        translate_case{"service_called_once",
                       {"call #_Z12teletype_outhhh", "ret"},
                       {"teletype_out dl, al, cl", "ret"}},
        translate_case{"service_called_twice",
                       {"call #_Z14pause_for_nopsh", "call #_Z14pause_for_nopsh", "ret"},
                       {"call _Z14pause_for_nopsh", "call _Z14pause_for_nopsh", "ret",
                        "_Z14pause_for_nopsh:", "pause_for_nops dl", "ret"}},
        // push of a constant needs a 186.
        translate_case{"call_and_push_constant",
                       {"push #5", "call #f", "ret"},
                       {"mov bp, 5", "push bp", "call f", "ret"}},

        translate_case{"unknown_instruction",
                       {"dadd r12, r13", "ret"},
                       {},
                       "f.s:5: unknown instruction 'dadd'"},
        translate_case{
            "unknown_directive", {".weak f", "ret"}, {}, "f.s:5: unknown directive .weak"},
        translate_case{"unknown_section",
                       {".section .mydata,\"aw\",@progbits"},
                       {},
                       "unknown section .mydata"},
        translate_case{"global_constructors",
                       {".section .init_array,\"aw\",@init_array", ".short f"},
                       {},
                       "global constructors"},
        translate_case{"runtime_helper",
                       {"call #__mspabi_mpyi", "ret"},
                       {},
                       "a call to __mspabi_mpyi, which no input defines: a runtime helper"},
        translate_case{"indirect_jump", {"mov r12, r0"}, {}, "an indirect jump"},
        translate_case{
            "byte_push", {"push.b r12", "call #f", "ret"}, {}, "f.s:5: a byte push or pop"},
        translate_case{"indirect_call", {"call r12", "ret"}, {}, "an indirect call"},
        // The flags: and sets C to "not zero", the 8086 clears CF; cbw
        // sets nothing, where sxt sets Z; nothing is known after a label.
        translate_case{"carry_not_reproduced",
                       {"and r13, r12", "jhs .LBB0_1", "clr r12", ".LBB0_1:", "ret"},
                       {},
                       "f.s:6: 'jhs .LBB0_1' reads the flag(s) C"},
        translate_case{"carry_of_and_after_a_compare",
                       {"cmp r13, r12", "and #1, r14", "jhs .LBB0_1", "clr r12", ".LBB0_1:", "ret"},
                       {},
                       "f.s:7: 'jhs .LBB0_1' reads the flag(s) C"},
        // xor sets V after two negative operands, the 8086 clears OF.
        translate_case{"overflow_of_xor_not_reproduced",
                       {"xor r13, r12", "jl .LBB0_1", ".LBB0_1:", "ret"},
                       {},
                       "f.s:6: 'jl .LBB0_1' reads the flag(s) V"},
        translate_case{"zero_not_reproduced",
                       {"sxt r12", "jeq .LBB0_1", "clr r12", ".LBB0_1:", "ret"},
                       {},
                       "'jeq .LBB0_1' reads the flag(s) Z"},
        translate_case{"flags_across_a_label",
                       {"cmp r13, r12", ".LBB0_1:", "jeq .LBB0_1", "ret"},
                       {},
                       "f.s:7: 'jeq .LBB0_1' reads the flag(s) Z"},
        translate_case{"two_registers_without_byte_halves",
                       {"mov.b r11, r15", "ret"},
                       {},
                       "a byte operation between two registers without byte halves"},
        translate_case{"constant_generator_as_register",
                       {"mov r3, r12", "ret"},
                       {},
                       "r3 used as a general register"},
        translate_case{"byte_form_that_does_not_exist",
                       {"sxt.b r12", "ret"},
                       {},
                       "f.s:5: 'sxt.b', which has no byte form"},
        // What nasm would take and change: values wider than 16 bits.
        translate_case{"constant_outside_16_bits",
                       {"mov #70000, r12", "ret"},
                       {},
                       "f.s:5: the constant in '#70000' does not fit in 16 bits"},
        translate_case{"constant_below_16_bits",
                       {"mov #-32769, r12", "ret"},
                       {},
                       "the constant in '#-32769' does not fit in 16 bits"},
        translate_case{"displacement_outside_16_bits",
                       {"mov 70000(r12), r13", "ret"},
                       {},
                       "f.s:5: the displacement in '70000(r12)' does not fit in 16 bits"},
        translate_case{"address_offset_outside_16_bits",
                       {"mov &x+65536, r13", "ret"},
                       {},
                       "the address in '&x+65536' does not fit in 16 bits"},
        translate_case{"byte_value_out_of_range",
                       {"ret", ".section .rodata,\"a\",@progbits", ".byte 256"},
                       {},
                       "f.s:7: the value 256 does not fit in a .byte"},
        translate_case{"short_value_out_of_range",
                       {"ret", ".section .rodata,\"a\",@progbits", ".short 70000"},
                       {},
                       "f.s:7: the value 70000 does not fit in a .short"},
        translate_case{"another_clang",
                       {"ret", ".ident \"clang version 19.1.0\""},
                       {},
                       "f.s:6: made by clang version 19.1.0, not by Debian clang version 14.0.6"},
        translate_case{"label_defined_twice",
                       {"jmp .LBB0_1", ".LBB0_1:", "ret", ".LBB0_1:", "ret"},
                       {},
                       "f.s:8: the label .LBB0_1 is defined twice (first on line 6)"},
        translate_case{"crlf_line_ends", {"ret\r"}, {}, "f.s:5: CRLF line ends"},
        // Operand forms clang's own assembler refuses (each checked with
        // clang --target=msp430 -c): refused here, never translated.
        translate_case{"jump_to_an_indexed_label",
                       {"cmp r13, r12", "jeq .LBB0_1(r12)", ".LBB0_1:", "ret"},
                       {},
                       "f.s:6: 'jeq' takes no operand of the form '.LBB0_1(r12)'"},
        translate_case{"jump_to_a_label_off_the_stack",
                       {"cmp r13, r12", "jne .LBB0_1(sp)", ".LBB0_1:", "ret"},
                       {},
                       "f.s:6: 'jne' takes no operand of the form '.LBB0_1(sp)'"},
        translate_case{"jump_to_an_immediate",
                       {"jmp #.LBB0_1", ".LBB0_1:", "ret"},
                       {},
                       "f.s:5: 'jmp' takes no operand of the form '#.LBB0_1'"},
        translate_case{"jump_to_an_absolute",
                       {"jmp &.LBB0_1", ".LBB0_1:", "ret"},
                       {},
                       "f.s:5: 'jmp' takes no operand of the form '&.LBB0_1'"},
        translate_case{"jump_alias_to_an_immediate",
                       {"tst r12", "jnz #.LBB0_1", ".LBB0_1:", "ret"},
                       {},
                       "f.s:6: 'jnz' takes no operand of the form '#.LBB0_1'"},
        translate_case{"trailing_comma",
                       {"mov r13, r12,", "ret"},
                       {},
                       "f.s:5: an empty operand in 'r13, r12,'"},
        translate_case{"trailing_comma_after_a_jump",
                       {"jmp .LBB0_1 ,", ".LBB0_1:", "ret"},
                       {},
                       "f.s:5: an empty operand in '.LBB0_1 ,'"},
        translate_case{"empty_operand_between_commas",
                       {"mov r13,, r12", "ret"},
                       {},
                       "f.s:5: an empty operand in 'r13,, r12'"},
        translate_case{"post_increment_destination",
                       {"mov r13, @r12+", "ret"},
                       {},
                       "f.s:5: 'mov' takes no operand of the form '@r12+'"},
        translate_case{"pop_into_memory",
                       {"pop @r12", "ret"},
                       {},
                       "f.s:5: 'pop' takes no operand of the form '@r12'"},
        translate_case{"push_from_memory",
                       {"push 2(r12)", "call #f", "ret"},
                       {},
                       "f.s:5: 'push' takes no operand of the form '2(r12)'"},
        translate_case{"alias_of_an_indirect_operand",
                       {"inc @r12", "ret"},
                       {},
                       "f.s:5: 'inc' takes no operand of the form '@r12'"},
        translate_case{"symbol_and_number_without_a_sign",
                       {"mov #x 2, r12", "ret"},
                       {},
                       "f.s:5: cannot read the value 'x 2'"},
        translate_case{"data_symbol_and_number_without_a_sign",
                       {"ret", ".section .rodata,\"a\",@progbits", ".short x 2"},
                       {},
                       "f.s:7: cannot read the value 'x 2'"},
        // What they take, each as clang takes it.
        translate_case{"operand_forms_clang_takes",
                       {"mov r13, @r12", "push #5", "rra @r15+", "inc 2(r12)", "mov #x +2, r12",
                        "call #f", "ret"},
                       {"mov bp, dx", "mov word [bp], ax", "mov bp, 5", "push bp",
                        "sar word [si], 1", "inc si", "inc si", "mov bp, dx", "inc word [bp+2]",
                        "mov dx, f1_x+2", "call f", "ret"}},
        // The code after a function is not the function's.
        translate_case{
            "function_falls_off_its_end",
            {"mov r13, r12"},
            {},
            "f.s:5: the function's code runs past its end ('mov r13, r12' can fall through"},
        translate_case{"function_ends_at_a_label",
                       {"tst r12", "jeq .LBB0_1", "ret", ".LBB0_1:"},
                       {},
                       "f.s:8: the function's code runs past its end ('.LBB0_1:'"},
        translate_case{"function_ends_in_a_call_that_returns",
                       {"call #f"},
                       {},
                       "f.s:5: the function's code runs past its end"},
        translate_case{"function_ends_by_ending_the_program",
                       {"call #_Z12exit_programh"},
                       {"exit_program dl"}}),
    case_name());

TEST(translating, names_the_clang_a_refused_file_came_from)
{
    translation result = translate_to_8086(
        {{"new.s", source_of({"dadd r12, r13", "ret"}, "clang version 19.1.0")}}, "f");
    EXPECT_NE(result.error.find("(this file is from clang version 19.1.0)"), std::string::npos)
        << result.error;
}

TEST(translating, puts_the_entry_first_and_the_data_after_the_code)
{
    std::string first = "\t.text\n\t.globl g\n\t.type g,@function\ng:\n\tret\n.Lfunc_end0:\n"
                        "\t.globl f\n\t.type f,@function\nf:\n\tcall #g\n\tret\n.Lfunc_end1:\n"
                        "\t.local counter\n\t.comm counter,2,1\n";
    std::string second = "\t.section .rodata,\"a\",@progbits\ntable:\n\t.byte 1\n\t.short 258\n"
                         "\t.ascii \"\\237$\"\n";
    translation result = translate_to_8086({{"a.s", first}, {"b.s", second}}, "f");
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.nasm.substr(result.nasm.find("section .text\n")),
              "section .text\nf:\n    call g\n    ret\ng:\n    ret\nsection .data\n"
              "f1_counter:\n    times 2 db 0\nf2_table:\n    db 1\n    dw 258\n    db 159,36\n");
}

}  // namespace
