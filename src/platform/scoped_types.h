// One RAII wrapper per kind of handle the program uses. Each releases what it
// holds when it goes out of scope, so no path has to close anything by hand.
#pragma once

#include <windows.h>
#include <winsvc.h>

#include <cstdio>
#include <type_traits>
#include <utility>

// A traits type gives the handle type, the value that means "nothing held",
// and how to release a held value. It may also give IsValid, for handle kinds
// with more than one value that means "nothing"; otherwise only Invalid() does.
template <typename Traits, typename = void>
struct HasIsValid : std::false_type {};
template <typename Traits>
struct HasIsValid<Traits, std::void_t<decltype(Traits::IsValid(Traits::Invalid()))>>
    : std::true_type {};

template <typename Traits>
class ScopedResource {
 public:
  using Type = typename Traits::Type;

  ScopedResource() : value_(Traits::Invalid()) {}
  explicit ScopedResource(Type value) : value_(value) {}
  ~ScopedResource() { reset(); }

  ScopedResource(const ScopedResource&) = delete;
  ScopedResource& operator=(const ScopedResource&) = delete;
  ScopedResource(ScopedResource&& other) noexcept : value_(other.release()) {}
  ScopedResource& operator=(ScopedResource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  Type get() const { return value_; }
  bool valid() const {
    if constexpr (HasIsValid<Traits>::value) {
      return Traits::IsValid(value_);
    } else {
      return value_ != Traits::Invalid();
    }
  }
  explicit operator bool() const { return valid(); }

  // For out-parameters of API calls; releases what was held before.
  Type* address() {
    reset();
    return &value_;
  }
  Type release() {
    Type value = value_;
    value_ = Traits::Invalid();
    return value;
  }
  void reset(Type value = Traits::Invalid()) {
    if (valid()) Traits::Close(value_);
    value_ = value;
  }

 private:
  Type value_;
};

// Every handle that CloseHandle releases. The API reports a missing one as
// NULL (processes, threads, events, tokens) or as INVALID_HANDLE_VALUE
// (CreateFile, CreateNamedPipe, Toolhelp snapshots): both mean "nothing held"
// here and neither is ever closed, so no call site has to know which of the
// two its API uses.
struct KernelHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return nullptr; }
  static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Type h) { ::CloseHandle(h); }
};
struct RegKeyTraits {
  using Type = HKEY;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::RegCloseKey(h); }
};
struct LibraryTraits {
  using Type = HMODULE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::FreeLibrary(h); }
};
struct ServiceHandleTraits {
  using Type = SC_HANDLE;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::CloseServiceHandle(h); }
};
struct FindHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { ::FindClose(h); }
};
struct LocalMemTraits {
  using Type = HLOCAL;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { ::LocalFree(h); }
};
struct HeapMemTraits {  // memory from the process heap
  using Type = LPVOID;
  static Type Invalid() { return nullptr; }
  static void Close(Type p) { ::HeapFree(::GetProcessHeap(), 0, p); }
};
struct CrtFileTraits {
  using Type = FILE*;
  static Type Invalid() { return nullptr; }
  static void Close(Type f) { std::fclose(f); }
};

using ScopedHandle = ScopedResource<KernelHandleTraits>;
using ScopedRegKey = ScopedResource<RegKeyTraits>;
using ScopedLibrary = ScopedResource<LibraryTraits>;
using ScopedServiceHandle = ScopedResource<ServiceHandleTraits>;
using ScopedFindHandle = ScopedResource<FindHandleTraits>;
using ScopedLocalMem = ScopedResource<LocalMemTraits>;
using ScopedHeapMem = ScopedResource<HeapMemTraits>;
using ScopedCrtFile = ScopedResource<CrtFileTraits>;

// A critical section that lives as long as its owner.
class CriticalSection {
 public:
  CriticalSection() { ::InitializeCriticalSection(&cs_); }
  ~CriticalSection() { ::DeleteCriticalSection(&cs_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  void Enter() { ::EnterCriticalSection(&cs_); }
  void Leave() { ::LeaveCriticalSection(&cs_); }

 private:
  CRITICAL_SECTION cs_;
};

class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(CriticalSection& cs) : cs_(cs) { cs_.Enter(); }
  ~CriticalSectionLock() { cs_.Leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  CriticalSection& cs_;
};
