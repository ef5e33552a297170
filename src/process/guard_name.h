// The name of the single-instance guard event that every installation flow
// tests, creates and holds.
#pragma once

// "vexabldn_1.0", or the name a test put in its place.
const wchar_t* GuardEventName();

// Test seam: flows under test use name (which must outlive its use) instead
// of the machine-wide guard. Null goes back to the real name.
void SetGuardEventNameForTest(const wchar_t* name);
