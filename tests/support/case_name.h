// Names for the cases of a value-parameterised suite, from the `name` each
// row of its table carries, so that gtest and CTest show which case ran
// rather than the bytes of its parameter.  (Each parameter type also needs a
// PrintTo beside it, for gtest's own messages.)
#ifndef VELDRAN_TESTS_CASE_NAME_H
#define VELDRAN_TESTS_CASE_NAME_H

#include <gtest/gtest.h>

#include <string>

struct case_name {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

#endif
