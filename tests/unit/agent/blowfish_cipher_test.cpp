// The Blowfish cipher in ECB mode against Eric Young's published test vectors.
#include "agent/tenant/blowfish_cipher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads two hex digits at a time, so "4EF9" gives {0x4E, 0xF9}; a lone trailing digit is dropped,
// and the second check runs only when the first character is not the terminator.
std::vector<BYTE> Hex(const char* text) {
  std::vector<BYTE> bytes;
  for (size_t i = 0; text[i] != '\0' && text[i + 1] != '\0'; i += 2) {
    bytes.push_back(static_cast<BYTE>(std::stoul(std::string(text + i, 2), nullptr, 16)));
  }
  return bytes;
}

// Each field is 16 hex digits, one 8-byte block.
struct Vector {
  const char* key;
  const char* clear;
  const char* cipher;
};

// From Eric Young's Blowfish ECB test set (8-byte keys).
const Vector kEcbVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

}  // namespace

TEST(BlowfishCipherTest, PublishedEcbVectorsEncipherAndDecipher) {
  for (const Vector& v : kEcbVectors) {
    SCOPED_TRACE(std::string(v.key) + " " + v.clear);
    const std::vector<BYTE> key = Hex(v.key);
    std::vector<BYTE> data = Hex(v.clear);
    // Enciphers the block in place, then deciphers the same buffer, so the round trip must give
    // back the clear text.
    ASSERT_TRUE(BlowfishEcbEncrypt(key.data(), 8, data.data(), 8));
    EXPECT_EQ(data, Hex(v.cipher));
    ASSERT_TRUE(BlowfishEcbDecrypt(key.data(), 8, data.data(), 8));
    EXPECT_EQ(data, Hex(v.clear));
  }
}

// ECB: every block on its own, so equal blocks give equal ciphertext.
TEST(BlowfishCipherTest, EachBlockIsEncipheredOnItsOwn) {
  const std::vector<BYTE> key = Hex("FEDCBA9876543210");
  std::vector<BYTE> data =
      Hex("0123456789ABCDEF"
          "FFFFFFFFFFFFFFFF"
          "0123456789ABCDEF");
  // Three blocks of 8 bytes; the first and third come out equal and match the table's result for
  // this key.
  ASSERT_TRUE(BlowfishEcbEncrypt(key.data(), 8, data.data(), 24));
  EXPECT_EQ(data, Hex("0ACEAB0FC6A0A28D"
                      "6B5C5A9C5D9E0A5A"
                      "0ACEAB0FC6A0A28D"));
}

TEST(BlowfishCipherTest, RefusesPartialBlocksAndKeysOutsideTheCiphersLimits) {
  // One 57-byte buffer serves as both the 56-byte and the 57-byte key.
  const std::vector<BYTE> key(57, 0x11);
  std::vector<BYTE> data(16, 0);
  // Data of 12 and 7 bytes is not a whole number of 8-byte blocks.
  EXPECT_FALSE(BlowfishEcbEncrypt(key.data(), 8, data.data(), 12));
  EXPECT_FALSE(BlowfishEcbDecrypt(key.data(), 8, data.data(), 7));
  // Keys of 7 and 57 bytes are refused, while 8 and 56 are accepted.
  EXPECT_FALSE(BlowfishEcbEncrypt(key.data(), 7, data.data(), 8));
  EXPECT_FALSE(BlowfishEcbEncrypt(key.data(), 57, data.data(), 8));
  // The refused calls must leave the data untouched.
  EXPECT_EQ(data, std::vector<BYTE>(16, 0)) << "nothing enciphered";
  EXPECT_TRUE(BlowfishEcbEncrypt(key.data(), 56, data.data(), 16));
}
