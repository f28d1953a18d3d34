// The 8086 route against the native compiler: forms.cpp and its report,
// built both ways, must print the same lines, the .COM's in DOSBox's PCjr
// machine (after memory is filled with 0xA5, so a zeroed variable that is
// not in the image shows).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/dos/dosbox_session.h"
#include "tests/support/child_process.h"
#include "tests/support/run_program.h"

namespace {

TEST(forms_differential, com_prints_what_the_native_build_prints)
{
    std::string native;
    ASSERT_TRUE(run_for_output({FORMS_NATIVE_PATH}, child_setup(), 60, native));
    dosbox_output dos = run_output_in_dosbox(FORMS_COM_PATH, FILLMEM_COM_PATH);
    ASSERT_EQ(dos.error, "");
    EXPECT_TRUE(dos.status_zero);

    std::vector<std::string> expected = lines_of(native), got = lines_of(dos.output);
    // Every table row and the closing line: 6 * 7 + 10 * 11 + 8 * 9 + 1.
    ASSERT_EQ(expected.size(), 225u);
    ASSERT_EQ(got.size(), expected.size()) << "the .COM printed:\n" << dos.output;
    int differing = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        if (got[i] != expected[i] && ++differing <= 20)
            ADD_FAILURE() << "line " << i + 1 << ":\n  native: " << expected[i]
                          << "\n  8086:   " << got[i];
    EXPECT_EQ(differing, 0) << "lines that differ";
}

}  // namespace
