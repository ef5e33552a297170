#include "platform/crc32_calculator.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Bit-at-a-time reference, independent of every table.
DWORD ReferenceCrc32(const BYTE* bytes, size_t length) {
  DWORD crc = 0xFFFFFFFF;
  for (size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
  }
  return ~crc;
}

std::vector<BYTE> PseudoRandomBytes(size_t count) {
  std::vector<BYTE> bytes(count);
  unsigned seed = 99;
  for (BYTE& byte : bytes) {
    seed = seed * 1103515245 + 12345;
    byte = static_cast<BYTE>(seed >> 16);
  }
  return bytes;
}

}  // namespace

// Every way of folding must give the byte table's value for every length
// around the 16- and 64-byte steps and from every start within a step,
// whatever the alignment. Update takes carry-less multiplication from 64
// bytes on where the processor has it.
TEST(Crc32Calculator, EveryFoldingMatchesTheByteTableAtEveryLengthAndStart) {
  std::vector<BYTE> bytes = PseudoRandomBytes(400);
  Crc32Calculator calculator;
  for (size_t start = 0; start < 16; ++start) {
    for (size_t length = 0; length + start <= 300; ++length) {
      SCOPED_TRACE(testing::Message() << "start " << start << ", length " << length);
      const BYTE* data = bytes.data() + start;
      DWORD expected = ReferenceCrc32(data, length);
      EXPECT_EQ(expected,
                Crc32Calculator::Finish(calculator.UpdateBytewise(kCrc32Initial, data, length)));
      EXPECT_EQ(expected,
                Crc32Calculator::Finish(calculator.UpdateSliced(kCrc32Initial, data, length)));
      EXPECT_EQ(expected, Crc32Calculator::Finish(calculator.Update(kCrc32Initial, data, length)));
    }
  }
}

TEST(Crc32Calculator, PiecesFoldToTheValueOfTheWhole) {
  std::vector<BYTE> bytes = PseudoRandomBytes(5000);
  Crc32Calculator calculator;
  DWORD whole =
      Crc32Calculator::Finish(calculator.Update(kCrc32Initial, bytes.data(), bytes.size()));
  EXPECT_EQ(ReferenceCrc32(bytes.data(), bytes.size()), whole);
  for (size_t piece : {1u, 7u, 16u, 17u, 64u, 333u, 4096u}) {
    SCOPED_TRACE(piece);
    DWORD crc = kCrc32Initial;
    for (size_t done = 0; done < bytes.size(); done += piece) {
      size_t length = bytes.size() - done < piece ? bytes.size() - done : piece;
      crc = calculator.Update(crc, bytes.data() + done, length);
    }
    EXPECT_EQ(whole, Crc32Calculator::Finish(crc));
  }
}
