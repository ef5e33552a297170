// Company and product tags from scanchk.dat.
#include "product/location/product_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product_test_support.h"

using namespace testing_support;

namespace {

// One call's outcome: the return value and both tag buffers turned into strings.
struct Tags {
  bool ok;
  std::string company;
  std::string product;
};

Tags Read(const std::wstring& file) {
  char company[kProductTagSize];
  char product[kProductTagSize];
  // The buffers are filled with 'x' first, so a tag only reads back correctly if ReadProductInfo
  // itself wrote it and its terminator.
  std::memset(company, 'x', sizeof company);
  std::memset(product, 'x', sizeof product);
  bool ok = ReadProductInfo(file.c_str(), company, product);
  return {ok, company, product};
}

TEST(ProductInfo, ScrambledTagsAreDecoded) {
  TempFolder folder;
  const std::wstring file = folder.File(L"scanchk.dat");
  // A 511-character product tag plus its terminator fills the whole 512-byte product field, which
  // starts at offset 862.
  std::vector<unsigned char> bytes =
      product_fixture::MakeScanchk("abc", std::string(511, 'P'), 1, 2);
  // The company field starts at offset 350, and its bytes are stored scrambled rather than as
  // plain text.
  EXPECT_EQ(0x0B, bytes[350]);  // "abc" as stored
  EXPECT_EQ(0x13, bytes[351]);
  EXPECT_EQ(0x1B, bytes[352]);
  ASSERT_TRUE(WriteBytes(file, bytes));
  Tags tags = Read(file);
  EXPECT_TRUE(tags.ok);
  EXPECT_EQ("abc", tags.company);
  EXPECT_EQ(std::string(511, 'P'), tags.product);

  // Every byte value survives the round trip.
  std::string all;
  // The loop starts at 1 because a zero byte would end the tag early.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  ASSERT_TRUE(WriteBytes(file, product_fixture::MakeScanchk(all, "x", 0, 0)));
  EXPECT_EQ(all, Read(file).company);
}

TEST(ProductInfo, UnreadableFilesLeaveTheDefaultTags) {
  TempFolder folder;
  const std::vector<unsigned char> good = product_fixture::MakeScanchk("Acme", "Shield", 1, 2);
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
  };
  std::vector<unsigned char> badSignature = good;
  // This corrupts a byte inside the signature, which ends before offset 350.
  badSignature[341] = '7';
  std::vector<unsigned char> signatureTail = good;
  // Offset 349 is part of the signature's tail, which must be zero.
  signatureTail[349] = 1;
  std::vector<unsigned char> unterminated = good;
  // Every byte of the product field is set to a scrambled non-zero character, so no terminator is
  // left within its 512 bytes.
  for (size_t i = 862; i < 862 + 512; ++i) unterminated[i] = product_fixture::ScrambleByte('z');
  const Case cases[] = {
      {"wrong signature", badSignature},
      {"signature with a non-zero tail", signatureTail},
      {"shorter than the header", std::vector<unsigned char>(good.begin(), good.begin() + 4)},
      {"ends inside the signature", std::vector<unsigned char>(good.begin(), good.begin() + 345)},
      {"no company tag", std::vector<unsigned char>(good.begin(), good.begin() + 350)},
      {"no product tag", std::vector<unsigned char>(good.begin(), good.begin() + 862)},
      {"product tag without terminator", unterminated},
  };
  for (const Case& c : cases) {
    const std::wstring file = folder.File(L"scanchk.dat");
    ASSERT_TRUE(WriteBytes(file, c.bytes));
    Tags tags = Read(file);
    EXPECT_FALSE(tags.ok) << c.what;
    // Even when reading fails, the default tags are written into both buffers.
    EXPECT_EQ("Corvane Technologies", tags.company) << c.what;
    EXPECT_EQ("Norvale", tags.product) << c.what;
  }

  Tags missing = Read(folder.File(L"none.dat"));
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ("Corvane Technologies", missing.company);
  EXPECT_EQ("Norvale", missing.product);
  char tag[kProductTagSize];
  // A null file name or a null tag buffer makes the call return false.
  EXPECT_FALSE(ReadProductInfo(nullptr, tag, tag));
  EXPECT_FALSE(ReadProductInfo(folder.File(L"none.dat").c_str(), nullptr, tag));
}

TEST(ProductInfo, ShortTagFieldAtTheEndOfTheFileIsRead) {
  TempFolder folder;
  std::vector<unsigned char> bytes = product_fixture::MakeScanchk("Acme", "Shield", 1, 2);
  // The file ends three bytes into the product field, and the end of the file serves as the tag's
  // terminator.
  bytes.resize(862 + 3);  // "Shi"
  const std::wstring file = folder.File(L"scanchk.dat");
  ASSERT_TRUE(WriteBytes(file, bytes));
  Tags tags = Read(file);
  EXPECT_TRUE(tags.ok);
  EXPECT_EQ("Acme", tags.company);
  EXPECT_EQ("Shi", tags.product);
}

}  // namespace
