// SHA-256 (FIPS 180-4). Feed the message in pieces of any size with Update,
// then take the digest with Final, after which the object starts over as a
// new one. Each object compresses with the processor's SHA instructions
// where it has them (chosen at run time), else with portable code; both
// give the same digest.
#pragma once

#include <windows.h>

#include <cstddef>

#include "platform/scoped_override.h"

constexpr size_t kSha256DigestSize = 32;

class Sha256 {
 public:
  Sha256();
  void Update(const void* data, size_t size);
  void Final(BYTE digest[kSha256DigestSize]);

 private:
  using CompressFn = void (*)(UINT32* state, const BYTE* blocks, size_t blockCount);

  void Start();

  CompressFn compress_;
  UINT32 state_[8];
  BYTE pending_[64];          // the bytes of a block not yet complete
  size_t pendingSize_;        // how many of them
  unsigned long long total_;  // bytes hashed so far
};

// Test seam: while the object lives, every Sha256 made compresses with the
// portable code, so that a test can compare it with the processor's path.
class ScopedSha256PortableForTest : ScopedOverride<bool> {
 public:
  ScopedSha256PortableForTest();
};
