// A fixed buffer for secret text or bytes that is zeroed when it goes out of
// scope, on every path.
#pragma once

#include <windows.h>

#include <cstddef>

template <typename T, size_t N>
class WipedBuffer {
 public:
  WipedBuffer() : data_() {}
  ~WipedBuffer() { ::SecureZeroMemory(data_, sizeof data_); }
  WipedBuffer(const WipedBuffer&) = delete;
  WipedBuffer& operator=(const WipedBuffer&) = delete;
  T* get() { return data_; }
  static constexpr size_t size() { return N; }

 private:
  T data_[N];
};
