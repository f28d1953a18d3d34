// Writes the band-limited step's kernel as C++ source, when veldran is
// built: the table takes a million evaluations of a Kaiser-windowed sinc,
// which is no work to do at every start.  Exact: each float is written in
// hexadecimal.
#include <math.h>
#include <stdio.h>

#include <vector>

#include "pcjr/sound/band_limited_kernel.h"

namespace {

const double pi = 3.14159265358979323846;

// The step's impulse: a sinc cut off at 0.4436 of the output rate under a
// Kaiser window (beta 11.2) spanning 63 samples.  Kaiser's design rule
// puts the stop band at the Nyquist frequency with about 110 dB of
// attenuation, and the pass band flat to 0.387 of the rate (18.6 kHz at
// 48 kHz).  Everything of the square waves above half the rate, which would
// otherwise fold back as aliasing, is therefore gone.
const double kernel_cutoff = 0.4436;
const double kaiser_beta = 11.2;
const double kernel_span = band_limited_half_width - 0.5;

double bessel_i0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
        if (term < sum * 1e-17)
            break;
    }
    return sum;
}

double impulse(double t)
{
    double ratio = t / kernel_span;
    if (ratio <= -1 || ratio >= 1)
        return 0;
    double window = bessel_i0(kaiser_beta * sqrt(1 - ratio * ratio)) / bessel_i0(kaiser_beta);
    double x = 2 * kernel_cutoff * t;
    double sinc = x == 0 ? 1 : sin(pi * x) / (pi * x);
    return 2 * kernel_cutoff * sinc * window;
}

// The band-limited step H sampled at whole samples and differenced, so
// integrating the differences gives back the step.
void make_kernel(float (*taps)[band_limited_kernel_taps])
{
    const int phases = band_limited_phases;
    // H on a grid eight times finer than the phases, by the trapezoid rule,
    // from -span to +span.
    const int fine = 8 * phases;
    const int points = static_cast<int>(2 * kernel_span * fine) + 1;
    std::vector<double> step(static_cast<size_t>(points));
    double previous = impulse(-kernel_span), total = 0;
    step[0] = 0;
    for (int i = 1; i < points; ++i) {
        double now = impulse(-kernel_span + static_cast<double>(i) / fine);
        total += (previous + now) / (2.0 * fine);
        step[static_cast<size_t>(i)] = total;
        previous = now;
    }
    auto step_at = [&](double x) {
        long index = lround((x + kernel_span) * fine);
        if (index <= 0)
            return 0.0;
        if (index >= points - 1)
            return 1.0;
        return step[static_cast<size_t>(index)] / total;
    };
    for (int phase = 0; phase <= phases; ++phase) {
        double offset = static_cast<double>(phase) / phases;
        for (int tap = 0; tap < band_limited_kernel_taps; ++tap) {
            double x = tap - (band_limited_half_width - 1.5) - offset;
            taps[phase][tap] = static_cast<float>(step_at(x) - step_at(x - 1));
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_kernel_table OUTPUT.cpp\n");
        return 2;
    }
    static float taps[band_limited_phases + 1][band_limited_kernel_taps];
    make_kernel(taps);
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        fprintf(stderr, "make_kernel_table: cannot create %s\n", argv[1]);
        return 1;
    }
    fprintf(out, "// Made by pcjr/sound/make_kernel_table.cpp when veldran was built.\n"
                 "#include \"pcjr/sound/band_limited_kernel.h\"\n\n"
                 "const float band_limited_kernel[band_limited_phases + 1][band_limited_kernel_taps] = {\n");
    for (const auto& row : taps) {
        fputs("    {", out);
        for (int tap = 0; tap < band_limited_kernel_taps; ++tap)
            fprintf(out, "%s%a", tap ? ", " : "", static_cast<double>(row[tap]));
        fputs("},\n", out);
    }
    fputs("};\n", out);
    return fclose(out) == 0 ? 0 : 1;
}
