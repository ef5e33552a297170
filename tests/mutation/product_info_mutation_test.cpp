// The product information files, damaged: MSICONF.DAT (header, CRC-32 and
// record) gives its record only when the CRC-32 matches and the record is
// whole; scanchk.dat gives its two tags only behind the signature and with
// their terminators, else the default tags.
#include <cstring>

#include "platform/crc32_calculator.h"
#include "mutation/mutation_fixture.h"
#include "platform/client_version.h"
#include "platform/product_info_file.h"
#include "product/location/product_info.h"

using namespace mutation;
using testing_support::ProgramFolder;

namespace {

DWORD Crc32Of(const unsigned char* data, size_t size) {
  Crc32Calculator calculator;
  return Crc32Calculator::Finish(calculator.Update(kCrc32Initial, data, size));
}

DWORD Le32(const Bytes& bytes, size_t at) {
  return static_cast<DWORD>(bytes[at]) | (static_cast<DWORD>(bytes[at + 1]) << 8) |
         (static_cast<DWORD>(bytes[at + 2]) << 16) | (static_cast<DWORD>(bytes[at + 3]) << 24);
}

// Header word, CRC-32 of everything after offset 8, the record.
Bytes ProductInfoFile(BYTE major, BYTE minor) {
  Bytes file = {0x4D, 0x53, 0x49, 0x43, 0, 0, 0, 0};
  for (DWORD i = 0; i < kProductInfoRecordSize; ++i)
    file.push_back(static_cast<unsigned char>(i * 7 + 3));
  file[kProductInfoHeaderSize + kProductInfoMajorVersionOffset] = major;
  file[kProductInfoHeaderSize + kProductInfoMinorVersionOffset] = minor;
  return file;
}

// The CRC-32 in the header made right again for whatever the body now is.
void Reseal(Bytes* file) {
  if (file->size() < kProductInfoHeaderSize) return;
  const DWORD crc =
      Crc32Of(file->data() + kProductInfoHeaderSize, file->size() - kProductInfoHeaderSize);
  for (int i = 0; i < 4; ++i) (*file)[4 + i] = static_cast<unsigned char>(crc >> (8 * i));
}

class ProductInfoMutationTest : public MutationTest {
 protected:
  void TearDown() override {
    ::DeleteFileW(ProgramInfoFile().c_str());
    ResetProductInfoCheckForTest();
    MutationTest::TearDown();
  }
  static std::wstring ProgramInfoFile() { return ProgramFolder() + L"MSICONF.DAT"; }

  // Reads the file at path as the first read of the process; checks the end
  // against the file's bytes.
  static void CheckProductInfoFile(const std::wstring& path, const Bytes& bytes,
                                   const std::string& label) {
    ResetProductInfoCheckForTest();
    std::vector<BYTE> record(kProductInfoRecordSize, 0xCC);
    DWORD error = 0xA5A5A5A5;
    const BOOL ok = ReadProductInfoFile(path.c_str(), record.data(), &error);
    const bool whole = bytes.size() >= kProductInfoHeaderSize + kProductInfoRecordSize;
    const bool sealed = bytes.size() >= kProductInfoHeaderSize &&
                        Crc32Of(bytes.data() + kProductInfoHeaderSize,
                                bytes.size() - kProductInfoHeaderSize) == Le32(bytes, 4);
    ASSERT_EQ(whole && sealed, ok != FALSE) << label;
    if (ok) {
      EXPECT_TRUE(std::equal(record.begin(), record.end(), bytes.begin() + kProductInfoHeaderSize))
          << label;
    } else if (bytes.size() < kProductInfoHeaderSize || (sealed && !whole)) {
      EXPECT_EQ(static_cast<DWORD>(ERROR_HANDLE_EOF), error) << label;
    } else {
      EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), error) << label;
    }
  }
};

const std::vector<BinaryField> kProductInfoFields = {
    {0, 4},                                                        // header word
    {4, 4},                                                        // CRC-32
    {kProductInfoHeaderSize, 4},                                   // start of the record
    {kProductInfoHeaderSize + kProductInfoMajorVersionOffset, 1},  // client version
    {kProductInfoHeaderSize + kProductInfoMinorVersionOffset, 1},
    {kProductInfoHeaderSize + kProductInfoRecordSize - 4, 4},  // end of the record
};

TEST_F(ProductInfoMutationTest, DamagedProductInfoFileIsRefusedByItsChecksum) {
  Bytes valid = ProductInfoFile(7, 60);
  Reseal(&valid);
  VariantSet set(valid, Shape::kBinary, 0x5EED0401, RandomVariantCount(200), kProductInfoFields);
  UntouchedPlaces places({folder_.path()});
  const std::wstring path = folder_.File(L"MSICONF.DAT");
  RunVariants("MSICONF.DAT", set, &places, [&](const Variant& variant, const std::string& label) {
    ASSERT_TRUE(WriteVariantFile(path, variant.bytes)) << label;
    CheckProductInfoFile(path, variant.bytes, label);
  });
}

// The same damage with the checksum made right again, so that the record
// itself is read: the program folder's copy gives the client version.
TEST_F(ProductInfoMutationTest, ResealedDamagedFileGivesItsRecordOrIsRefusedAsShort) {
  Bytes valid = ProductInfoFile(7, 60);
  Reseal(&valid);
  VariantSet set(valid, Shape::kBinary, 0x5EED0402, RandomVariantCount(200), kProductInfoFields);
  UntouchedPlaces places({folder_.path(), ProgramInfoFile()});
  RunVariants(
      "MSICONF.DAT (resealed)", set, &places,
      [&](const Variant& variant, const std::string& label) {
        Bytes bytes = variant.bytes;
        Reseal(&bytes);
        ASSERT_TRUE(WriteVariantFile(ProgramInfoFile(), bytes)) << label;
        CheckProductInfoFile(ProgramInfoFile(), bytes, label);
        ResetProductInfoCheckForTest();
        WORD major = 0xBEEF;
        WORD minor = 0xBEEF;
        const BOOL ok = CFGetClientVersion(&major, &minor);
        ASSERT_EQ(bytes.size() >= kProductInfoHeaderSize + kProductInfoRecordSize, ok != FALSE)
            << label;
        if (ok) {
          EXPECT_EQ(bytes[kProductInfoHeaderSize + kProductInfoMajorVersionOffset], major) << label;
          EXPECT_EQ(bytes[kProductInfoHeaderSize + kProductInfoMinorVersionOffset], minor) << label;
        }
      });
}

// scanchk.dat: a header, the version record at 318, the signature at 338 and
// two scrambled tag fields of 512 bytes at 350 and 862.
Bytes ScanCheckFile() {
  Bytes file(kProductInfoProductOffset + kProductTagSize, 0);
  for (size_t i = 0; i < kProductInfoSignatureOffset; ++i)
    file[i] = static_cast<unsigned char>(i * 13 + 1);
  file[318] = 12;  // version 12.1
  file[319] = 0;
  file[320] = 1;
  file[321] = 0;
  std::memcpy(&file[kProductInfoSignatureOffset], kProductInfoSignature, kProductInfoSignatureSize);
  const char company[] = "Corvane Labs";
  const char product[] = "Norvale Endpoint";
  for (size_t i = 0; i < sizeof company; ++i)
    file[kProductInfoCompanyOffset + i] = ScrambleTagByte(company[i]);
  for (size_t i = 0; i < sizeof product; ++i)
    file[kProductInfoProductOffset + i] = ScrambleTagByte(product[i]);
  return file;
}

// The tag a field of the file gives: its bytes up to the first decoded zero,
// the missing rest of a short field counting as zeros; false without a zero.
bool TagOf(const Bytes& bytes, size_t offset, std::string* tag) {
  tag->clear();
  for (size_t i = 0; i < kProductTagSize; ++i) {
    const BYTE b = offset + i < bytes.size() ? UnscrambleTagByte(bytes[offset + i]) : 0;
    if (b == 0) return true;
    tag->push_back(static_cast<char>(b));
  }
  return false;
}

TEST_F(ProductInfoMutationTest, DamagedScanCheckFileGivesItsTagsOrTheDefaults) {
  const std::vector<BinaryField> fields = {
      {0, 6},                                // header
      {318, 4},                              // version record
      {kProductInfoSignatureOffset, 4},      // signature
      {kProductInfoSignatureOffset + 4, 8},  // its zero bytes
      {kProductInfoCompanyOffset, 4},        // first bytes of each tag
      {kProductInfoProductOffset, 4},
      {kProductInfoCompanyOffset, kProductTagSize},  // a whole tag field
      {kProductInfoProductOffset, kProductTagSize},
  };
  VariantSet set(ScanCheckFile(), Shape::kBinary, 0x5EED0403, RandomVariantCount(300), fields);
  UntouchedPlaces places({folder_.path()});
  const std::wstring path = folder_.File(L"scanchk.dat");
  RunVariants("scanchk.dat", set, &places, [&](const Variant& variant, const std::string& label) {
    const Bytes& bytes = variant.bytes;
    ASSERT_TRUE(WriteVariantFile(path, bytes)) << label;
    std::string company;
    std::string product;
    const bool signed_ = bytes.size() >= kProductInfoCompanyOffset &&
                         std::memcmp(&bytes[kProductInfoSignatureOffset], kProductInfoSignature,
                                     kProductInfoSignatureSize) == 0;
    const bool expected = signed_ && bytes.size() > kProductInfoProductOffset &&
                          TagOf(bytes, kProductInfoCompanyOffset, &company) &&
                          TagOf(bytes, kProductInfoProductOffset, &product);
    std::vector<char> companyTag(kProductTagSize, 'x');
    std::vector<char> productTag(kProductTagSize, 'x');
    const bool ok = ReadProductInfo(path.c_str(), companyTag.data(), productTag.data());
    ASSERT_EQ(expected, ok) << label;
    if (!ok) {
      company = kDefaultCompanyTag;
      product = kDefaultProductTag;
    }
    EXPECT_EQ(company, companyTag.data()) << label;
    EXPECT_EQ(product, productTag.data()) << label;
    EXPECT_LT(WidenProductTag(companyTag.data()).size(), kProductTagSize) << label;
    EXPECT_LT(WidenProductTag(productTag.data()).size(), kProductTagSize) << label;
  });
}

}  // namespace
