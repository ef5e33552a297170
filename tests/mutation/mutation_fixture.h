// Shared by the mutation tests: a temporary folder with the log of the
// readers in it (every level on, so that each log line is formatted with the
// damaged values), and the plain readings the checks compare against.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "mutation/mutation_generator.h"
#include "mutation/mutation_harness.h"
#include "run/log/log.h"
#include "support/test_support.h"

namespace mutation {

class MutationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rotates now and then: the log neither grows without end nor slows the run.
    SetLogSettings(folder_.File(L"readers.log").c_str(), folder_.File(L"readers.bak").c_str(),
                   LOG_LEVEL_ERROR | LOG_LEVEL_INFO | LOG_LEVEL_WARN | LOG_LEVEL_DEBUG, 1 << 20);
  }
  void TearDown() override { SetLogSettings(L"", L"", 0, 0); }

  testing_support::TempFolder folder_;
};

// What the platform's profile call reads for section/key into size
// characters, with the given default.
inline std::wstring ProfileText(const std::wstring& path, const wchar_t* section,
                                const wchar_t* key, DWORD size, const wchar_t* fallback = L"") {
  std::vector<wchar_t> value(size + 1, L'\0');
  ::GetPrivateProfileStringW(section, key, fallback, value.data(), size, path.c_str());
  return value.data();
}

// A decimal number as a signed reading of the given width gives it: blanks,
// an optional sign, digits; past the limits the nearest limit; no digits 0.
// minimum is -maximum - 1.
inline long long DecimalReading(const std::wstring& text, long long maximum) {
  size_t i = 0;
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == L'-' || text[i] == L'+')) negative = text[i++] == L'-';
  const unsigned long long cap = static_cast<unsigned long long>(maximum) + (negative ? 1 : 0);
  unsigned long long magnitude = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - L'0');
    if (magnitude > (cap - digit) / 10) {
      magnitude = cap;  // past the limit: the limit
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  if (!negative) return static_cast<long long>(magnitude);
  if (magnitude == cap) return -maximum - 1;
  return -static_cast<long long>(magnitude);
}

inline bool IsAscii(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c > 0x7F) return false;
  }
  return true;
}

}  // namespace mutation
