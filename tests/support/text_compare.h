// Whole-output comparison for tests: a mismatch names the first line that
// differs, with tabs and trailing blanks made visible.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace zem_test {

::testing::AssertionResult same_text(std::string_view actual, std::string_view expected);

// Compares with the golden file tests/golden/<name>; with ZEM_UPDATE_GOLDEN=1
// in the environment the file is written instead.
::testing::AssertionResult same_as_golden(std::string_view actual, const std::string& name);

std::string read_file(const std::string& path);

}  // namespace zem_test

#define EXPECT_TEXT(actual, expected) EXPECT_TRUE(::zem_test::same_text((actual), (expected)))
#define EXPECT_GOLDEN(actual, name) EXPECT_TRUE(::zem_test::same_as_golden((actual), (name)))
