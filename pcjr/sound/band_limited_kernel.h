// The band-limited step's kernel, computed when veldran is built (by
// make_kernel_table.cpp), so starting costs nothing.
#ifndef VELDRAN_PCJR_SOUND_BAND_LIMITED_KERNEL_H
#define VELDRAN_PCJR_SOUND_BAND_LIMITED_KERNEL_H

// Samples a step reaches either side of its centre: a step is final in the
// output this many samples after its time.
const int band_limited_half_width = 32;
const int band_limited_kernel_taps = 2 * band_limited_half_width;
// Step centres between two samples are resolved to 1/256 of a sample, and
// the kernel is interpolated linearly between neighbouring phases, so a
// step's timing error stays far below anything audible or measurable.
const int band_limited_phase_bits = 8;
const int band_limited_phases = 1 << band_limited_phase_bits;

// [phase][tap]: how much a unit step whose centre lies `phase / phases` of a
// sample past the half-sample point moves each of the 64 sample-to-sample
// differences it touches.  Each row sums to 1; row `phases` closes the
// interpolation.
extern const float band_limited_kernel[band_limited_phases + 1][band_limited_kernel_taps];

#endif
