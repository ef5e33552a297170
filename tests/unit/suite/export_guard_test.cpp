// What the stand-ins' exports turn an exception into. Every export runs its
// body through GuardExport; no failure can be provoked inside the DLLs from
// here (they carry their own runtime), so the guard is tried on its own.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

#include "../../../suite/common/export_guard.h"

TEST(ExportGuardTest, AThrowBecomesTheFailureValueWithItsLastError) {
  struct Case {
    const char* what;
    unsigned char (*body)();
    unsigned char result;
    DWORD lastError;  // checked only for a throw
  };
  const Case cases[] = {
      {"no throw", [] { return static_cast<unsigned char>(1); }, 1, 0},
      {"allocation", []() -> unsigned char { throw std::bad_alloc(); }, 0, ERROR_NOT_ENOUGH_MEMORY},
      {"string too long",
       []() -> unsigned char {
         std::wstring text;
         text.resize(text.max_size() + 1);  // throws std::length_error
         return 1;
       },
       0, ERROR_NOT_ENOUGH_MEMORY},
      {"anything else", []() -> unsigned char { throw 42; }, 0, ERROR_INTERNAL_ERROR},
  };
  for (const Case& c : cases) {
    ::SetLastError(0);
    EXPECT_EQ(c.result, GuardExport<unsigned char>(0, c.body)) << c.what;
    if (c.result == 0) EXPECT_EQ(c.lastError, ::GetLastError()) << c.what;
  }
  // A failure value of the export's own, such as a download status.
  EXPECT_EQ(103u, GuardExport<DWORD>(103, []() -> DWORD { throw std::runtime_error("x"); }));
}
