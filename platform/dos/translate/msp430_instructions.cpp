/*
 * Looks up instructions, aliases and fused pairs by linear search, where the first match wins and
 * nullptr means none.
 */
#include "platform/dos/translate/msp430_instructions.h"

const instruction_row* instruction_set::named(const std::string& mnemonic) const
{
    for (const instruction_row& row : rows)
        if (mnemonic == row.mnemonic)
            return &row;
    return nullptr;
}

const instruction_alias* instruction_set::alias_named(const std::string& name) const
{
    for (const instruction_alias& alias : aliases)
        if (name == alias.name)
            return &alias;
    return nullptr;
}

const instruction_row* instruction_set::pair_of(const instruction_row& first,
                                                const instruction_row& second) const
{
    // Rows match by address, so both arguments must be this set's own rows; a copy with the same
    // mnemonic finds no pair.
    for (const instruction_pair& pair : pairs)
        if (named(pair.first) == &first && named(pair.second) == &second)
            return pair.row;
    return nullptr;
}
