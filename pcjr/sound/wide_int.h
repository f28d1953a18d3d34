// 128-bit integers, for time arithmetic whose products outgrow 64 bits (a
// time in nanoseconds times a clock rate, a step count times a 32.32
// fixed-point ratio).  GCC and clang give them on 64-bit targets and, through
// compiler-rt's builtins, on wasm32.
#ifndef VELDRAN_PCJR_SOUND_WIDE_INT_H
#define VELDRAN_PCJR_SOUND_WIDE_INT_H

__extension__ typedef unsigned __int128 wide_uint;
__extension__ typedef __int128 wide_int;

#endif
