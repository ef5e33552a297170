// SHA-256 (FIPS 180-4).
#pragma once

#include <windows.h>

#include <cstddef>

constexpr size_t kSha256DigestSize = 32;

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  void Final(BYTE digest[kSha256DigestSize]);

 private:
  void Block(const BYTE* block);
  DWORD state_[8];
  BYTE buffer_[64];
  size_t buffered_ = 0;
  unsigned long long length_ = 0;
};
