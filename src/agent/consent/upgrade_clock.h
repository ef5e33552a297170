// The clock of the upgrade consent: the current time in whole seconds and
// the waits between two prompts. Production uses the system clock and
// ::Sleep; a test puts a clock of its own in place for a scope, so that a
// whole snooze sequence runs in milliseconds.
#pragma once

#include <windows.h>

class UpgradeClock {
 public:
  virtual ~UpgradeClock() = default;
  // Seconds since 1970-01-01 00:00 UTC; false when the clock cannot be read.
  virtual bool NowSeconds(DWORD* seconds) const = 0;
  virtual void Sleep(DWORD milliseconds) const = 0;
};

// The clock in force.
const UpgradeClock& CurrentUpgradeClock();

// seconds rounded to the nearest whole minute: a remainder of more than 30
// seconds rounds up, 30 or less rounds down.
DWORD RoundToNearestMinute(DWORD seconds);

// The current time of the consent flow: the clock in force, rounded to the
// nearest minute; 0 when the clock cannot be read.
DWORD GetCurrentUpgradeTime();

// Test only: clock is in force while this object lives; the clock in force
// before it comes back when it goes. clock must outlive the object.
class ScopedUpgradeClock {
 public:
  explicit ScopedUpgradeClock(const UpgradeClock& clock);
  ~ScopedUpgradeClock();
  ScopedUpgradeClock(const ScopedUpgradeClock&) = delete;
  ScopedUpgradeClock& operator=(const ScopedUpgradeClock&) = delete;

 private:
  const UpgradeClock* previous_;
};
