#ifndef VELDRAN_NOTE_TABLE_H
#define VELDRAN_NOTE_TABLE_H

#include <stdint.h>

// The tone divider of a folded (upper-case) key code, or 0 when the key is
// not a note key.  Frequency = 3,579,545 Hz / (32 x divider).
uint16_t find_divider(uint8_t key);

#endif
