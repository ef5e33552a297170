#include "agent/consent/upgrade_clock.h"

namespace {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01.
constexpr ULONGLONG kUnixEpochInFileTime = 116444736000000000ULL;
constexpr ULONGLONG kFileTimeUnitsPerSecond = 10000000ULL;

class SystemUpgradeClock : public UpgradeClock {
 public:
  bool NowSeconds(DWORD* seconds) const override {
    FILETIME now = {};
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER units;
    units.LowPart = now.dwLowDateTime;
    units.HighPart = now.dwHighDateTime;
    if (units.QuadPart < kUnixEpochInFileTime) return false;
    const ULONGLONG whole = (units.QuadPart - kUnixEpochInFileTime) / kFileTimeUnitsPerSecond;
    if (whole > 0xFFFFFFFFULL) return false;  // beyond the 32-bit scale of the deadline
    *seconds = static_cast<DWORD>(whole);
    return true;
  }
  void Sleep(DWORD milliseconds) const override { ::Sleep(milliseconds); }
};

SystemUpgradeClock g_systemClock;
const UpgradeClock* g_clock = &g_systemClock;

}  // namespace

const UpgradeClock& CurrentUpgradeClock() { return *g_clock; }

DWORD RoundToNearestMinute(DWORD seconds) {
  const DWORD remainder = seconds % 60;
  // The last minute of the 32-bit scale holds no remainder above 15, so
  // rounding up never passes its end.
  return remainder > 30 ? seconds - remainder + 60 : seconds - remainder;
}

DWORD GetCurrentUpgradeTime() {
  DWORD seconds = 0;
  if (!CurrentUpgradeClock().NowSeconds(&seconds)) return 0;
  return RoundToNearestMinute(seconds);
}

ScopedUpgradeClock::ScopedUpgradeClock(const UpgradeClock& clock) : previous_(g_clock) {
  g_clock = &clock;
}

ScopedUpgradeClock::~ScopedUpgradeClock() { g_clock = previous_; }
