#include "terminal/key_hold.h"

#include "terminal/kitty_keys.h"

namespace {

const uint8_t space = 0x20;

// Letters as the program reads them, in either case.
uint8_t folded(uint8_t code)
{
    return code >= 'a' && code <= 'z' ? static_cast<uint8_t>(code - 0x20) : code;
}

void hand(key_hold& hold, uint8_t key, uint32_t notes_played)
{
    hold.handed = folded(key);
    hold.notes_before = notes_played;
    hold.handed_any = true;
}

// What the key handed over last did, now that the program has handled it:
// played a note, silenced it (SPACE), or left it as it was.
void settle(key_hold& hold, uint32_t notes_played, bool note_sounds)
{
    if (hold.handed_any) {
        if (notes_played != hold.notes_before)
            hold.sounding = hold.handed;
        else if (!note_sounds)
            hold.sounding = 0;
        hold.handed_any = false;
    }
}

}  // namespace

void hold_other_key(key_hold& hold, uint32_t notes_played, bool note_sounds)
{
    settle(hold, notes_played, note_sounds);
    // No key's: a note it plays leaves no key sounding.
    hand(hold, 0, notes_played);
}

bool hold_key(key_hold& hold, uint8_t& key, uint32_t notes_played, bool note_sounds)
{
    settle(hold, notes_played, note_sounds);
    if (!(key & key_released)) {
        hand(hold, key, notes_played);
        return true;
    }
    uint8_t released = folded(static_cast<uint8_t>(key & ~key_released));
    if (hold.sounding == 0 || released != hold.sounding)
        return false;
    key = space;
    hand(hold, key, notes_played);
    return true;
}
