#include "platform/platform.h"
#include "tests/dos/forms.h"

namespace {

const uint8_t bytes[] = {0, 1, 0x7F, 0x80, 0xFE, 0xFF};
const uint16_t words[] = {0, 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0x8001, 0xFFFF};
const uint32_t longs[] = {0, 1, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x12345678};
const char text[] = "PCjr";

char line[120];
uint8_t used;

void put_word(uint16_t value)
{
    for (uint8_t digit = 0; digit < 4; ++digit) {
        uint8_t nibble = static_cast<uint8_t>(value >> 12);
        line[used++] = static_cast<char>(nibble < 10 ? '0' + nibble : 'A' - 10 + nibble);
        value = static_cast<uint16_t>(value << 4);
    }
    line[used++] = ' ';
}

void put_long(uint32_t value)
{
    put_word(static_cast<uint16_t>(value >> 16));
    put_word(static_cast<uint16_t>(value));
}

void end_line()
{
    line[used++] = '\r';
    line[used++] = '\n';
    line[used] = '$';
    print_dollar_string(line);
    used = 0;
}

}  // namespace

void report_forms()
{
    for (uint8_t a : bytes) {
        for (uint8_t b : bytes) {
            put_word(a);
            put_word(b);
            put_word(add8(a, b));
            put_word(static_cast<uint16_t>(sub8(static_cast<int8_t>(a), static_cast<int8_t>(b))));
            put_word(less_u8(a, b));
            put_word(less_s8(static_cast<int8_t>(a), static_cast<int8_t>(b)));
            put_word(smaller_u8(a, b));
            end_line();
        }
        put_word(shift_right_u8(a));
        put_word(static_cast<uint16_t>(shift_right_s8(static_cast<int8_t>(a))));
        end_line();
    }
    for (uint16_t a : words) {
        for (uint16_t b : words) {
            put_word(a);
            put_word(b);
            put_word(add16(a, b));
            put_word(sub16(a, b));
            put_word(less_u16(a, b));
            put_word(less_s16(static_cast<int16_t>(a), static_cast<int16_t>(b)));
            put_word(at_least_u16(a, b));
            put_word(greater_s16(static_cast<int16_t>(a), static_cast<int16_t>(b)));
            put_word(smaller_u16(a, b));
            put_word(static_cast<uint16_t>(
                larger_s16(static_cast<int16_t>(a), static_cast<int16_t>(b))));
            end_line();
        }
        put_word(shift_right_u16(a));
        put_word(static_cast<uint16_t>(shift_right_s16(static_cast<int16_t>(a))));
        put_word(shift_left_u16(a));
        put_word(mix_local_array(a));
        put_word(clamp_u16(a));
        end_line();
    }
    for (uint32_t a : longs) {
        for (uint32_t b : longs) {
            put_long(a);
            put_long(b);
            put_long(add32(a, b));
            put_long(sub32(a, b));
            put_word(less_u32(a, b));
            put_word(less_s32(static_cast<int32_t>(a), static_cast<int32_t>(b)));
            end_line();
        }
        put_long(shift_left_u32(a));
        put_long(shift_right_u32(a));
        end_line();
    }
    char copy[sizeof text];
    put_word(copy_string(copy, text));
    put_word(sum_bytes(reinterpret_cast<const uint8_t*>(copy), sizeof text - 1));
    put_word(sum_bytes(bytes, sizeof bytes));
    put_word(count_below(words, sizeof words / sizeof words[0], 0x100));
    put_word(alternate_sum(1000, 1, 20, 300, 4000, 5));
    put_word(count_up());
    put_word(count_up());
    end_line();
    exit_program(0);
}
