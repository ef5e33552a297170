#include "platform/scoped_types.h"

#include <gtest/gtest.h>

namespace {

// The kernel-handle rules with a count of the handles they release.
struct CountedKernelHandleTraits : KernelHandleTraits {
  static int closed;
  static void Close(Type h) {
    ++closed;
    KernelHandleTraits::Close(h);
  }
};
int CountedKernelHandleTraits::closed = 0;
using CountedHandle = ScopedResource<CountedKernelHandleTraits>;

bool IsOpenHandle(HANDLE handle) {
  DWORD flags = 0;
  return ::GetHandleInformation(handle, &flags) != FALSE;
}

}  // namespace

// CreateFile and snapshots say "no handle" with INVALID_HANDLE_VALUE, most
// other calls with NULL: one wrapper takes both as nothing held and closes
// neither, whichever call filled it.
TEST(ScopedTypesTest, BothNoHandleValuesAreInvalidAndNeverClosed) {
  const HANDLE nothing[] = {nullptr, INVALID_HANDLE_VALUE};
  for (HANDLE value : nothing) {
    CountedKernelHandleTraits::closed = 0;
    {
      CountedHandle handle(value);
      EXPECT_FALSE(handle.valid()) << value;
      EXPECT_FALSE(handle) << value;
      handle.reset();
      CountedHandle other(value);
      handle = std::move(other);
    }
    EXPECT_EQ(0, CountedKernelHandleTraits::closed) << value;
    EXPECT_FALSE(ScopedHandle(value).valid()) << value;
  }

  // A failed CreateFile, held as any kernel handle.
  ScopedHandle missing(::CreateFileW(L"C:\\no such folder\\no such file", GENERIC_READ, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  EXPECT_EQ(INVALID_HANDLE_VALUE, missing.get());
  EXPECT_FALSE(missing.valid());
}

TEST(ScopedTypesTest, RealHandleIsValidAndClosedOnceWhenItsWrapperGoes) {
  HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(nullptr, event);
  CountedKernelHandleTraits::closed = 0;
  {
    CountedHandle handle(event);
    EXPECT_TRUE(handle.valid());
    CountedHandle moved(std::move(handle));
    EXPECT_FALSE(handle.valid());
    EXPECT_TRUE(moved.valid());
    EXPECT_TRUE(IsOpenHandle(event));
  }
  EXPECT_EQ(1, CountedKernelHandleTraits::closed);
  EXPECT_FALSE(IsOpenHandle(event));
}
