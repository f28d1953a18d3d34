// The dispatch table: every backend of the band-limited loops, one row
// each, slowest first.  The buffer runs the last one this processor can
// run; a backend this build has no instructions for is in the table all
// the same (band_limited_not_built), so that the table and what iterates
// it name no instruction set.  A new backend is its own file and one row.
#include "pcjr/sound/band_limited_backends.h"

extern const band_limited_backend band_limited_portable, band_limited_sse2, band_limited_avx2,
    band_limited_avx512;

const band_limited_backend* const band_limited_backend_table[] = {
    &band_limited_portable,
    &band_limited_sse2,
    &band_limited_avx2,
    &band_limited_avx512,
};
const int band_limited_backend_count =
    sizeof band_limited_backend_table / sizeof band_limited_backend_table[0];
