// Writes the band-limited step's kernel as C++ source, when veldran is
// built: the table takes a few Fourier transforms of two million points,
// which is no work to do at every start.  Exact: each float is written in
// hexadecimal.
#include <math.h>
#include <stdio.h>

#include <complex>
#include <vector>

#include "pcjr/sound/band_limited_kernel.h"

namespace {

const double pi = 3.14159265358979323846;
using complex = std::complex<double>;

// The step's impulse starts from a sinc under a Kaiser window spanning the
// kernel (63 samples), designed by Kaiser's rule for 110 dB of attenuation
// from the Nyquist frequency up: beta 11.2, and a transition band
// (110 - 7.95) / (14.36 * 63) = 0.113 of the rate wide, so the cut-off sits
// at 0.4436 of the rate and the pass band is flat to 0.387 (18.6 kHz at
// 48 kHz).  Everything of the square waves above half the rate, which would
// otherwise fold back as aliasing, is therefore gone.
const int kernel_length = band_limited_kernel_taps - 1;  // samples the impulse spans
const double kernel_half_span = kernel_length / 2.0;
const double attenuation_db = 110;
const double kaiser_beta = 0.1102 * (attenuation_db - 8.7);
const double kernel_cutoff = 0.5 - (attenuation_db - 7.95) / (14.36 * kernel_length) / 2;

// The impulse on a grid this many times finer than the phases, so the step
// is known to far better than a phase's width.
const int fine_per_sample = 8 * band_limited_phases;
// The transforms' length: far more than the impulse, so the cepstrum, which
// decays only as 1/n, does not wrap round onto itself.
const size_t transform_size = size_t{1} << 21;
// Magnitudes below this fraction of the peak count as this: the logarithm
// of a zero is no number.
const double magnitude_floor = 1e-13;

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

// The linear-phase impulse, t samples from its centre.
double linear_phase_impulse(double t)
{
    double ratio = t / kernel_half_span;
    if (ratio <= -1 || ratio >= 1)
        return 0;
    double window = bessel_i0(kaiser_beta * sqrt(1 - ratio * ratio)) / bessel_i0(kaiser_beta);
    double x = 2 * kernel_cutoff * t;
    double sinc = x == 0 ? 1 : sin(pi * x) / (pi * x);
    return 2 * kernel_cutoff * sinc * window;
}

// In-place radix-2 transform; the inverse divides by the length too.
void transform(std::vector<complex>& data, bool inverse)
{
    size_t n = data.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap(data[i], data[j]);
    }
    std::vector<complex> twiddles(n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        twiddles[k] = std::polar(1.0, (inverse ? 2 : -2) * pi * static_cast<double>(k) /
                                          static_cast<double>(n));
    for (size_t length = 2; length <= n; length <<= 1) {
        size_t stride = n / length;
        for (size_t start = 0; start < n; start += length) {
            for (size_t k = 0; k < length / 2; ++k) {
                complex even = data[start + k];
                complex odd = data[start + k + length / 2] * twiddles[k * stride];
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
            }
        }
    }
    if (inverse)
        for (complex& value : data)
            value /= static_cast<double>(n);
}

// The minimum-phase impulse with the linear-phase one's magnitude response
// (the same pass band, the same rejection of aliases), on the fine grid
// from t = 0: it rises at once instead of half its span later, so a step
// sounds at its own time.  Folding the real cepstrum onto positive times
// gives the causal filter with every zero inside the unit circle.
std::vector<double> minimum_phase_impulse()
{
    const size_t points = static_cast<size_t>(kernel_length) * fine_per_sample + 1;
    std::vector<complex> spectrum(transform_size);
    for (size_t i = 0; i < points; ++i)
        spectrum[i] =
            linear_phase_impulse(-kernel_half_span + static_cast<double>(i) / fine_per_sample);
    transform(spectrum, false);
    double peak = 0;
    for (const complex& value : spectrum)
        peak = fmax(peak, abs(value));
    for (complex& value : spectrum)
        value = log(fmax(abs(value), peak * magnitude_floor));
    transform(spectrum, true);
    for (size_t i = 1; i < transform_size / 2; ++i)
        spectrum[i] *= 2;
    for (size_t i = transform_size / 2 + 1; i < transform_size; ++i)
        spectrum[i] = 0;
    transform(spectrum, false);
    for (complex& value : spectrum)
        value = exp(value);
    transform(spectrum, true);
    std::vector<double> impulse(points);
    for (size_t i = 0; i < points; ++i)
        impulse[i] = spectrum[i].real();
    return impulse;
}

// The band-limited step H(x), x samples after the step, sampled at whole
// samples and differenced, so integrating the differences gives back the
// step: a step that lies p (in 1/phases) after a sample moves the next
// sample and the ones after by H(tap + 1 - p) - H(tap - p).
void make_kernel(float (*rows)[band_limited_row_floats])
{
    std::vector<double> impulse = minimum_phase_impulse();
    // H on the fine grid by the trapezoid rule, scaled to end at 1.
    std::vector<double> step(impulse.size());
    double total = 0;
    step[0] = 0;
    for (size_t i = 1; i < impulse.size(); ++i) {
        total += (impulse[i - 1] + impulse[i]) / (2.0 * fine_per_sample);
        step[i] = total;
    }
    auto step_at = [&](double x) {
        long index = lround(x * fine_per_sample);
        if (index <= 0)
            return 0.0;
        if (index >= static_cast<long>(step.size()) - 1)
            return 1.0;
        return step[static_cast<size_t>(index)] / total;
    };
    for (int phase = 0; phase <= band_limited_phases; ++phase) {
        double offset = static_cast<double>(phase) / band_limited_phases;
        for (int tap = 0; tap < band_limited_kernel_taps; ++tap) {
            double x = tap + 1 - offset;
            rows[phase][band_limited_row_pad + tap] =
                static_cast<float>(step_at(x) - step_at(x - 1));
        }
    }
}

// Each row's taps with `pad` zeros either side.
void write_rows(FILE* out, const float (*rows)[band_limited_row_floats], int pad)
{
    for (int phase = 0; phase <= band_limited_phases; ++phase) {
        fputs("    {", out);
        for (int index = 0; index < band_limited_kernel_taps + 2 * pad; ++index) {
            int tap = index - pad;
            float value = tap < 0 || tap >= band_limited_kernel_taps
                              ? 0.0f
                              : rows[phase][band_limited_row_pad + tap];
            fprintf(out, "%s%a", index ? ", " : "", static_cast<double>(value));
        }
        fputs("},\n", out);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: make_kernel_table OUTPUT.cpp\n");
        return 2;
    }
    static float rows[band_limited_phases + 1][band_limited_row_floats];
    make_kernel(rows);
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        fprintf(stderr, "make_kernel_table: cannot create %s\n", argv[1]);
        return 1;
    }
    fprintf(out, "// Made by pcjr/sound/make_kernel_table.cpp when veldran was built.\n"
                 "#include \"pcjr/sound/band_limited_kernel.h\"\n\n"
                 "alignas(64) const float band_limited_kernel[band_limited_phases + "
                 "1][band_limited_row_floats] = {\n");
    write_rows(out, rows, band_limited_row_pad);
    fputs("};\n\n#if defined(__x86_64__)\n"
          "alignas(64) const float band_limited_kernel_wide[band_limited_phases + "
          "1][band_limited_wide_row_floats] = {\n",
          out);
    write_rows(out, rows, band_limited_wide_row_pad);
    fputs("};\n#endif\n", out);
    return fclose(out) == 0 ? 0 : 1;
}
