#include "tests/dos/forms.h"

uint8_t add8(uint8_t a, uint8_t b)
{
    return static_cast<uint8_t>(a + b);
}
int8_t sub8(int8_t a, int8_t b)
{
    return static_cast<int8_t>(a - b);
}
uint16_t add16(uint16_t a, uint16_t b)
{
    return static_cast<uint16_t>(a + b);
}
uint16_t sub16(uint16_t a, uint16_t b)
{
    return static_cast<uint16_t>(a - b);
}
uint32_t add32(uint32_t a, uint32_t b)
{
    return a + b;
}
uint32_t sub32(uint32_t a, uint32_t b)
{
    return a - b;
}
bool less_u8(uint8_t a, uint8_t b)
{
    return a < b;
}
bool less_s8(int8_t a, int8_t b)
{
    return a < b;
}
bool less_u16(uint16_t a, uint16_t b)
{
    return a < b;
}
bool less_s16(int16_t a, int16_t b)
{
    return a < b;
}
bool at_least_u16(uint16_t a, uint16_t b)
{
    return a >= b;
}
bool greater_s16(int16_t a, int16_t b)
{
    return a > b;
}
bool less_u32(uint32_t a, uint32_t b)
{
    return a < b;
}
bool less_s32(int32_t a, int32_t b)
{
    return a < b;
}
uint8_t smaller_u8(uint8_t a, uint8_t b)
{
    return a < b ? a : b;
}
uint16_t smaller_u16(uint16_t a, uint16_t b)
{
    return a < b ? a : b;
}
int16_t larger_s16(int16_t a, int16_t b)
{
    return a > b ? a : b;
}
uint16_t clamp_u16(uint16_t a)
{
    return a > 1000 ? 1000 : a;
}
uint8_t shift_right_u8(uint8_t a)
{
    return static_cast<uint8_t>(a >> 2);
}
int8_t shift_right_s8(int8_t a)
{
    return static_cast<int8_t>(a >> 1);
}
uint16_t shift_right_u16(uint16_t a)
{
    return static_cast<uint16_t>(a >> 3);
}
int16_t shift_right_s16(int16_t a)
{
    return static_cast<int16_t>(a >> 2);
}
uint16_t shift_left_u16(uint16_t a)
{
    return static_cast<uint16_t>(a << 5);
}
uint32_t shift_left_u32(uint32_t a)
{
    return a << 1;
}
uint32_t shift_right_u32(uint32_t a)
{
    return a >> 1;
}

uint8_t sum_bytes(const uint8_t* bytes, uint8_t count)
{
    uint8_t sum = 0;
    while (count--)
        sum = static_cast<uint8_t>(sum + *bytes++);
    return sum;
}

uint16_t count_below(const uint16_t* values, uint8_t count, uint16_t limit)
{
    uint16_t below = 0;
    for (uint8_t i = 0; i < count; ++i)
        if (values[i] < limit)
            ++below;
    return below;
}

uint16_t copy_string(char* to, const char* from)
{
    uint16_t copied = 0;
    while ((*to++ = *from++) != 0)
        ++copied;
    return copied;
}

uint16_t mix_local_array(uint16_t seed)
{
    // volatile keeps the array in memory, on the stack.
    volatile uint16_t values[6];
    for (uint16_t i = 0; i < 6; ++i)
        values[i] = static_cast<uint16_t>(seed + i * 7);
    uint16_t mixed = 0;
    for (uint16_t i = 0; i < 6; ++i)
        mixed = static_cast<uint16_t>(mixed ^ values[i]);
    return mixed;
}

uint16_t alternate_sum(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint16_t e, uint16_t f)
{
    return static_cast<uint16_t>(a - b + c - d + e - f);
}

// Zero before the first call: the program must not find what was in memory.
uint16_t counter;
uint16_t count_up()
{
    return ++counter;
}
