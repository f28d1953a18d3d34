// The band-limited step's kernel, computed when veldran is built (by
// make_kernel_table.cpp), so starting costs nothing.
#ifndef VELDRAN_PCJR_SOUND_BAND_LIMITED_KERNEL_H
#define VELDRAN_PCJR_SOUND_BAND_LIMITED_KERNEL_H

// Samples one step moves, from the first sample after its time on: the
// step is minimum-phase, so it starts to sound at once and is final in the
// output this many samples later.
const int band_limited_kernel_taps = 48;
// Step times between two samples are resolved to 1/256 of a sample, and
// the kernel is interpolated linearly between neighbouring phases, so a
// step's timing error stays far below anything audible or measurable.
const int band_limited_phase_bits = 8;
const int band_limited_phases = 1 << band_limited_phase_bits;
// Each row has this many zeros before and after its taps, so that a step
// can be added through a window that starts on a multiple of this many
// samples: the same window a step before it used, whatever their distance.
const int band_limited_row_pad = 8;
const int band_limited_row_floats = band_limited_kernel_taps + 2 * band_limited_row_pad;

// [phase][band_limited_row_pad + tap]: how much a unit step that lies
// `phase / phases` of a sample after a sample moves each of the 64
// sample-to-sample differences from the next sample on.  Each row's taps
// sum to 1; row `phases` closes the interpolation.
extern const float band_limited_kernel[band_limited_phases + 1][band_limited_row_floats];

// The same rows with this many zeros either side, for windows that start on
// a multiple of 16 (64 differences, four 512-bit registers, whatever the
// step's place): the AVX-512 backend's, on x86-64 only.
const int band_limited_wide_row_pad = 16;
const int band_limited_wide_row_floats = band_limited_kernel_taps + 2 * band_limited_wide_row_pad;
#if defined(__x86_64__)
extern const float band_limited_kernel_wide[band_limited_phases + 1][band_limited_wide_row_floats];
#endif

#endif
