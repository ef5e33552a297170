#include "platform/crc32_clmul.h"

#include <emmintrin.h>
#include <wmmintrin.h>

#if defined(_MSC_VER)
#include <intrin.h>
// The compiler emits PCLMULQDQ wherever its intrinsic is used.
#define CRC32_CLMUL_TARGET
#else
#include <cpuid.h>
// Only this function may use PCLMULQDQ; the rest of the program must run on
// processors without it.
#define CRC32_CLMUL_TARGET __attribute__((target("pclmul,sse2")))
#endif

namespace {

bool AskProcessor() {
  unsigned int registers[4] = {};  // eax, ebx, ecx, edx of leaf 1
#if defined(_MSC_VER)
  int info[4];
  __cpuid(info, 1);
  for (int i = 0; i < 4; ++i) registers[i] = static_cast<unsigned int>(info[i]);
#else
  if (!__get_cpuid(1, &registers[0], &registers[1], &registers[2], &registers[3])) return false;
#endif
  const unsigned int kPclmulqdq = 1u << 1;  // ecx
  const unsigned int kSse2 = 1u << 26;      // edx
  return (registers[2] & kPclmulqdq) != 0 && (registers[3] & kSse2) != 0;
}

// Multipliers for the polynomial 0xEDB88320, bit-reflected: x^(4*128+32),
// x^(4*128-32) mod P for the four-lane fold; x^(128+32), x^(128-32) for the
// one-lane fold; x^64 for 64 to 32 bits; P and floor(x^64 / P) for Barrett.
alignas(16) const unsigned long long kFold4[2] = {0x0154442bd4ULL, 0x01c6e41596ULL};
alignas(16) const unsigned long long kFold1[2] = {0x01751997d0ULL, 0x00ccaa009eULL};
alignas(16) const unsigned long long kFold64[2] = {0x0163cd6124ULL, 0};
alignas(16) const unsigned long long kBarrett[2] = {0x01db710641ULL, 0x01f7011641ULL};

}  // namespace

bool Crc32ClmulAvailable() {
  static const bool available = AskProcessor();
  return available;
}

CRC32_CLMUL_TARGET DWORD Crc32UpdateClmul(DWORD crc, const BYTE* data, size_t length) {
  const __m128i* in = reinterpret_cast<const __m128i*>(data);
  __m128i x1 = _mm_loadu_si128(in);
  __m128i x2 = _mm_loadu_si128(in + 1);
  __m128i x3 = _mm_loadu_si128(in + 2);
  __m128i x4 = _mm_loadu_si128(in + 3);
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold4));
  in += 4;
  length -= 64;

  // Four lanes of 128 bits, each folded 512 bits forward per step.
  while (length >= 64) {
    __m128i x5 = _mm_clmulepi64_si128(x1, k, 0x00);
    __m128i x6 = _mm_clmulepi64_si128(x2, k, 0x00);
    __m128i x7 = _mm_clmulepi64_si128(x3, k, 0x00);
    __m128i x8 = _mm_clmulepi64_si128(x4, k, 0x00);
    x1 = _mm_clmulepi64_si128(x1, k, 0x11);
    x2 = _mm_clmulepi64_si128(x2, k, 0x11);
    x3 = _mm_clmulepi64_si128(x3, k, 0x11);
    x4 = _mm_clmulepi64_si128(x4, k, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), _mm_loadu_si128(in));
    x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), _mm_loadu_si128(in + 1));
    x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), _mm_loadu_si128(in + 2));
    x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), _mm_loadu_si128(in + 3));
    in += 4;
    length -= 64;
  }

  // The four lanes into one, then the remaining 16-byte blocks.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kFold1));
  const __m128i lanes[3] = {x2, x3, x4};
  for (const __m128i& next : lanes) {
    __m128i low = _mm_clmulepi64_si128(x1, k, 0x00);
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x11), next), low);
  }
  while (length >= 16) {
    __m128i low = _mm_clmulepi64_si128(x1, k, 0x00);
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k, 0x11), _mm_loadu_si128(in)), low);
    ++in;
    length -= 16;
  }

  // 128 bits to 64, then 64 to 32.
  const __m128i mask32 = _mm_setr_epi32(-1, 0, -1, 0);
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kFold64));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask32), k, 0x00), x2);

  // Barrett reduction to the 32-bit remainder.
  k = _mm_load_si128(reinterpret_cast<const __m128i*>(kBarrett));
  x2 = _mm_and_si128(x1, mask32);
  x2 = _mm_clmulepi64_si128(x2, k, 0x10);
  x2 = _mm_and_si128(x2, mask32);
  x2 = _mm_clmulepi64_si128(x2, k, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<DWORD>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}
