/*
 * Checks that the code table has an ErrorCode entry for 525.
 */
#include <gtest/gtest.h>

#include "run/report/code_table.h"

TEST(CodeTable, KnowsTheDownloadFailure) { EXPECT_NE(FindCode(CodeKind::ErrorCode, 525), nullptr); }
