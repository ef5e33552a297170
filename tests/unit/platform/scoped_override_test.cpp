// Test seams are replaced only for the life of an object, which puts back
// what was in force before, also when overrides nest.
#include "platform/scoped_override.h"

#include <gtest/gtest.h>

#include "platform/os_info_source.h"

TEST(ScopedOverrideTest, NestedOverridesPutBackWhatWasInForceBefore) {
  const OsInfoSource* real = &CurrentOsInfoSource();
  OsInfoSource outer = *real;
  OsInfoSource inner = *real;
  {
    ScopedOsInfoSourceForTest first(&outer);
    EXPECT_EQ(&outer, &CurrentOsInfoSource());
    {
      ScopedOsInfoSourceForTest second(&inner);
      EXPECT_EQ(&inner, &CurrentOsInfoSource());
      {
        ScopedOsInfoSourceForTest back(nullptr);  // the real source inside a test's own
        EXPECT_EQ(real, &CurrentOsInfoSource());
      }
      EXPECT_EQ(&inner, &CurrentOsInfoSource());
    }
    EXPECT_EQ(&outer, &CurrentOsInfoSource()) << "the outer test source, not the real one";
  }
  EXPECT_EQ(real, &CurrentOsInfoSource());

  int value = 1;
  {
    ScopedOverride<int> two(value, 2);
    ScopedOverride<int> three(value, 3);
    EXPECT_EQ(3, value);
  }
  EXPECT_EQ(1, value);
}
