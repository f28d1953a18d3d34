#include "terminal/key_layouts.h"

namespace {

const int row_count = 4;

// Each row lists its keys from left to right, one space between two keys:
// the number row, then the rows starting at Q, A and Z.  The key above Enter
// on a US keyboard (left of Enter on ISO keyboards) ends the Q row.  A key
// written as more than one byte types nothing in ASCII and matches no code:
// "(^)" is a dead key, "é" an accented letter, "--" a key with nothing on it.
// Taken from the X.Org keyboard layouts (xkeyboard-config: us, de, fr,
// us(dvorak), us(colemak)).
struct layout_table {
    const char* unshifted[row_count];
    const char* shifted[row_count];
};

const layout_table us_table = {
    {"` 1 2 3 4 5 6 7 8 9 0 - =", "q w e r t y u i o p [ ] \\", "a s d f g h j k l ; '",
     "z x c v b n m , . /"},
    {"~ ! @ # $ % ^ & * ( ) _ +", "Q W E R T Y U I O P { } |", "A S D F G H J K L : \"",
     "Z X C V B N M < > ?"},
};

const layout_table qwertz_table = {
    {"(^) 1 2 3 4 5 6 7 8 9 0 ß (´)", "q w e r t z u i o p ü + #", "a s d f g h j k l ö ä",
     "y x c v b n m , . -"},
    {"° ! \" § $ % & / ( ) = ? (`)", "Q W E R T Z U I O P Ü * '", "A S D F G H J K L Ö Ä",
     "Y X C V B N M ; : _"},
};

const layout_table azerty_table = {
    {"² & é \" ' ( - è _ ç à ) =", "a z e r t y u i o p (^) $ *", "q s d f g h j k l m ù",
     "w x c v b n , ; : !"},
    {"-- 1 2 3 4 5 6 7 8 9 0 ° +", "A Z E R T Y U I O P (¨) £ µ", "Q S D F G H J K L M %",
     "W X C V B N ? . / §"},
};

const layout_table dvorak_table = {
    {"` 1 2 3 4 5 6 7 8 9 0 [ ]", "' , . p y f g c r l / = \\", "a o e u i d h t n s -",
     "; q j k x b m w v z"},
    {"~ ! @ # $ % ^ & * ( ) { }", "\" < > P Y F G C R L ? + |", "A O E U I D H T N S _",
     ": Q J K X B M W V Z"},
};

const layout_table colemak_table = {
    {"` 1 2 3 4 5 6 7 8 9 0 - =", "q w f p g j l u y ; [ ] \\", "a r s t d h n e i o '",
     "z x c v b k m , . /"},
    {"~ ! @ # $ % ^ & * ( ) _ +", "Q W F P G J L U Y : { } |", "A R S T D H N E I O \"",
     "Z X C V B K M < > ?"},
};

const layout_table* table_of(key_layout layout)
{
    switch (layout) {
    case key_layout::typed:
        return nullptr;
    case key_layout::qwertz:
        return &qwertz_table;
    case key_layout::azerty:
        return &azerty_table;
    case key_layout::dvorak:
        return &dvorak_table;
    case key_layout::colemak:
        return &colemak_table;
    }
    return nullptr;
}

// The column of the key in row that types code, or -1.
int find_in_row(const char* row, uint8_t code)
{
    int column = 0;
    const char* key = row;
    for (const char* at = row;; ++at) {
        if (*at == ' ' || *at == '\0') {
            if (at - key == 1 && static_cast<uint8_t>(*key) == code)
                return column;
            if (*at == '\0')
                return -1;
            key = at + 1;
            ++column;
        }
    }
}

// The ASCII character of the key at column in row, or 0 when it has none.
uint8_t key_in_row(const char* row, int column)
{
    const char* key = row;
    for (; column > 0; --column) {
        while (*key != ' ' && *key != '\0')
            ++key;
        if (*key == '\0')
            return 0;
        ++key;
    }
    bool one_byte = key[0] != '\0' && (key[1] == ' ' || key[1] == '\0');
    uint8_t code = static_cast<uint8_t>(key[0]);
    return one_byte && code < 0x80 ? code : 0;
}

struct key_position {
    int row;
    int column;
    bool shifted;
};

bool find_key(const layout_table& table, uint8_t code, key_position& position)
{
    if (code <= 0x20 || code >= 0x7F)
        return false;  // control codes and space are the same everywhere
    for (int shifted = 0; shifted < 2; ++shifted) {
        const char* const* rows = shifted ? table.shifted : table.unshifted;
        for (int row = 0; row < row_count; ++row) {
            int column = find_in_row(rows[row], code);
            if (column >= 0) {
                position = {row, column, shifted == 1};
                return true;
            }
        }
    }
    return false;
}

uint8_t key_at(const layout_table& table, const key_position& position)
{
    const char* const* rows = position.shifted ? table.shifted : table.unshifted;
    return key_in_row(rows[position.row], position.column);
}

}  // namespace

const named_layout named_layouts[] = {
    {"qwertz", key_layout::qwertz},
    {"azerty", key_layout::azerty},
    {"dvorak", key_layout::dvorak},
    {"colemak", key_layout::colemak},
};
const int named_layout_count = sizeof named_layouts / sizeof named_layouts[0];

uint8_t us_key_at_position(key_layout layout, uint8_t code)
{
    const layout_table* table = table_of(layout);
    key_position position;
    if (!table || !find_key(*table, code, position))
        return code;
    uint8_t us = key_at(us_table, position);
    return us ? us : code;
}

bool find_us_key(uint8_t code, uint8_t& unshifted, bool& shifted)
{
    key_position position;
    if (!find_key(us_table, code, position))
        return false;
    shifted = position.shifted;
    position.shifted = false;
    unshifted = key_at(us_table, position);
    return true;
}

uint8_t us_key_typed(uint8_t unshifted, bool shift)
{
    key_position position;
    if (!find_key(us_table, unshifted, position) || position.shifted)
        return 0;
    position.shifted = shift;
    return key_at(us_table, position);
}
