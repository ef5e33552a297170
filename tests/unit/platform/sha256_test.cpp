#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/sha256_shani.h"

namespace {

std::string Hex(const BYTE* digest) {
  std::string text;
  char pair[3];
  for (size_t i = 0; i < kSha256DigestSize; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned>(digest[i]));
    text += pair;
  }
  return text;
}

// The digest of message fed in pieces of at most piece bytes.
std::string Digest(const std::string& message, size_t piece) {
  Sha256 sha;
  for (size_t done = 0; done < message.size(); done += piece) {
    sha.Update(message.data() + done, std::min(piece, message.size() - done));
  }
  BYTE digest[kSha256DigestSize];
  sha.Final(digest);
  return Hex(digest);
}

std::string DigestOfSplits(const std::vector<BYTE>& bytes, const std::vector<size_t>& cuts) {
  Sha256 sha;
  size_t start = 0;
  for (size_t cut : cuts) {
    sha.Update(bytes.data() + start, cut - start);
    start = cut;
  }
  sha.Update(bytes.data() + start, bytes.size() - start);
  BYTE digest[kSha256DigestSize];
  sha.Final(digest);
  return Hex(digest);
}

struct KnownDigest {
  const char* name;
  std::string message;
  const char* digest;
};

// FIPS 180-4's examples (one block, two blocks, a million "a"), and lengths
// on both sides of where the length no longer fits into the last block.
const KnownDigest kKnown[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"a million a", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"55 a", std::string(55, 'a'),
     "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {"56 a", std::string(56, 'a'),
     "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {"63 a", std::string(63, 'a'),
     "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
    {"64 a", std::string(64, 'a'),
     "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {"119 a", std::string(119, 'a'),
     "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
};

void ExpectKnownDigests() {
  for (const KnownDigest& known : kKnown) {
    SCOPED_TRACE(known.name);
    EXPECT_EQ(known.digest, Digest(known.message, known.message.size() + 1));
    EXPECT_EQ(known.digest, Digest(known.message, 1));
    EXPECT_EQ(known.digest, Digest(known.message, 1000));
  }
}

}  // namespace

TEST(Sha256, KnownDigestsWhateverThePieces) {
  SCOPED_TRACE(Sha256ShaNiAvailable() ? "SHA instructions" : "portable (no SHA instructions)");
  ExpectKnownDigests();
}

TEST(Sha256, KnownDigestsOnThePortablePath) {
  ScopedSha256PortableForTest portable;
  ExpectKnownDigests();
}

// After Final the object starts over: a second message gives its own digest,
// not one that continues the first.
TEST(Sha256, FinalStartsOver) {
  Sha256 sha;
  BYTE digest[kSha256DigestSize];
  sha.Update("abc", 3);
  sha.Final(digest);
  sha.Final(digest);
  EXPECT_EQ(kKnown[0].digest, Hex(digest));
  sha.Update("abc", 3);
  sha.Final(digest);
  EXPECT_EQ(kKnown[1].digest, Hex(digest));
}

// The processor's path against the portable one, on random data cut at
// random places (pieces inside a block, across blocks, empty ones).
TEST(Sha256, ProcessorPathMatchesThePortableOneOnRandomSplits) {
  if (!Sha256ShaNiAvailable()) GTEST_SKIP() << "the processor has no SHA instructions";
  const unsigned seed = 0x5A256u;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    std::vector<BYTE> bytes(random() % (300 * 1024));
    for (BYTE& byte : bytes) byte = static_cast<BYTE>(random());
    std::vector<size_t> cuts;
    size_t cutCount = bytes.empty() ? 0 : random() % 40;
    for (size_t i = 0; i < cutCount; ++i) cuts.push_back(random() % (bytes.size() + 1));
    std::sort(cuts.begin(), cuts.end());

    std::string portable;
    {
      ScopedSha256PortableForTest force;
      portable = DigestOfSplits(bytes, {});
    }
    EXPECT_EQ(portable, DigestOfSplits(bytes, cuts));
    EXPECT_EQ(portable, DigestOfSplits(bytes, {}));
  }
}
