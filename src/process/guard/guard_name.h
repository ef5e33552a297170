// The name of the single-instance guard event that every installation flow
// tests, creates and holds.
#pragma once

#include "platform/scoped_override.h"

// "vexabldn_1.0", or the name a test put in its place.
const wchar_t* GuardEventName();

// Test seam: while the object lives, flows under test use name (which must
// outlive the object; null: the real name) instead of the machine-wide guard;
// when it goes, the name in force before comes back.
class ScopedGuardEventNameForTest : ScopedOverride<const wchar_t*> {
 public:
  explicit ScopedGuardEventNameForTest(const wchar_t* name);
};
