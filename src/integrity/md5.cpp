/*
 * Computes MD5 digests of files, open handles and memory buffers with the init, update and final
 * sequence over an MD5Context the caller owns. Each whole-input helper creates a context and calls
 * MD5Init once. It then feeds the data through MD5Update and copies context.digest out only after
 * MD5Final. MD5Update buffers partial blocks and hands each complete 64 bytes to TransformBlock,
 * which decodes them into words for MD5Transform. File data streams through one ReadBuffer per
 * call, so any input size costs one buffer of memory.
 */
#include "integrity/md5.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "integrity/read_buffer.h"
#include "platform/scoped_types.h"
#include "run/log/log.h"

namespace {

// This is the MD5 pad: a single 1 bit (0x80) followed by zeros. MD5Final takes between 1 and 64
// bytes of it.
const BYTE kPadding[64] = {0x80};

// bits stays between 4 and 23 in every step, so neither shift reaches 32.
inline UINT32 RotateLeft(UINT32 value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

// The four round functions of RFC 1321, in the forms that take fewest operations.
inline UINT32 F(UINT32 x, UINT32 y, UINT32 z) { return z ^ (x & (y ^ z)); }
inline UINT32 G(UINT32 x, UINT32 y, UINT32 z) { return y ^ (z & (x ^ y)); }
inline UINT32 H(UINT32 x, UINT32 y, UINT32 z) { return x ^ y ^ z; }
inline UINT32 I(UINT32 x, UINT32 y, UINT32 z) { return y ^ (x | ~z); }

// One step: a = b + ((a + f(b, c, d) + word + constant) <<< shift).
#define MD5_STEP(f, a, b, c, d, word, shift, constant) \
  (a) = (b) + RotateLeft((a) + f((b), (c), (d)) + (word) + (constant), (shift))

// Writes each word lowest byte first: 0x12345678 becomes 78 56 34 12, the byte order MD5 uses for
// the length and the digest.
void EncodeLittleEndian(const UINT32* words, size_t count, BYTE* out) {
  for (size_t i = 0; i < count; ++i) {
    out[i * 4] = static_cast<BYTE>(words[i]);
    out[i * 4 + 1] = static_cast<BYTE>(words[i] >> 8);
    out[i * 4 + 2] = static_cast<BYTE>(words[i] >> 16);
    out[i * 4 + 3] = static_cast<BYTE>(words[i] >> 24);
  }
}

}  // namespace

BOOL CMd5::CalculateFileMD5(const char* filePath, BYTE* digest) {
  if (filePath == nullptr || digest == nullptr) return FALSE;
  ScopedCrtFile file(std::fopen(filePath, "rb"));
  if (!file) {
    LOG_ERROR(L"open failed (%S), errno (%d)", filePath, errno);
    return FALSE;
  }
  // Unbuffered: each read goes straight into the large buffer.
  std::setvbuf(file.get(), nullptr, _IONBF, 0);
  ReadBuffer buffer;
  if (!buffer.valid()) return FALSE;
  MD5Context context;
  if (!MD5Init(&context)) return FALSE;
  size_t count = 0;
  // fread returns 0 both at the end and on an error, so the loop always ends, and ferror below
  // tells the two apart.
  while ((count = std::fread(buffer.data(), 1, ReadBuffer::kSize, file.get())) > 0) {
    if (!MD5Update(&context, buffer.data(), static_cast<DWORD>(count))) return FALSE;
  }
  if (std::ferror(file.get())) {
    LOG_ERROR(L"read failed (%S), errno (%d)", filePath, errno);
    return FALSE;
  }
  if (!MD5Final(&context)) return FALSE;
  std::memcpy(digest, context.digest, kMd5DigestSize);
  return TRUE;
}

BOOL CMd5::CalculateBufferMD5(const BYTE* data, DWORD length, BYTE* digest) {
  if (data == nullptr || digest == nullptr) return FALSE;
  MD5Context context;
  if (!MD5Init(&context) || !MD5Update(&context, data, length) || !MD5Final(&context)) {
    return FALSE;
  }
  std::memcpy(digest, context.digest, kMd5DigestSize);
  return TRUE;
}

BOOL CMd5::CompareFileMD5(const char* filePath, const BYTE* expected, BOOL* equal) {
  if (filePath == nullptr || expected == nullptr || equal == nullptr) return FALSE;
  *equal = FALSE;
  BYTE digest[kMd5DigestSize];
  // On failure *equal stays 0 and the function returns 0, so a caller can tell an unreadable file
  // from a differing one.
  if (!CalculateFileMD5(filePath, digest)) return FALSE;
  *equal = std::memcmp(digest, expected, kMd5DigestSize) == 0 ? TRUE : FALSE;
  return TRUE;
}

BOOL CMd5::CompareBufferMD5(const BYTE* data, DWORD length, const BYTE* expected, BOOL* equal) {
  if (data == nullptr || expected == nullptr || equal == nullptr) return FALSE;
  *equal = FALSE;
  BYTE digest[kMd5DigestSize];
  if (!CalculateBufferMD5(data, length, digest)) return FALSE;
  *equal = std::memcmp(digest, expected, kMd5DigestSize) == 0 ? TRUE : FALSE;
  return TRUE;
}

BOOL CMd5::MD5Init(MD5Context* context) {
  if (context == nullptr) return FALSE;
  // Zeroing resets the bit count and the pending bytes, so a context may be reused after MD5Final.
  std::memset(context, 0, sizeof *context);
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
  return TRUE;
}

BOOL CMd5::MD5Update(MD5Context* context, const BYTE* data, DWORD length) {
  if (context == nullptr || data == nullptr) return FALSE;
  // index is the number of bytes already waiting in buffer: the bit count divided by 8, modulo 64.
  // After 70 bytes, count[0] is 560 and index is 6.
  DWORD index = (context->count[0] >> 3) & 0x3F;
  UINT32 bits = static_cast<UINT32>(length) << 3;
  context->count[0] += bits;
  // A wrap of the low word carries into the high word. The top three bits of length, which the
  // multiplication by 8 shifts out, are added there too.
  if (context->count[0] < bits) ++context->count[1];
  context->count[1] += static_cast<UINT32>(length) >> 29;

  DWORD partLength = 64 - index;
  DWORD done = 0;
  // Example: index 6 and 100 new bytes give partLength 58. Those 58 bytes fill the buffer for one
  // transform, and the remaining 42, fewer than 64, are kept at buffer[0].
  if (length >= partLength) {
    std::memcpy(&context->buffer[index], data, partLength);
    if (!TransformBlock(context->buffer, context->state)) return FALSE;
    for (done = partLength; length - done >= 64; done += 64) {
      if (!TransformBlock(data + done, context->state)) return FALSE;
    }
    index = 0;
  }
  // Bytes short of a full block wait in buffer for the next call or MD5Final. When length is below
  // partLength, they are appended at index.
  std::memcpy(&context->buffer[index], data + done, length - done);
  return TRUE;
}

BOOL CMd5::MD5Final(MD5Context* context) {
  if (context == nullptr) return FALSE;
  BYTE bitCount[8];
  // The bit count is captured before padding, because the padding passes through MD5Update and
  // raises count.
  EncodeLittleEndian(context->count, 2, bitCount);
  DWORD index = (context->count[0] >> 3) & 0x3F;
  // Padding ends 8 bytes short of a block boundary so the count fills it: index 6 pads 50 bytes
  // (6+50+8 = 64), and index 60 pads 60 (60+60+8 = 128).
  DWORD padLength = index < 56 ? 56 - index : 120 - index;
  if (!MD5Update(context, kPadding, padLength) || !MD5Update(context, bitCount, 8)) {
    return FALSE;
  }
  EncodeLittleEndian(context->state, 4, context->digest);
  // The pending bytes are wiped; state and count are left as they are.
  std::memset(context->buffer, 0, sizeof context->buffer);
  return TRUE;
}

BOOL CMd5::MD5Transform(const UINT32* block, UINT32* state) {
  if (block == nullptr || state == nullptr) return FALSE;
  const UINT32* x = block;
  // The rounds work on copies; state changes only at the end, by addition.
  UINT32 a = state[0];
  UINT32 b = state[1];
  UINT32 c = state[2];
  UINT32 d = state[3];

  // Round 1.
  MD5_STEP(F, a, b, c, d, x[0], 7, 0xd76aa478);
  MD5_STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756);
  MD5_STEP(F, c, d, a, b, x[2], 17, 0x242070db);
  MD5_STEP(F, b, c, d, a, x[3], 22, 0xc1bdceee);
  MD5_STEP(F, a, b, c, d, x[4], 7, 0xf57c0faf);
  MD5_STEP(F, d, a, b, c, x[5], 12, 0x4787c62a);
  MD5_STEP(F, c, d, a, b, x[6], 17, 0xa8304613);
  MD5_STEP(F, b, c, d, a, x[7], 22, 0xfd469501);
  MD5_STEP(F, a, b, c, d, x[8], 7, 0x698098d8);
  MD5_STEP(F, d, a, b, c, x[9], 12, 0x8b44f7af);
  MD5_STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1);
  MD5_STEP(F, b, c, d, a, x[11], 22, 0x895cd7be);
  MD5_STEP(F, a, b, c, d, x[12], 7, 0x6b901122);
  MD5_STEP(F, d, a, b, c, x[13], 12, 0xfd987193);
  MD5_STEP(F, c, d, a, b, x[14], 17, 0xa679438e);
  MD5_STEP(F, b, c, d, a, x[15], 22, 0x49b40821);

  // Round 2.
  MD5_STEP(G, a, b, c, d, x[1], 5, 0xf61e2562);
  MD5_STEP(G, d, a, b, c, x[6], 9, 0xc040b340);
  MD5_STEP(G, c, d, a, b, x[11], 14, 0x265e5a51);
  MD5_STEP(G, b, c, d, a, x[0], 20, 0xe9b6c7aa);
  MD5_STEP(G, a, b, c, d, x[5], 5, 0xd62f105d);
  MD5_STEP(G, d, a, b, c, x[10], 9, 0x02441453);
  MD5_STEP(G, c, d, a, b, x[15], 14, 0xd8a1e681);
  MD5_STEP(G, b, c, d, a, x[4], 20, 0xe7d3fbc8);
  MD5_STEP(G, a, b, c, d, x[9], 5, 0x21e1cde6);
  MD5_STEP(G, d, a, b, c, x[14], 9, 0xc33707d6);
  MD5_STEP(G, c, d, a, b, x[3], 14, 0xf4d50d87);
  MD5_STEP(G, b, c, d, a, x[8], 20, 0x455a14ed);
  MD5_STEP(G, a, b, c, d, x[13], 5, 0xa9e3e905);
  MD5_STEP(G, d, a, b, c, x[2], 9, 0xfcefa3f8);
  MD5_STEP(G, c, d, a, b, x[7], 14, 0x676f02d9);
  MD5_STEP(G, b, c, d, a, x[12], 20, 0x8d2a4c8a);

  // Round 3.
  MD5_STEP(H, a, b, c, d, x[5], 4, 0xfffa3942);
  MD5_STEP(H, d, a, b, c, x[8], 11, 0x8771f681);
  MD5_STEP(H, c, d, a, b, x[11], 16, 0x6d9d6122);
  MD5_STEP(H, b, c, d, a, x[14], 23, 0xfde5380c);
  MD5_STEP(H, a, b, c, d, x[1], 4, 0xa4beea44);
  MD5_STEP(H, d, a, b, c, x[4], 11, 0x4bdecfa9);
  MD5_STEP(H, c, d, a, b, x[7], 16, 0xf6bb4b60);
  MD5_STEP(H, b, c, d, a, x[10], 23, 0xbebfbc70);
  MD5_STEP(H, a, b, c, d, x[13], 4, 0x289b7ec6);
  MD5_STEP(H, d, a, b, c, x[0], 11, 0xeaa127fa);
  MD5_STEP(H, c, d, a, b, x[3], 16, 0xd4ef3085);
  MD5_STEP(H, b, c, d, a, x[6], 23, 0x04881d05);
  MD5_STEP(H, a, b, c, d, x[9], 4, 0xd9d4d039);
  MD5_STEP(H, d, a, b, c, x[12], 11, 0xe6db99e5);
  MD5_STEP(H, c, d, a, b, x[15], 16, 0x1fa27cf8);
  MD5_STEP(H, b, c, d, a, x[2], 23, 0xc4ac5665);

  // Round 4.
  MD5_STEP(I, a, b, c, d, x[0], 6, 0xf4292244);
  MD5_STEP(I, d, a, b, c, x[7], 10, 0x432aff97);
  MD5_STEP(I, c, d, a, b, x[14], 15, 0xab9423a7);
  MD5_STEP(I, b, c, d, a, x[5], 21, 0xfc93a039);
  MD5_STEP(I, a, b, c, d, x[12], 6, 0x655b59c3);
  MD5_STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92);
  MD5_STEP(I, c, d, a, b, x[10], 15, 0xffeff47d);
  MD5_STEP(I, b, c, d, a, x[1], 21, 0x85845dd1);
  MD5_STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4f);
  MD5_STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
  MD5_STEP(I, c, d, a, b, x[6], 15, 0xa3014314);
  MD5_STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1);
  MD5_STEP(I, a, b, c, d, x[4], 6, 0xf7537e82);
  MD5_STEP(I, d, a, b, c, x[11], 10, 0xbd3af235);
  MD5_STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
  MD5_STEP(I, b, c, d, a, x[9], 21, 0xeb86d391);

  // Adding the previous chaining value to the round output gives the chaining value for the next
  // block.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  return TRUE;
}

// block must hold 64 bytes. Copying into a word array lets block sit at any byte offset of data.
BOOL CMd5::TransformBlock(const BYTE* block, UINT32* state) {
  UINT32 words[16];
  std::memcpy(words, block, sizeof words);  // Windows runs little-endian only
  return MD5Transform(words, state);
}

BOOL CMd5::CalculateMD5(HANDLE file, BYTE* digest) {
  // Only INVALID_HANDLE_VALUE is checked. Reading starts at the current file position, and the
  // position is not moved back afterwards.
  if (file == INVALID_HANDLE_VALUE || digest == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return FALSE;
  }
  ReadBuffer buffer;
  if (!buffer.valid()) return FALSE;
  MD5Context context;
  if (!MD5Init(&context)) return FALSE;
  for (;;) {
    DWORD read = 0;
    if (!buffer.Fill(file, &read)) {
      LOG_ERROR(L"ReadFile failed, Err (%u)", ::GetLastError());
      return FALSE;
    }
    // A successful ReadFile of 0 bytes means the end of the file. A shorter read before that is
    // hashed, and the loop reads again.
    if (read == 0) break;
    if (!MD5Update(&context, buffer.data(), read)) return FALSE;
  }
  if (!MD5Final(&context)) return FALSE;
  std::memcpy(digest, context.digest, kMd5DigestSize);
  return TRUE;
}
