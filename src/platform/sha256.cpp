/*
 * Hashes a message that arrives in pieces. Update gathers bytes into 64-byte blocks in pending_,
 * and hands each full block to the compression function chosen in the constructor. Final pads the
 * last block with the message length in bits and writes the eight state words out as the digest.
 * The compression is either the SHA-instruction path or CompressPortable, chosen once per object
 * from g_portableForTest and Sha256ShaNiAvailable. Final ends by calling Start, so one object can
 * hash several messages in turn.
 */
#include "platform/sha256.h"

#include <cstring>

#include "platform/sha256_constants.h"
#include "platform/sha256_shani.h"

namespace {

// Set only through ScopedSha256PortableForTest. It is read in the constructor, so changing it does
// not affect objects that already exist.
bool g_portableForTest = false;

inline UINT32 RotateRight(UINT32 value, int bits) {
  // Every caller passes a count from 2 to 25, so the left shift by 32 - bits stays within the
  // word.
  return (value >> bits) | (value << (32 - bits));
}

// The first byte is the most significant: bytes 01 02 03 04 give 0x01020304.
inline UINT32 LoadBigEndian(const BYTE* bytes) {
  return (static_cast<UINT32>(bytes[0]) << 24) | (static_cast<UINT32>(bytes[1]) << 16) |
         (static_cast<UINT32>(bytes[2]) << 8) | static_cast<UINT32>(bytes[3]);
}

// Inverse of LoadBigEndian: 0x01020304 is stored as bytes 01 02 03 04.
inline void StoreBigEndian(UINT32 value, BYTE* bytes) {
  bytes[0] = static_cast<BYTE>(value >> 24);
  bytes[1] = static_cast<BYTE>(value >> 16);
  bytes[2] = static_cast<BYTE>(value >> 8);
  bytes[3] = static_cast<BYTE>(value);
}

// FIPS 180-4, 6.2.2: the message schedule kept as a ring of sixteen words,
// then 64 rounds, for each block.
void CompressPortable(UINT32* state, const BYTE* blocks, size_t blockCount) {
  for (; blockCount > 0; --blockCount, blocks += 64) {
    UINT32 w[16];
    for (int t = 0; t < 16; ++t) w[t] = LoadBigEndian(blocks + 4 * t);
    UINT32 a = state[0], b = state[1], c = state[2], d = state[3];
    UINT32 e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
      UINT32 word = w[t & 15];
      if (t >= 16) {
        UINT32 w15 = w[(t - 15) & 15];
        UINT32 w2 = w[(t - 2) & 15];
        UINT32 sigma0 = RotateRight(w15, 7) ^ RotateRight(w15, 18) ^ (w15 >> 3);
        UINT32 sigma1 = RotateRight(w2, 17) ^ RotateRight(w2, 19) ^ (w2 >> 10);
        // Word t is w[t-16] + sigma0(w[t-15]) + w[t-7] + sigma1(w[t-2]). Slot t & 15 still held
        // word t-16, so it is read and then overwritten in place. For t = 20 the terms come from
        // slots 4, 5, 13 and 2.
        word = w[t & 15] = word + sigma0 + w[(t - 7) & 15] + sigma1;
      }
      UINT32 sum1 = RotateRight(e, 6) ^ RotateRight(e, 11) ^ RotateRight(e, 25);
      // Choose: where a bit of e is 1 the result takes f's bit, else g's.
      UINT32 choose = g ^ (e & (f ^ g));
      UINT32 t1 = h + sum1 + choose + kSha256RoundConstants[t] + word;
      UINT32 sum0 = RotateRight(a, 2) ^ RotateRight(a, 13) ^ RotateRight(a, 22);
      // Majority: a bit is set when at least two of a, b and c have it.
      UINT32 majority = (a & b) | (c & (a | b));
      UINT32 t2 = sum0 + majority;
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    // Each state word gains the block's result, modulo 2^32, before the next block starts from it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

}  // namespace

// The compression is fixed for the object's life. Start must run before any Update so that state_
// holds the initial values.
Sha256::Sha256()
    : compress_(!g_portableForTest && Sha256ShaNiAvailable() ? Sha256CompressShaNi
                                                             : CompressPortable) {
  Start();
}

void Sha256::Start() {
  // FIPS 180-4, 5.3.3.
  static const UINT32 kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(state_, kInitial, sizeof state_);
  // This also clears the previous message's bytes when Final calls Start.
  std::memset(pending_, 0, sizeof pending_);
  pendingSize_ = 0;
  total_ = 0;
}

void Sha256::Update(const void* data, size_t size) {
  // Zero bytes change nothing, and the early return means data is never read then.
  if (size == 0) return;
  const BYTE* bytes = static_cast<const BYTE*>(data);
  total_ += size;
  // First tops up a partly filled block. If the new bytes do not complete it, they stay pending.
  // Example: with 10 pending, an Update of 100 bytes puts 54 into the block and compresses it,
  // leaving 46.
  if (pendingSize_ > 0) {
    size_t taken = sizeof pending_ - pendingSize_;
    if (taken > size) taken = size;
    std::memcpy(pending_ + pendingSize_, bytes, taken);
    pendingSize_ += taken;
    bytes += taken;
    size -= taken;
    if (pendingSize_ < sizeof pending_) return;
    compress_(state_, pending_, 1);
    pendingSize_ = 0;
  }
  // Whole blocks are compressed straight from the caller's memory. With 46 bytes left, whole is 0.
  size_t whole = size / 64;
  if (whole > 0) {
    compress_(state_, bytes, whole);
    bytes += whole * 64;
    size -= whole * 64;
  }
  // Fewer than 64 bytes remain here, and pending_ is empty, either from the start or just after
  // its block was compressed.
  std::memcpy(pending_, bytes, size);
  pendingSize_ = size;
}

void Sha256::Final(BYTE digest[kSha256DigestSize]) {
  // FIPS 180-4, 5.1.1: a one bit, zeros up to 56 bytes into a block, the
  // message length in bits as a 64-bit big-endian number.
  const unsigned long long bits = total_ * 8;
  // Update never leaves a full block pending, so pendingSize_ is at most 63 and the 0x80 byte
  // fits.
  pending_[pendingSize_++] = 0x80;
  // The length takes bytes 56 to 63. With 56 or more message bytes pending, the 0x80 ends past
  // byte 56, so this block is zero-filled and compressed and the length goes into a further block.
  // With 55 pending, everything fits in one block.
  if (pendingSize_ > 56) {
    std::memset(pending_ + pendingSize_, 0, sizeof pending_ - pendingSize_);
    compress_(state_, pending_, 1);
    pendingSize_ = 0;
  }
  std::memset(pending_ + pendingSize_, 0, 56 - pendingSize_);
  StoreBigEndian(static_cast<UINT32>(bits >> 32), pending_ + 56);
  StoreBigEndian(static_cast<UINT32>(bits), pending_ + 60);
  compress_(state_, pending_, 1);
  for (int i = 0; i < 8; ++i) StoreBigEndian(state_[i], digest + 4 * i);
  // Resets the object, so the next Update starts a new message.
  Start();
}

// Sets g_portableForTest to true through ScopedOverride. Only Sha256 objects constructed while it
// lives take the portable path.
ScopedSha256PortableForTest::ScopedSha256PortableForTest()
    : ScopedOverride(g_portableForTest, true) {}
