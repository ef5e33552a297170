#include "platform/sha256_shani.h"

#include <immintrin.h>

#include "platform/sha256_constants.h"

#if defined(_MSC_VER)
#include <intrin.h>
// The compiler emits the SHA instructions wherever their intrinsics are used.
#define SHA256_NI_TARGET
#else
#include <cpuid.h>
// Only these functions may use the SHA instructions; the rest of the program
// must run on processors without them.
#define SHA256_NI_TARGET __attribute__((target("sha,sse4.1,ssse3,sse2")))
#endif

namespace {

// eax, ebx, ecx, edx of a CPUID leaf (subleaf 0); false when the processor
// does not have that leaf.
bool AskLeaf(unsigned int leaf, unsigned int registers[4]) {
#if defined(_MSC_VER)
  int info[4];
  __cpuid(info, 0);
  if (static_cast<unsigned int>(info[0]) < leaf) return false;
  __cpuidex(info, static_cast<int>(leaf), 0);
  for (int i = 0; i < 4; ++i) registers[i] = static_cast<unsigned int>(info[i]);
  return true;
#else
  unsigned int* r = registers;
  return __get_cpuid_count(leaf, 0, &r[0], &r[1], &r[2], &r[3]) != 0;
#endif
}

bool AskProcessor() {
  unsigned int leaf1[4] = {};
  unsigned int leaf7[4] = {};
  if (!AskLeaf(1, leaf1) || !AskLeaf(7, leaf7)) return false;
  const unsigned int kSse2 = 1u << 26;   // leaf 1, edx
  const unsigned int kSsse3 = 1u << 9;   // leaf 1, ecx
  const unsigned int kSse41 = 1u << 19;  // leaf 1, ecx
  const unsigned int kSha = 1u << 29;    // leaf 7, ebx
  return (leaf1[3] & kSse2) != 0 && (leaf1[2] & kSsse3) != 0 && (leaf1[2] & kSse41) != 0 &&
         (leaf7[1] & kSha) != 0;
}

// Four rounds: the message words plus their constants, two rounds at a time.
// The state is held as ABEF and CDGH, as SHA256RNDS2 takes it.
SHA256_NI_TARGET inline void FourRounds(__m128i* abef, __m128i* cdgh, __m128i words, int round) {
  __m128i sum = _mm_add_epi32(
      words, _mm_load_si128(reinterpret_cast<const __m128i*>(&kSha256RoundConstants[round])));
  *cdgh = _mm_sha256rnds2_epu32(*cdgh, *abef, sum);
  *abef = _mm_sha256rnds2_epu32(*abef, *cdgh, _mm_shuffle_epi32(sum, 0x0E));
}

// The next four message words: next already holds the first part of the
// schedule (SHA256MSG1 of it and the group after); the words seven places
// back (the last of previous, the first three of current) are added, and
// SHA256MSG2 with current completes them.
SHA256_NI_TARGET inline __m128i NextWords(__m128i next, __m128i previous, __m128i current) {
  next = _mm_add_epi32(next, _mm_alignr_epi8(current, previous, 4));
  return _mm_sha256msg2_epu32(next, current);
}

// Sixteen message words in the order of the rounds (big-endian words).
SHA256_NI_TARGET inline __m128i LoadWords(const BYTE* bytes) {
  const __m128i swap = _mm_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)), swap);
}

}  // namespace

bool Sha256ShaNiAvailable() {
  static const bool available = AskProcessor();
  return available;
}

SHA256_NI_TARGET void Sha256CompressShaNi(UINT32* state, const BYTE* blocks, size_t blockCount) {
  // state holds a..h in order: DCBA and HGFE as loaded, ABEF and CDGH as used.
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; blockCount > 0; --blockCount, blocks += 64) {
    const __m128i abefBefore = abef;
    const __m128i cdghBefore = cdgh;

    // Rounds 0 to 15 take the block's words; the schedule starts on them.
    __m128i w0 = LoadWords(blocks);
    FourRounds(&abef, &cdgh, w0, 0);
    __m128i w1 = LoadWords(blocks + 16);
    FourRounds(&abef, &cdgh, w1, 4);
    w0 = _mm_sha256msg1_epu32(w0, w1);
    __m128i w2 = LoadWords(blocks + 32);
    FourRounds(&abef, &cdgh, w2, 8);
    w1 = _mm_sha256msg1_epu32(w1, w2);
    __m128i w3 = LoadWords(blocks + 48);
    FourRounds(&abef, &cdgh, w3, 12);
    w0 = NextWords(w0, w2, w3);
    w2 = _mm_sha256msg1_epu32(w2, w3);

    // Rounds 16 to 47: each group of words computed four rounds ahead.
    for (int round = 16; round < 48; round += 16) {
      FourRounds(&abef, &cdgh, w0, round);
      w1 = NextWords(w1, w3, w0);
      w3 = _mm_sha256msg1_epu32(w3, w0);
      FourRounds(&abef, &cdgh, w1, round + 4);
      w2 = NextWords(w2, w0, w1);
      w0 = _mm_sha256msg1_epu32(w0, w1);
      FourRounds(&abef, &cdgh, w2, round + 8);
      w3 = NextWords(w3, w1, w2);
      w1 = _mm_sha256msg1_epu32(w1, w2);
      FourRounds(&abef, &cdgh, w3, round + 12);
      w0 = NextWords(w0, w2, w3);
      w2 = _mm_sha256msg1_epu32(w2, w3);
    }

    // Rounds 48 to 63: the schedule runs out.
    FourRounds(&abef, &cdgh, w0, 48);
    w1 = NextWords(w1, w3, w0);
    w3 = _mm_sha256msg1_epu32(w3, w0);
    FourRounds(&abef, &cdgh, w1, 52);
    w2 = NextWords(w2, w0, w1);
    FourRounds(&abef, &cdgh, w2, 56);
    w3 = NextWords(w3, w1, w2);
    FourRounds(&abef, &cdgh, w3, 60);

    abef = _mm_add_epi32(abef, abefBefore);
    cdgh = _mm_add_epi32(cdgh, cdghBefore);
  }

  __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), hgfe);
}
